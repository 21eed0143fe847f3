#pragma once
#include <cstdio>

#include "fap_table.h"
#include "../tracking/head_rotation.h"

// The FAP smoothing filter as 68 independent constant-velocity filters, one
// per FAP: state (value, velocity), transition [[1, 1], [0, 1]], measurement
// [1, 0], process noise diag(1e-5, 1e-4), measurement noise 0.01, single
// precision. It computes what cv::KalmanFilter computes for the 136-state
// block-diagonal setup, operation for operation, without the dense products.
//
// A prediction leaves the predicted state and covariance as the current ones
// (as OpenCV's does); a correction starts from them.
struct FapKalman {
    float value[kFapCount];    // state entry f - 1: FAP f
    float velocity[kFapCount]; // state entry 68 + f - 1
    // Error covariance per FAP, row by row: (value, value), (value, velocity),
    // (velocity, value), (velocity, velocity). The two off-diagonal entries
    // are rounded differently and are kept apart.
    float covVV[kFapCount];
    float covVW[kFapCount];
    float covWV[kFapCount];
    float covWW[kFapCount];
    // The measurement vector, kept for the whole run: the head rotation
    // entries 47 to 49 accumulate.
    float measurement[kFapCount];
};

// State 0, covariance I, measurement 0, then the first prediction.
void setupFapKalman(FapKalman& filter);

// x = A x, P = A P A' + Q, per FAP.
void predictFapKalman(FapKalman& filter);

// Corrects every FAP with its entry of `z`. A FAP whose correction would not
// be finite (a measurement that is not a finite number, or one so far out
// that the innovation overflows) skips it and keeps its prediction, so one bad
// measurement never leaves a non-finite state behind.
void correctFapKalman(FapKalman& filter, const float z[kFapCount]);

// One pass: predict, measure the 68 FAP values (the head rotation FAPs 48-50
// accumulate the rotation over the run), correct, and print the filtered head
// angles to `out`.
void runFapKalmanPass(FapKalman& filter, const FapChannel listOfFaps[kFapCount],
                      const HeadRotation& headRotation, FILE* out);

// Filtered value of FAP `fap` (1..68) after the latest correction.
inline double filteredFapValue(const FapKalman& filter, int fap)
{
    return static_cast<double>(filter.value[fap - 1]);
}
