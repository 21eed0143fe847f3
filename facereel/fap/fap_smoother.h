#pragma once
// The FAP smoother of one run: a constant-velocity Kalman filter over the 68
// FAPs (values in states 0..67, velocities in 68..135), and the running sums
// of the head angles that feed FAPs 48 to 50.
#include <opencv2/video/tracking.hpp>

#include "fap_table.h"
#include "../tracking/head_rotation.h"

constexpr int kFilterStates = 2 * kFapCount;

class FapSmoother {
public:
    // Sets the filter up and runs its first prediction.
    FapSmoother();

    // One pass: predict, measure the 68 FAP values (FAPs 48-50 take the head
    // angle sums, each step's rotation added in), correct.
    void update(const FapChannel listOfFaps[kFapCount], const HeadRotation& headRotation);

    // Filtered value of FAP `fap` (1..68) after the latest correction.
    double filtered(int fap) const;
    void filteredValues(double values[kFapCount]) const;
    // Running sum of the measured head angle r (0 x, 1 y, 2 z) in FAP units.
    float headAngleSum(int r) const { return headAngleSum_[r]; }

    const cv::KalmanFilter& filter() const { return filter_; }

private:
    cv::KalmanFilter filter_;
    cv::Mat measurement_;
    float headAngleSum_[3] = {0, 0, 0};
};
