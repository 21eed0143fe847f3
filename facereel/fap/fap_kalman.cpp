#include "fap_kalman.h"

#include <cmath>

namespace {

constexpr float kValueNoise = 1e-5f;
constexpr float kVelocityNoise = 1e-4f;
constexpr float kMeasurementNoise = 0.01f;

// OpenCV solves for the gain with a singular value decomposition (LAPACK's
// sgesdd for a system of this size). The decomposition scales the diagonal
// by the reciprocal of its largest entry and back; all FAPs share one
// covariance, so that entry is this FAP's own S, and the singular value it
// divides by is S rounded through that round trip.
inline float singularValue(float s)
{
    const float down = s * (1.0f / s);
    return down * s;
}

} // namespace

void setupFapKalman(FapKalman& f)
{
    for (int i = 0; i < kFapCount; ++i) {
        f.value[i] = 0;
        f.velocity[i] = 0;
        f.covVV[i] = 1;
        f.covVW[i] = 0;
        f.covWV[i] = 0;
        f.covWW[i] = 1;
    }
    predictFapKalman(f);
}

void predictFapKalman(FapKalman& f)
{
    for (int i = 0; i < kFapCount; ++i) {
        f.value[i] = f.value[i] + f.velocity[i];
        // A P: the value row gains the velocity row.
        const float apVV = f.covVV[i] + f.covWV[i];
        const float apVW = f.covVW[i] + f.covWW[i];
        // (A P) A' + Q, each sum in the order the matrix product takes it.
        f.covVV[i] = (apVV + apVW) + kValueNoise;
        f.covVW[i] = apVW;
        f.covWV[i] = f.covWV[i] + f.covWW[i];
        f.covWW[i] = f.covWW[i] + kVelocityNoise;
    }
}

void correctFapKalman(FapKalman& f, const float z[kFapCount])
{
    for (int i = 0; i < kFapCount; ++i) {
        const float pVV = f.covVV[i], pVW = f.covVW[i], pWV = f.covWV[i], pWW = f.covWW[i];
        // Innovation covariance H P H' + R, summed in double and stored as
        // single; the gain P H' / S in double through the reciprocal.
        const float s = static_cast<float>(double(pVV) + double(kMeasurementNoise));
        const double inverse = 1.0 / double(singularValue(s));
        const float gainV = static_cast<float>(double(pVV) * inverse);
        const float gainW = static_cast<float>(double(pVW) * inverse);

        const float innovation = z[i] - f.value[i];
        const float value = f.value[i] + gainV * innovation;
        const float velocity = f.velocity[i] + gainW * innovation;
        if (!std::isfinite(value) || !std::isfinite(velocity))
            continue; // keep the prediction: no measurement this frame
        f.value[i] = value;
        f.velocity[i] = velocity;

        // P = P' - K (H P').
        f.covVV[i] = pVV - gainV * pVV;
        f.covVW[i] = pVW - gainV * pVW;
        f.covWV[i] = pWV - gainW * pVV;
        f.covWW[i] = pWW - gainW * pVW;
    }
}
