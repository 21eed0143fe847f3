#pragma once
// The FAP smoother of one run: a constant-velocity Kalman filter per FAP, and
// the running sums of the head angles that feed FAPs 48 to 50.
#include "fap_kalman.h"
#include "fap_table.h"
#include "../tracking/head_rotation.h"

class FapSmoother {
public:
    // Sets the filter up and runs its first prediction.
    FapSmoother();

    // One pass: predict, measure the 68 FAP values (FAPs 48-50 take the head
    // angle sums, each step's rotation added in), correct.
    void update(const FapChannel listOfFaps[kFapCount], const HeadRotation& headRotation);

    // Filtered value of FAP `fap` (1..68) after the latest correction.
    double filtered(int fap) const { return static_cast<double>(filter_.value[fap - 1]); }
    void filteredValues(double values[kFapCount]) const;
    // Running sum of the measured head angle r (0 x, 1 y, 2 z) in FAP units.
    float headAngleSum(int r) const { return headAngleSum_[r]; }
    // The measurement of the latest pass.
    const float* measurement() const { return measurement_; }

    const FapKalman& filter() const { return filter_; }

private:
    FapKalman filter_;
    float measurement_[kFapCount] = {};
    float headAngleSum_[3] = {0, 0, 0};
};
