#include "target_costs.h"

#include <cmath>

#include "weighted_distance.h"

namespace {

// Four members at a time: four independent sums keep the processor busy
// where one sum waits for each addition. Each member's sum is still taken in
// increasing feature order, term by term as weightedDistance takes it, so
// every cost is the same to the bit.
template<bool Weighted>
void fourCosts(const double* a, const double* const (&b)[4], const double* w, int n, double* costs)
{
    double sum0 = 0.0, sum1 = 0.0, sum2 = 0.0, sum3 = 0.0;
    for (int i = 0; i < n; ++i) {
        double d0 = a[i] - b[0][i], d1 = a[i] - b[1][i], d2 = a[i] - b[2][i], d3 = a[i] - b[3][i];
        if (Weighted) {
            d0 *= w[i];
            d1 *= w[i];
            d2 *= w[i];
            d3 *= w[i];
        }
        sum0 += d0 * d0;
        sum1 += d1 * d1;
        sum2 += d2 * d2;
        sum3 += d3 * d3;
    }
    costs[0] = std::sqrt(sum0);
    costs[1] = std::sqrt(sum1);
    costs[2] = std::sqrt(sum2);
    costs[3] = std::sqrt(sum3);
}

} // namespace

void targetCosts(const double* sourceFrame, int numberOfFeatures, const int* states, int count,
                 const DatabaseFrame* database, const double* targetWeights, double* costs)
{
    int s = 0;
    for (; s + 4 <= count; s += 4) {
        const double* const members[4] = {database[states[s]].mfcc, database[states[s + 1]].mfcc,
                                          database[states[s + 2]].mfcc,
                                          database[states[s + 3]].mfcc};
        if (targetWeights)
            fourCosts<true>(sourceFrame, members, targetWeights, numberOfFeatures, costs + s);
        else
            fourCosts<false>(sourceFrame, members, nullptr, numberOfFeatures, costs + s);
    }
    for (; s < count; ++s)
        costs[s] = weightedDistance(sourceFrame, database[states[s]].mfcc, targetWeights,
                                    numberOfFeatures);
}
