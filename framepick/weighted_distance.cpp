#include "weighted_distance.h"

#include <cmath>

// Each term is the square of the weighted difference. d * d is the correctly
// rounded square, which is what pow(d, 2.0) denotes (and what the compiler
// emits for it); the run-time library's pow may miss by an ulp.
double weightedDistance(const double* a, const double* b, const double* w, int count)
{
    double sum = 0.0;
    if (w == nullptr) {
        for (int i = 0; i < count; ++i) {
            const double d = a[i] - b[i];
            sum += d * d;
        }
    } else {
        for (int i = 0; i < count; ++i) {
            const double d = (a[i] - b[i]) * w[i];
            sum += d * d;
        }
    }
    return std::sqrt(sum);
}

bool allWeightsOne(const double* w, int count)
{
    for (int i = 0; i < count; ++i)
        if (w[i] != 1.0)
            return false;
    return true;
}
