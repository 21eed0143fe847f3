#pragma once

// Square root of the sum over i = 0 .. count-1, in increasing i, of
// ((a[i] - b[i]) * w[i]) squared. w == nullptr means every weight is 1.0 and
// the multiplication is skipped (same result: x * 1.0 == x exactly).
double weightedDistance(const double* a, const double* b, const double* w, int count);

// True when each of the count weights is exactly 1.0 (the unweighted fast path).
bool allWeightsOne(const double* w, int count);
