#include "join_directions.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace {

double weighted(const double* x, const double* w, int i)
{
    return w ? x[i] * w[i] : x[i];
}

bool bounded(const double* x, const double* w, int count)
{
    double magnitude = 0.0;
    for (int i = 0; i < count; ++i)
        magnitude += std::fabs(weighted(x, w, i));
    return magnitude <= JOIN_PROJECTION_LIMIT; // false for NaN and infinities
}

// The mean of the samples that can have a bound into mean, their mean
// squared distance to it as the result (NaN when there is none).
double meanAndSpread(const double* const* samples, int sampleCount, const double* w, int count,
                     double* mean)
{
    for (int i = 0; i < count; ++i)
        mean[i] = 0.0;
    int used = 0;
    for (int s = 0; s < sampleCount; ++s)
        if (bounded(samples[s], w, count)) {
            for (int i = 0; i < count; ++i)
                mean[i] += weighted(samples[s], w, i);
            ++used;
        }
    if (used == 0)
        return std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < count; ++i)
        mean[i] /= used;
    double spread = 0.0;
    for (int s = 0; s < sampleCount; ++s)
        if (bounded(samples[s], w, count))
            for (int i = 0; i < count; ++i) {
                const double d = weighted(samples[s], w, i) - mean[i];
                spread += d * d;
            }
    return spread / used;
}

} // namespace

bool joinDirection(const double* const* first, int firstCount, const double* const* second,
                   int secondCount, const double* w, int count, double apart, double* mean,
                   double* direction)
{
    const double spreadFirst = meanAndSpread(first, firstCount, w, count, direction);
    const double spreadSecond = meanAndSpread(second, secondCount, w, count, mean);
    double norm = 0.0;
    for (int i = 0; i < count; ++i) {
        direction[i] -= mean[i];
        norm += direction[i] * direction[i];
    }
    bool use =
        norm > apart * 0.5 * (spreadFirst + spreadSecond) && norm > 1e-200 && std::isfinite(norm);
    if (use) {
        norm = std::sqrt(norm);
        double length = 0.0;
        for (int i = 0; i < count; ++i) {
            direction[i] /= norm;
            length += direction[i] * direction[i];
        }
        // The bound needs |q|^2 <= 1 + 1e-8; the sum's own rounding is far
        // below the margin.
        use = std::fabs(length - 1.0) <= 1e-9;
    }
    if (!use)
        for (int i = 0; i < count; ++i)
            direction[i] = 0.0;
    return use;
}

double projectJoinFeatures(const double* direction, const double* x, const double* w, int count,
                           double* out)
{
    double magnitude = 0.0, p = 0.0;
    for (int i = 0; i < count; ++i) {
        const double v = weighted(x, w, i);
        magnitude += std::fabs(v);
        p += direction[i] * v;
    }
    if (!(magnitude <= JOIN_PROJECTION_LIMIT)) {
        *out = 0.0;
        return std::numeric_limits<double>::infinity();
    }
    *out = p;
    // A dot product of count terms errs by at most about (count + 1) * 2^-53
    // times the sum of |q_i x_i| <= the sum of |x_i| (|q_i| <= 1 + 1e-9),
    // plus underflow: the radius allows a thousand times that.
    return (1e-12 + count * 1e-15) * magnitude + 1e-300;
}
