#include "lagsum.h"

#include <cstring>

namespace {

// Lags are summed side by side in one pass over the samples. Each lag keeps
// its own running sum in increasing j, so every value is bit-identical to the
// one-lag-at-a-time loop; the independent sums only hide the add latency.
// Pairs of lags share one two-lane vector (GCC/Clang vector extension, plain
// SSE2 on x86-64); a block holds up to kMaxPairs pairs.
typedef double Pair __attribute__((vector_size(16)));
constexpr int kMaxPairs = 8;

inline Pair load(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Running sums of lags first .. first + 2 * Pairs - 1 over j = 0 .. common - 1,
// the samples where every lag of the block still has a partner.
template<int Pairs> void sumPairs(double* acc, int common, const double* x, int first)
{
    Pair s[Pairs] = {};
    for (int j = 0; j < common; ++j) {
        const Pair xj = {x[j], x[j]};
        const double* y = x + j + first;
        for (int q = 0; q < Pairs; ++q)
            s[q] = xj * load(y + 2 * q) + s[q];
    }
    std::memcpy(acc, s, sizeof s);
}

// Sums of lags first .. first + count - 1 into r; returns how many lags it
// took (the largest block of 2, 4, 8 or 16 lags that fits, else one).
int sumBlock(double* r, int numSamples, const double* x, int first, int count)
{
    double acc[2 * kMaxPairs] = {};
    int pairs = kMaxPairs;
    while (pairs > 0 && 2 * pairs > count)
        pairs /= 2;
    const int taken = pairs > 0 ? 2 * pairs : 1;
    const int last = first + taken - 1;
    const int common = numSamples - last > 0 ? numSamples - last : 0;
    switch (pairs) {
    case 8:
        sumPairs<8>(acc, common, x, first);
        break;
    case 4:
        sumPairs<4>(acc, common, x, first);
        break;
    case 2:
        sumPairs<2>(acc, common, x, first);
        break;
    case 1:
        sumPairs<1>(acc, common, x, first);
        break;
    }
    const int j0 = pairs > 0 ? common : 0;
    // The samples where only the shorter lags of the block still have
    // partners (all samples for a single lag): one lag at a time, in
    // increasing j.
    for (int b = 0; b < taken; ++b) {
        const int lag = first + b;
        double s = acc[b];
        for (int j = j0; j + lag < numSamples; ++j)
            s = x[j] * x[j + lag] + s;
        r[lag] = s;
    }
    return taken;
}

} // namespace

void lagsum(double* r, int numSamples, const double* x, int maxLag, int normType)
{
    for (int first = 0; first <= maxLag;)
        first += sumBlock(r, numSamples, x, first, maxLag - first + 1);
    for (int lag = 0; lag <= maxLag; ++lag) {
        if (normType == 1)
            r[lag] = r[lag] / (numSamples - lag);
        if (normType == 2)
            r[lag] = r[lag] / numSamples;
    }
}
