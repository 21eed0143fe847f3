/*
 * Calls the splitlev gateway's mexFunction through the test host and checks the rows a and k, the
 * printed text, the error text and the output slots. One table holds good calls with known
 * results, another holds failing calls, and a further test compares orders up to 100 with splitlev
 * called directly. The failing calls are of two kinds: those refused by the gateway's own argument
 * checks, and those the recursion rejects with a status that the gateway turns into a host error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "splitlev.h"
#include "testhost.h"

namespace {

using testhost::call;
using testhost::values;

// a and k are the expected rows, and their length, the truncated p plus 1, is the expected column
// count. k is compared only when two outputs are asked for.
struct Case {
    const char* what;
    mxArray *r, *p;
    std::vector<double> a, k;
};

// For r = (1, 0.5, 0.25), k[1] = -0.5 / 1 = -0.5 and k[2] = -(0.25 - 0.5 * 0.5) / 0.75 = 0, so a =
// (1, -0.5, 0). Orders 0 and 1 still pass three values, because the gateway asks for max(p + 1,
// 3).
TEST(SplitlevGateway, ReturnsRowsOfOrderPlusOne)
{
    testhost::Workspace ws;
    const Case cases[] = {
        {"order 2", ws.row({1, 0.5, 0.25}), ws.scalar(2), {1, -0.5, 0}, {1, -0.5, 0}},
        {"order 3, r as a column",
         ws.column({1, 0.5, 0.25, 0.125}),
         ws.scalar(3),
         {1, -0.5, 0, 0},
         {1, -0.5, 0, 0}},
        {"p 2.9 truncates to 2, longer r",
         ws.row({1, 0.5, 0.25, 9, 9}),
         ws.scalar(2.9),
         {1, -0.5, 0},
         {1, -0.5, 0}},
        {"order 1", ws.row({1, 0.5, 0.25}), ws.scalar(1), {1, -0.5}, {1, -0.5}},
        {"order 0", ws.row({1, 0.5, 0.25}), ws.scalar(0), {1}, {1}},
        {"p -0.5 truncates to 0", ws.row({1, 0.5, 0.25}), ws.scalar(-0.5), {1}, {1}},
    };
    for (const Case& c : cases) {
        // The host has room for max(nlhs, 1) outputs: k only when asked for.
        for (int nlhs : {0, 1, 2}) {
            // With two outputs, an argument past the last one too: it is ignored.
            std::vector<const mxArray*> args = {c.r, c.p};
            if (nlhs == 2)
                args.push_back(c.p);
            auto r = call(mexFunction, nlhs, args);
            ASSERT_FALSE(r.failed) << c.what << ": " << r.error;
            EXPECT_EQ(r.printed, "") << c.what;
            EXPECT_FALSE(r.wroteBeyondSlots) << c.what << ", nlhs " << nlhs;
            // nlhs 0 still has one slot, so a must be delivered even then.
            ASSERT_EQ(r.outputs.size(), size_t(nlhs >= 2 ? 2 : 1));
            for (size_t out = 0; out < r.outputs.size(); ++out) {
                const std::vector<double>& expected = out == 0 ? c.a : c.k;
                ASSERT_NE(r.outputs[out], nullptr) << c.what << ", output " << out;
                EXPECT_EQ(mxGetM(r.outputs[out]), 1u) << c.what;
                EXPECT_EQ(mxGetN(r.outputs[out]), expected.size()) << c.what;
                EXPECT_EQ(values(r.outputs[out]), expected) << c.what << ", output " << out;
            }
        }
    }
}

// The gateway must return exactly what splitlev computes, hence equality without a tolerance. r
// keeps its 101 values at each order, so the smaller orders also check that surplus values do no
// harm.
TEST(SplitlevGateway, SameResultsAsTheRoutine)
{
    testhost::Workspace ws;
    // A decaying autocorrelation, positive definite at every order.
    std::vector<double> r(101);
    // The 0.5 added at lag 0 alone makes r[0] 1.5; it acts like white noise and keeps the
    // reflection coefficients away from 1 in magnitude.
    for (int i = 0; i <= 100; ++i)
        r[i] = std::pow(0.9, i) * std::cos(0.3 * i) + (i == 0 ? 0.5 : 0);
    for (int p : {2, 7, 50, 100}) {
        std::vector<double> a(p + 1), k(p + 1);
        ASSERT_EQ(splitlev(p, r.data(), k.data(), a.data()).error, nullptr);
        auto result = call(mexFunction, 2, {ws.row(r), ws.scalar(p)});
        ASSERT_FALSE(result.failed) << result.error;
        EXPECT_EQ(values(result.outputs[0]), a) << "p " << p;
        EXPECT_EQ(values(result.outputs[1]), k) << "p " << p;
    }
}

// With r = (1, 0, 0, 1) the first two coefficients are 0 and k[3] = -1 / 1 = -1. The gateway
// prints m = 2, for which k[m+1] is k[3], and then raises the message; failures at k[1] and k[2]
// print nothing.
TEST(SplitlevGateway, FailuresPrintAndEndTheCall)
{
    testhost::Workspace ws;
    mxArray* r3 = ws.row({1, 0.5, 0.25});
    struct Fail {
        const char* what;
        int nlhs;
        std::vector<const mxArray*> args;
        std::string message, printed;
    };
    const std::string badClass =
        "r must be a real double array (not complex, sparse or of another class)";
    const std::string range = "p must be finite and between -2147483647 and 2147483646";
    // Orders 101, 1e9 and -1 come with only three values of r. The gateway skips its length check
    // for orders out of range, so the recursion's message appears and not the one about the length
    // of r.
    const Fail cases[] = {
        // Failures of the recursion, with its exact texts.
        {"k[3] = -1", 2, {ws.row({1, 0, 0, 1}), ws.scalar(3)}, " k[m+1] >= 1 ", "2\n"},
        {"k[3] = -1, one output", 1, {ws.row({1, 0, 0, 1}), ws.scalar(3)}, " k[m+1] >= 1 ", "2\n"},
        {"k[1] = -1", 2, {ws.row({1, 1, 1}), ws.scalar(2)}, " k[1] >= 1 ", ""},
        {"k[2] = -1", 2, {ws.row({1, 0, 1}), ws.scalar(2)}, " k[2] >= 1 ", ""},
        {"k[1] = -1 at order 1", 2, {ws.row({1, 1, 0}), ws.scalar(1)}, " k[1] >= 1 ", ""},
        {"r[0] below 1e-8", 2, {ws.row({0.99e-8, 0, 0}), ws.scalar(2)}, "r[0] < 1.0E-8", ""},
        {"r[0] zero at order 0", 1, {ws.row({0, 0, 0}), ws.scalar(0)}, "r[0] < 1.0E-8", ""},
        {"order 101", 2, {r3, ws.scalar(101)}, "Order > MAX_PREDICTOR_ORDER (100) ", ""},
        {"huge order", 2, {r3, ws.scalar(1e9)}, "Order > MAX_PREDICTOR_ORDER (100) ", ""},
        {"negative order", 2, {r3, ws.scalar(-1)}, "Order < 0: p must not be negative", ""},
        // Malformed calls.
        {"no arguments", 1, {}, "expected 2 arguments (r, p), got 0", ""},
        {"one argument", 1, {r3}, "expected 2 arguments (r, p), got 1", ""},
        {"three outputs",
         3,
         {r3, ws.scalar(2)},
         "returns at most 2 outputs (a, k), 3 asked for",
         ""},
        {"complex r", 2, {ws.complexMatrix(1, 3), ws.scalar(2)}, badClass, ""},
        {"sparse r", 2, {ws.sparseMatrix(1, 3), ws.scalar(2)}, badClass, ""},
        {"text r", 2, {ws.text("abc"), ws.scalar(2)}, badClass, ""},
        {"text p", 2, {r3, ws.text("2")}, "p must be a real number", ""},
        {"empty p", 2, {r3, ws.empty()}, "p must be a real number", ""},
        {"NaN p", 2, {r3, ws.scalar(NAN)}, range, ""},
        {"r shorter than p + 1",
         2,
         {r3, ws.scalar(3)},
         "r holds 3 values, order p = 3 needs at least 4 (max(p + 1, 3))",
         ""},
        {"r shorter than 3 at order 1",
         2,
         {ws.row({1, 0.5}), ws.scalar(1)},
         "r holds 2 values, order p = 1 needs at least 3 (max(p + 1, 3))",
         ""},
        {"empty r at order 0",
         2,
         {ws.empty(), ws.scalar(0)},
         "r holds 0 values, order p = 0 needs at least 3 (max(p + 1, 3))",
         ""},
    };
    for (const Fail& c : cases) {
        auto r = call(mexFunction, c.nlhs, c.args);
        EXPECT_TRUE(r.failed) << c.what;
        EXPECT_EQ(r.error, c.message) << c.what;
        EXPECT_EQ(r.printed, c.printed) << c.what;
        EXPECT_FALSE(r.wroteBeyondSlots) << c.what;
        // The gateway creates its arrays only after the recursion has succeeded, so each slot must
        // still be null.
        for (mxArray* out : r.outputs)
            EXPECT_EQ(out, nullptr) << c.what;
    }
}

TEST(SplitlevGateway, VersionText)
{
    EXPECT_STREQ(mexVersion(), "MATLAB 4 compatible");
}

} // namespace
