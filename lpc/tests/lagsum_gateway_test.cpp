/*
 * Calls the lagsum gateway's mexFunction through the test host and checks the output row, the
 * error text, the printed text and the output slots. Tables of good and malformed calls cover the
 * arguments, a long signal is compared with lagsumDirect, and the last tests check the longest
 * tail of empty lags and the version text. Arguments are built through a Workspace and handed to
 * call, whose record says whether the call failed before an output is looked at. Tests share no
 * arrays, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lagsum_direct.h"
#include "testhost.h"

namespace {

using testhost::call;
using testhost::values;

// Each accepted call runs four times, with nlhs 0 and 1 and with and without a fifth argument, and
// must give the same row. For x = (1, 2, 3) the raw sums are 1 + 4 + 9 = 14, 2 + 6 = 8 and 3;
// normType 1 divides them by 3, 2 and 1, normType 2 by 3 throughout.
TEST(LagsumGateway, ReturnsARowOfMaxLagPlusOneValues)
{
    testhost::Workspace ws;
    // The length of expected is also the column count the output must have: maxLag + 1, taken
    // after truncation.
    struct Case {
        const char* what;
        mxArray *numSamples, *x, *maxLag, *normType;
        std::vector<double> expected;
    };
    // Truncation goes towards zero, so a maxLag of -0.5 is accepted as 0 while -1 is refused among
    // the malformed calls. In the unbiased case with maxLag 4, lag 3 divides 0 by 0, and lag 4
    // divides 0 by -1, giving a -0 that compares equal to the 0 listed.
    const Case cases[] = {
        {"row x, biased",
         ws.scalar(3),
         ws.row({1, 2, 3}),
         ws.scalar(2),
         ws.scalar(2),
         {14.0 / 3, 8.0 / 3, 1}},
        {"column x, raw",
         ws.scalar(3),
         ws.column({1, 2, 3}),
         ws.scalar(2),
         ws.scalar(0),
         {14, 8, 3}},
        // A matrix is read as its column-major data: (1, 2, 3, 4).
        {"matrix x",
         ws.scalar(4),
         ws.matrix(2, 2, {1, 2, 3, 4}),
         ws.scalar(1),
         ws.scalar(0),
         {30, 20}},
        {"only the first numSamples are used",
         ws.scalar(2),
         ws.row({1, 2, 3}),
         ws.scalar(1),
         ws.scalar(0),
         {5, 2}},
        {"maxLag 2.9 truncates to 2",
         ws.scalar(3),
         ws.row({1, 2, 3}),
         ws.scalar(2.9),
         ws.scalar(0),
         {14, 8, 3}},
        {"numSamples 2.7 truncates to 2",
         ws.scalar(2.7),
         ws.row({1, 2, 3}),
         ws.scalar(0),
         ws.scalar(0),
         {5}},
        {"normType 1.9 truncates to 1",
         ws.scalar(3),
         ws.row({1, 2, 3}),
         ws.scalar(1),
         ws.scalar(1.9),
         {14.0 / 3, 4}},
        {"normType -0.5 truncates to 0",
         ws.scalar(3),
         ws.row({1, 2, 3}),
         ws.scalar(1),
         ws.scalar(-0.5),
         {14, 8}},
        {"maxLag -0.5 truncates to 0",
         ws.scalar(3),
         ws.row({1, 2, 3}),
         ws.scalar(-0.5),
         ws.scalar(0),
         {14}},
        {"unknown normType gives raw sums",
         ws.scalar(3),
         ws.row({1, 2, 3}),
         ws.scalar(2),
         ws.scalar(7),
         {14, 8, 3}},
        {"lag at numSamples, unbiased, is NaN",
         ws.scalar(3),
         ws.row({1, 2, 3}),
         ws.scalar(4),
         ws.scalar(1),
         {14.0 / 3, 4, 3, NAN, 0}},
        {"no samples, raw", ws.scalar(0), ws.empty(), ws.scalar(2), ws.scalar(0), {0, 0, 0}},
        {"first element of a vector scalar",
         ws.row({3, 99}),
         ws.row({1, 2, 3}),
         ws.row({1, 99}),
         ws.row({0, 99}),
         {14, 8}},
    };
    mxArray* extra = ws.scalar(5);
    for (const Case& c : cases) {
        // With nlhs 0 the host still has one output slot, so the gateway must fill it just as it
        // does for nlhs 1.
        for (int nlhs : {0, 1})
            for (bool extraArgument : {false, true}) {
                // An argument past the last one is ignored.
                std::vector<const mxArray*> args = {c.numSamples, c.x, c.maxLag, c.normType};
                if (extraArgument)
                    args.push_back(extra);
                auto r = call(mexFunction, nlhs, args);
                ASSERT_FALSE(r.failed) << c.what << ": " << r.error;
                EXPECT_EQ(r.printed, "") << c.what;
                EXPECT_FALSE(r.wroteBeyondSlots) << c.what;
                ASSERT_NE(r.outputs[0], nullptr) << c.what;
                EXPECT_EQ(mxGetM(r.outputs[0]), 1u) << c.what;
                EXPECT_EQ(mxGetN(r.outputs[0]), c.expected.size()) << c.what;
                const std::vector<double> got = values(r.outputs[0]);
                // Bounded by both lengths, because a wrong column count is reported above without
                // ending the test.
                for (size_t i = 0; i < got.size() && i < c.expected.size(); ++i) {
                    // NaN is unequal to itself, so EXPECT_EQ could not accept an expected NaN.
                    if (std::isnan(c.expected[i]))
                        EXPECT_TRUE(std::isnan(got[i])) << c.what << ": r[" << i << "]";
                    else
                        EXPECT_EQ(got[i], c.expected[i]) << c.what << ": r[" << i << "]";
                }
            }
    }
}

// The sums are long enough for rounding to depend on the order of the additions, so a reordered
// sum can show as a mismatch. x holds 5000 values but the call announces 4999, which checks that
// numSamples, not the array length, sets the range and the divisor 4999 - lag.
TEST(LagsumGateway, SameBitsAsTheDirectLoopOnALongSignal)
{
    testhost::Workspace ws;
    std::vector<double> x(5000);
    for (size_t j = 0; j < x.size(); ++j)
        x[j] = std::sin(0.37 * double(j)) + 1e-3 * double(j % 17);
    std::vector<double> expected(41);
    lagsumDirect(expected.data(), 4999, x.data(), 40, 1);
    auto r = call(mexFunction, 1, {ws.scalar(4999), ws.column(x), ws.scalar(40), ws.scalar(1)});
    ASSERT_FALSE(r.failed) << r.error;
    // Compares with == and no tolerance. No NaN can upset this, as lags up to 40 stay below 4999
    // and the divisor never reaches 0.
    EXPECT_EQ(values(r.outputs[0]), expected);
}

// The messages are compared whole, so rewording one in the gateway or its argument checks means
// changing this table too.
TEST(LagsumGateway, MalformedCallsEndWithAClearError)
{
    testhost::Workspace ws;
    // Together these form a valid call: three samples, maxLag 2, raw sums. The cases depart from
    // it in one respect, so a message points to a single cause.
    mxArray *n = ws.scalar(3), *x = ws.row({1, 2, 3}), *lag = ws.scalar(2), *type = ws.scalar(0);
    struct Case {
        const char* what;
        int nlhs;
        std::vector<const mxArray*> args;
        std::string message;
    };
    // The accepted integers end at 2147483646, one below the largest int, so maxLag + 1 still fits
    // an int. A maxLag of 2147483647 fails this range check, while 2147483646 passes it and is
    // refused by the later limit on lags past the signal.
    const Case cases[] = {
        {"no arguments", 1, {}, "expected 4 arguments (numSamples, x, maxLag, normType), got 0"},
        {"three arguments",
         1,
         {n, x, lag},
         "expected 4 arguments (numSamples, x, maxLag, normType), got 3"},
        {"two outputs", 2, {n, x, lag, type}, "returns at most 1 output (r), 2 asked for"},
        {"complex x",
         1,
         {n, ws.complexMatrix(1, 3), lag, type},
         "x must be a real double array (not complex, sparse or of another class)"},
        {"sparse x",
         1,
         {n, ws.sparseMatrix(1, 3), lag, type},
         "x must be a real double array (not complex, sparse or of another class)"},
        {"text x",
         1,
         {n, ws.text("abc"), lag, type},
         "x must be a real double array (not complex, sparse or of another class)"},
        {"cell x",
         1,
         {n, ws.cell(1, 1, {ws.row({1, 2, 3})}), lag, type},
         "x must be a real double array (not complex, sparse or of another class)"},
        {"text numSamples", 1, {ws.text("3"), x, lag, type}, "numSamples must be a real number"},
        {"function handle numSamples",
         1,
         {ws.functionHandle(), x, lag, type},
         "numSamples must be a real number"},
        {"empty maxLag", 1, {n, x, ws.empty(), type}, "maxLag must be a real number"},
        {"structure normType",
         1,
         {n, x, lag, ws.structure({{"a", ws.scalar(1)}})},
         "normType must be a real number"},
        {"complex maxLag", 1, {n, x, ws.complexMatrix(1, 1), type}, "maxLag must be a real number"},
        {"NaN numSamples",
         1,
         {ws.scalar(NAN), x, lag, type},
         "numSamples must be finite and between -2147483647 and 2147483646"},
        {"infinite maxLag",
         1,
         {n, x, ws.scalar(INFINITY), type},
         "maxLag must be finite and between -2147483647 and 2147483646"},
        {"maxLag too large for an int",
         1,
         {n, x, ws.scalar(2147483647.0), type},
         "maxLag must be finite and between -2147483647 and 2147483646"},
        {"normType NaN",
         1,
         {n, x, lag, ws.scalar(NAN)},
         "normType must be finite and between -2147483647 and 2147483646"},
        {"negative numSamples",
         1,
         {ws.scalar(-1), x, lag, type},
         "numSamples must not be negative, got -1"},
        {"numSamples beyond x",
         1,
         {ws.scalar(4), x, lag, type},
         "numSamples (4) exceeds the number of elements of x (3)"},
        {"numSamples with empty x",
         1,
         {ws.scalar(1), ws.empty(), lag, type},
         "numSamples (1) exceeds the number of elements of x (0)"},
        {"negative maxLag", 1, {n, x, ws.scalar(-1), type}, "maxLag must not be negative, got -1"},
        // Found by fuzz_lagsum: a maxLag of 179 million past a 3-sample
        // signal made the host fill a 1.4 GB row of zeros (in GNU Octave,
        // 2147483646 got the process killed for want of memory).
        {"huge maxLag past the signal",
         1,
         {n, x, ws.scalar(179343376.0), type},
         "maxLag (179343376) must be below numSamples (3) or at most 1048575: lags past the "
         "signal hold no data"},
        {"largest int maxLag",
         1,
         {n, x, ws.scalar(2147483646.0), type},
         "maxLag (2147483646) must be below numSamples (3) or at most 1048575: lags past the "
         "signal hold no data"},
    };
    for (const Case& c : cases) {
        auto r = call(mexFunction, c.nlhs, c.args);
        EXPECT_TRUE(r.failed) << c.what;
        EXPECT_EQ(r.error, c.message) << c.what;
        EXPECT_EQ(r.printed, "") << c.what;
        // A refused call must not leave an output array behind.
        EXPECT_EQ(r.outputs[0], nullptr) << c.what;
        EXPECT_FALSE(r.wroteBeyondSlots) << c.what;
    }
}

// The largest maxLag accepted past the end of the signal: 1048575 with 3 samples gives 1048575 + 1
// = 1048576 values.
TEST(LagsumGateway, TailOfZeroLagsUpToTheLimit)
{
    testhost::Workspace ws;
    auto r =
        call(mexFunction, 1, {ws.scalar(3), ws.row({1, 2, 3}), ws.scalar(1048575), ws.scalar(0)});
    ASSERT_FALSE(r.failed) << r.error;
    const std::vector<double> v = values(r.outputs[0]);
    // Must hold before the next lines take begin() + 4 and back(), so a wrong size ends the test
    // here.
    ASSERT_EQ(v.size(), 1048576u);
    EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 4), (std::vector<double> {14, 8, 3, 0}));
    // The last lag, after the first empty one was checked as element 3. Raw sums are not divided,
    // so an empty sum is 0 and not NaN.
    EXPECT_EQ(v.back(), 0.0);
}

TEST(LagsumGateway, VersionText)
{
    EXPECT_STREQ(mexVersion(), "MATLAB R12 native");
}

} // namespace
