/*
 * Tests splitlev without a host, against hand-made cases and a second recursion. solve makes a
 * call on outputs filled with kUnset and records the arrays, the status and the text on standard
 * output; the failure test makes its own buffers instead, to see which elements were left alone.
 * For random signals, randomAutocorrelation supplies r and levinsonDurbin the coefficients to
 * compare with. Standard output is captured because splitlev prints m itself on some failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "splitlev.h"

namespace {

const double kUnset = 777.0; // fills outputs, so untouched elements show

struct Solved {
    std::vector<double> a, k;
    SplitlevStatus status;
    std::string printed;
};

// Runs the host-free routine, capturing what it prints on standard output.
Solved solve(const std::vector<double>& r, int p)
{
    Solved s;
    // A negative p still gets one element that must stay unset; size_t(p) + 1 would wrap to 0 for
    // -1 and to a huge size for anything lower.
    const size_t count = p >= 0 ? size_t(p) + 1 : 1;
    s.a.assign(count, kUnset);
    s.k.assign(count, kUnset);
    testing::internal::CaptureStdout();
    s.status = splitlev(p, r.data(), s.k.data(), s.a.data());
    // Pushes out text still buffered by the C library before the capture is read. No assertion may
    // return between start and end of the capture, or the output would stay redirected.
    std::fflush(stdout);
    s.printed = testing::internal::GetCapturedStdout();
    return s;
}

struct ExactCase {
    const char* what;
    std::vector<double> r;
    int p;
    std::vector<double> a, k;
};

// The AR(2) case by hand: k[1] = -0.64 / 1.6 = -0.4, the error drops to 1.6 * (1 - 0.16) = 1.344,
// k[2] = 0.336 / 1.344 = 0.25 and a[1] = -0.4 + 0.25 * -0.4 = -0.5. Values such as 0.64 have no
// exact double, hence the tolerance.
TEST(Splitlev, ExactSmallOrders)
{
    const ExactCase cases[] = {
        {"order 2", {1, 0.5, 0.25}, 2, {1, -0.5, 0}, {1, -0.5, 0}},
        {"order 3", {1, 0.5, 0.25, 0.125}, 3, {1, -0.5, 0, 0}, {1, -0.5, 0, 0}},
        {"order 1", {1, 0.5}, 1, {1, -0.5}, {1, -0.5}},
        {"order 1, scale does not matter", {4, -2}, 1, {1, 0.5}, {1, 0.5}},
        {"order 0", {2}, 0, {1}, {1}},
        {"r[0] = 1e-8 passes", {1e-8, 0, 0}, 2, {1, 0, 0}, {1, 0, 0}},
        // The Yule-Walker equations of the predictor (1, -0.5, 0.25) hold
        // exactly for this r.
        {"AR(2)", {1.6, 0.64, -0.08}, 2, {1, -0.5, 0.25}, {1, -0.4, 0.25}},
    };
    for (const ExactCase& c : cases) {
        const Solved s = solve(c.r, c.p);
        EXPECT_EQ(s.status.error, nullptr) << c.what << ": " << s.status.error;
        EXPECT_EQ(s.printed, "") << c.what;
        for (int i = 0; i <= c.p; ++i) {
            EXPECT_NEAR(s.a[i], c.a[i], 1e-15) << c.what << ": a[" << i << "]";
            EXPECT_NEAR(s.k[i], c.k[i], 1e-15) << c.what << ": k[" << i << "]";
        }
    }
}

// The length of k sizes both output buffers. The |k[3]| = 1 case lists one element more than p +
// 1, which must stay unset.
struct FailCase {
    const char* what;
    std::vector<double> r;
    int p;
    const char* message;
    std::string printed;
    std::vector<double> k; // k as left by the failure (kUnset: not written)
    double a0;             // a[0] as left
};

// Pins down the order of checks and writes: a bad order is refused before anything is written,
// a[0] and k[0] become 1 before r[0] is checked, and a coefficient is stored before its size is
// tested. With r = (1, -2), k[1] = 2 is therefore left behind.
TEST(Splitlev, FailuresKeepWhatWasWritten)
{
    const double u = kUnset;
    const FailCase cases[] = {
        {"order above the limit",
         {1, 0.5, 0.25},
         101,
         "Order > MAX_PREDICTOR_ORDER (100) ",
         "",
         std::vector<double>(102, u),
         u},
        {"negative order", {1, 0.5, 0.25}, -1, "Order < 0: p must not be negative", "", {u}, u},
        {"r[0] just below the limit", {0.99e-8, 0, 0}, 2, "r[0] < 1.0E-8", "", {1, u, u}, 1},
        {"r[0] zero at order 0", {0}, 0, "r[0] < 1.0E-8", "", {1}, 1},
        {"r[0] negative", {-1, 0, 0}, 2, "r[0] < 1.0E-8", "", {1, u, u}, 1},
        {"|k[1]| = 1 exactly", {1, 1, 1}, 2, " k[1] >= 1 ", "", {1, -1, u}, 1},
        {"|k[1]| > 1 at order 1", {1, -2}, 1, " k[1] >= 1 ", "", {1, 2}, 1},
        {"|k[2]| = 1 exactly", {1, 0, 1}, 2, " k[2] >= 1 ", "", {1, 0, -1}, 1},
        {"|k[3]| = 1: prints m = 2 first",
         {1, 0, 0, 1},
         3,
         " k[m+1] >= 1 ",
         "2\n",
         {1, 0, 0, -1, u},
         1},
        {"|k[4]| = 1: prints m = 3 first",
         {1, 0, 0, 0, 1},
         5,
         " k[m+1] >= 1 ",
         "3\n",
         {1, 0, 0, 0, -1, u},
         1},
    };
    for (const FailCase& c : cases) {
        const int p = c.p;
        std::vector<double> a(c.k.size(), kUnset), k(c.k.size(), kUnset);
        testing::internal::CaptureStdout();
        const SplitlevStatus status = splitlev(p, c.r.data(), k.data(), a.data());
        std::fflush(stdout);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_NE(status.error, nullptr) << c.what;
        EXPECT_STREQ(status.error, c.message) << c.what;
        EXPECT_EQ(printed, c.printed) << c.what;
        EXPECT_EQ(a[0], c.a0) << c.what;
        for (size_t i = 0; i < k.size(); ++i)
            EXPECT_EQ(k[i], c.k[i]) << c.what << ": k[" << i << "]";
    }
}

// Comparisons with NaN are false, so a NaN in r[0] is not reported as too small, nor the
// coefficients made from it as too large. The call succeeds and the NaN spreads, except to a[0],
// which does not depend on r.
TEST(Splitlev, NaNPassesEveryCheck)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Solved s = solve({nan, 0.5, 0.25, 0.1}, 3);
    EXPECT_EQ(s.status.error, nullptr);
    EXPECT_EQ(s.a[0], 1);
    EXPECT_TRUE(std::isnan(s.k[1]) && std::isnan(s.a[1]) && std::isnan(s.a[3]));
}

// Levinson-Durbin in long double: the reference the split recursion must meet.
void levinsonDurbin(const std::vector<double>& r, int p, std::vector<long double>& a,
                    std::vector<long double>& k)
{
    a.assign(p + 1, 0);
    k.assign(p + 1, 0);
    a[0] = k[0] = 1;
    // The prediction error at the current order. Each step multiplies it by 1 - ki * ki, so it
    // stays positive while |ki| < 1.
    long double error = r[0];
    std::vector<long double> previous(p + 1);
    for (int i = 1; i <= p; ++i) {
        long double acc = r[i];
        for (int j = 1; j < i; ++j)
            acc += a[j] * r[i - j];
        const long double ki = -acc / error;
        // The update reads elements j and i - j of the old vector; done in place, later elements
        // would use values already changed.
        previous = a;
        for (int j = 1; j < i; ++j)
            a[j] = previous[j] + ki * previous[i - j];
        a[i] = k[i] = ki;
        error *= 1 - ki * ki;
    }
}

// Biased autocorrelation (positive definite) of a random AR(4) process with
// poles near the unit circle, so the reflection coefficients are far from 0.
std::vector<double> randomAutocorrelation(std::mt19937_64& gen, int lags)
{
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> radius(0.6, 0.95), angle(0.1, 3.0);
    const double r1 = radius(gen), t1 = angle(gen), r2 = radius(gen), t2 = angle(gen);
    // (1 - 2 r1 cos t1 z^-1 + r1^2 z^-2)(1 - 2 r2 cos t2 z^-1 + r2^2 z^-2)
    const double b1[3] = {1, -2 * r1 * std::cos(t1), r1 * r1};
    const double b2[3] = {1, -2 * r2 * std::cos(t2), r2 * r2};
    double ar[5] = {0, 0, 0, 0, 0};
    // Multiplies the two polynomials, so ar[0] = 1 and ar[4] = r1^2 * r2^2.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            ar[i + j] += b1[i] * b2[j];
    const int n = 2000;
    std::vector<double> x(n);
    for (int t = 0; t < n; ++t) {
        double v = normal(gen);
        for (int i = 1; i <= 4 && t - i >= 0; ++i)
            v -= ar[i] * x[t - i];
        x[t] = v;
    }
    std::vector<double> r(lags + 1);
    for (int lag = 0; lag <= lags; ++lag) {
        double s = 0;
        for (int j = 0; j + lag < n; ++j)
            s += x[j] * x[j + lag];
        // Dividing by n at every lag, not by n - lag, keeps r positive definite, so no |k| reaches
        // 1 and splitlev has no cause to fail.
        r[lag] = s / n;
    }
    return r;
}

// Starts at order 2, as orders 0 and 1 are among the exact cases. One r of 101 values serves all
// orders of a trial.
TEST(Splitlev, MatchesLevinsonDurbinAtEveryOrder)
{
    std::mt19937_64 gen(11);
    double worst = 0;
    for (int trial = 0; trial < 3; ++trial) {
        const std::vector<double> r = randomAutocorrelation(gen, MAX_PREDICTOR_ORDER);
        for (int p = 2; p <= MAX_PREDICTOR_ORDER; ++p) {
            const Solved s = solve(r, p);
            ASSERT_EQ(s.status.error, nullptr) << "p " << p << ": " << s.status.error;
            std::vector<long double> a, k;
            levinsonDurbin(r, p, a, k);
            // Relative to the largest coefficient of each vector.
            long double scaleA = 0, scaleK = 0;
            // Element 0 is 1 in both reference vectors, so neither scale can be 0.
            for (int i = 0; i <= p; ++i) {
                scaleA = std::max(scaleA, std::fabs(a[i]));
                scaleK = std::max(scaleK, std::fabs(k[i]));
            }
            for (int i = 0; i <= p; ++i) {
                const double errA = double(std::fabs(s.a[i] - a[i]) / scaleA);
                const double errK = double(std::fabs(s.k[i] - k[i]) / scaleK);
                worst = std::max({worst, errA, errK});
                ASSERT_LE(errA, 1e-12) << "trial " << trial << " p " << p << " a[" << i << "]";
                ASSERT_LE(errK, 1e-12) << "trial " << trial << " p " << p << " k[" << i << "]";
            }
        }
    }
    std::printf("worst relative deviation from Levinson-Durbin: %.3g\n", worst);
}

} // namespace
