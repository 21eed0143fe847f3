#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "lagsum.h"
#include "lagsum_direct.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Same bits, so -0 differs from +0 and a NaN matches only the same NaN.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Same bits, except that any NaN matches any NaN (0 / 0 gives a NaN whose
// sign bit depends on the processor).
bool sameValue(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || sameBits(a, b);
}

struct HandCase {
    const char* what;
    std::vector<double> x;
    int maxLag;
    int normType;
    std::vector<double> expected;
};

TEST(Lagsum, HandComputedValues)
{
    const std::vector<double> x123 = {1, 2, 3};
    const HandCase cases[] = {
        {"raw sums", x123, 2, 0, {14, 8, 3}},
        {"unbiased", x123, 2, 1, {14.0 / 3, 4, 3}},
        {"biased", x123, 2, 2, {14.0 / 3, 8.0 / 3, 1}},
        {"unknown type 3 is raw", x123, 2, 3, {14, 8, 3}},
        {"unknown type -1 is raw", x123, 2, -1, {14, 8, 3}},
        {"maxLag 0 raw: sum of squares", x123, 0, 0, {14}},
        {"maxLag 0 unbiased: mean square", x123, 0, 1, {14.0 / 3}},
        {"maxLag 0 biased: mean square", x123, 0, 2, {14.0 / 3}},
        // Lags at and past numSamples have an empty sum; unbiased divides
        // 0 by 0 at lag 3 and 0 by a negative count beyond.
        {"lags past the end, raw", x123, 5, 0, {14, 8, 3, 0, 0, 0}},
        {"lags past the end, unbiased", x123, 5, 1, {14.0 / 3, 4, 3, kNaN, -0.0, -0.0}},
        {"lags past the end, biased", x123, 4, 2, {14.0 / 3, 8.0 / 3, 1, 0, 0}},
        {"single sample", {-2}, 1, 0, {4, 0}},
        {"signal is not centred", {1, 1, 1, 1}, 3, 1, {1, 1, 1, 1}},
    };
    for (const HandCase& c : cases) {
        std::vector<double> r(c.expected.size(), 99);
        lagsum(r.data(), int(c.x.size()), c.x.data(), c.maxLag, c.normType);
        for (size_t i = 0; i < r.size(); ++i)
            EXPECT_TRUE(sameValue(r[i], c.expected[i]))
                << c.what << ": r[" << i << "] = " << r[i] << ", expected " << c.expected[i];
    }
}

// The blocked routine against the one-lag-at-a-time loop, bit for bit, over
// lengths and lag counts around every block size, with lags past the end.
// x carries NaN beyond numSamples and r guard values beyond maxLag: reading
// or writing outside the stated ranges shows up as a mismatch.
TEST(Lagsum, BitIdenticalToTheDirectLoop)
{
    std::mt19937_64 gen(2024);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> scale(-6, 6);
    const int lengths[] = {0, 1, 2, 3, 5, 8, 15, 16, 17, 31, 33, 64, 100, 257, 1000, 4099};
    const int lags[] = {0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 63, 64, 65, 100};
    const int guard = 4;
    for (int n : lengths) {
        std::vector<double> x(n + guard, kNaN);
        const double s = std::pow(10.0, scale(gen));
        for (int j = 0; j < n; ++j)
            x[j] = s * normal(gen);
        std::vector<int> maxLags(std::begin(lags), std::end(lags));
        for (int extra : {-1, 0, 1, 5})
            maxLags.push_back(n + extra);
        for (int maxLag : maxLags) {
            if (maxLag < 0)
                continue;
            for (int normType = 0; normType <= 3; ++normType) {
                std::vector<double> fast(maxLag + 1 + guard, 12345.0);
                std::vector<double> direct(maxLag + 1 + guard, 12345.0);
                lagsum(fast.data(), n, x.data(), maxLag, normType);
                lagsumDirect(direct.data(), n, x.data(), maxLag, normType);
                for (int i = 0; i < maxLag + 1 + guard; ++i)
                    ASSERT_TRUE(sameBits(fast[i], direct[i]))
                        << "n " << n << " maxLag " << maxLag << " normType " << normType << " at "
                        << i << ": " << fast[i] << " vs " << direct[i];
            }
        }
    }
}

// The order of the running sum shows in the last bits: a fixture where
// summing in any other order gives a different value.
TEST(Lagsum, KeepsTheIncreasingOrderOfTheSum)
{
    std::vector<double> x(40, 1.0);
    x[0] = 1e16; // x[0]*x[lag] first, then 1.0 terms that each vanish
    for (int maxLag : {1, 8, 20}) {
        std::vector<double> r(maxLag + 1);
        lagsum(r.data(), int(x.size()), x.data(), maxLag, 0);
        // lag >= 1: 1e16 + 1 + 1 + ... rounds each 1 away (ulp of 1e16 is 2).
        for (int lag = 1; lag <= maxLag; ++lag)
            EXPECT_EQ(r[lag], 1e16) << "lag " << lag;
    }
}

TEST(Lagsum, NegativeMaxLagWritesNothing)
{
    const double x[] = {1, 2, 3};
    double r[2] = {7, 7};
    lagsum(r, 3, x, -1, 0);
    EXPECT_EQ(r[0], 7);
    EXPECT_EQ(r[1], 7);
}

} // namespace
