#pragma once

// A direction of the weighted join features along which the join distances
// of one step are mostly found, and the projections of states onto it. Each
// projection comes with a radius that covers its rounding, so that for any
// two states x and y,
//   max(0, |px - py| - (rx + ry))^2 <= (1 + 1e-8) * ||w (x - y)||^2
// holds for the exact numbers: a lower bound of the squared join distance
// that a scan can test before summing any term of it.

constexpr int JOIN_DIRECTIONS = 1;

// States with a sum of weighted feature magnitudes above this get no bound
// (their projections could overflow).
constexpr double JOIN_PROJECTION_LIMIT = 1e150;

// Fills direction (count numbers) with the unit vector from the mean of the
// second group of samples to the mean of the first (each sample a state's
// join features, weighted by w unless w == nullptr), leaving out samples
// that get no bound. Returns whether the means are apart by more than
// `apart` times the mean squared spread of the samples around them (squared
// distances); otherwise, or when rounding left the direction further from
// unit length than the bound allows, direction is all zero and the bound
// would not pay.
bool joinDirection(const double* const* first, int firstCount, const double* const* second,
                   int secondCount, const double* w, int count, double apart, double* mean,
                   double* direction);

// The projection of x onto direction into out; returns its radius (infinite,
// with projection 0, when x has a non-finite or too large feature).
double projectJoinFeatures(const double* direction, const double* x, const double* w, int count,
                           double* out);
