#pragma once
// The FAP smoothing filter as 68 independent constant-velocity filters, one
// per FAP: state (value, velocity), transition [[1, 1], [0, 1]], measurement
// [1, 0], process noise diag(1e-5, 1e-4), measurement noise 0.01, single
// precision. It computes what cv::KalmanFilter computes for the 136-state
// block-diagonal setup, operation for operation, without the dense products.
#include "fap_table.h"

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
};

// State 0, covariance I, then the first prediction.
void setupFapKalman(FapKalman& filter);

// x = A x, P = A P A' + Q, per FAP.
void predictFapKalman(FapKalman& filter);

// Corrects every FAP with its entry of `z`. A FAP whose correction would not
// be finite (a measurement that is not a finite number, or one so far out
// that the update overflows) skips it and keeps its prediction, as for a frame
// without a measurement, so one bad value never leaves a non-finite state.
void correctFapKalman(FapKalman& filter, const float z[kFapCount]);
