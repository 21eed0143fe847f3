#pragma once
// The FAP smoother as one 136-state cv::KalmanFilter (values in states 0..67,
// velocities in 68..135), dense matrices and all: the oracle of the per-FAP
// filter that facereel runs.
#include <opencv2/video/tracking.hpp>

#include "fap/fap_table.h"
#include "tracking/head_rotation.h"

class OpenCvFapSmoother {
public:
    static constexpr int kStates = 2 * kFapCount;

    // Sets the filter up and runs its first prediction.
    OpenCvFapSmoother();

    // One pass: predict, measure the 68 FAP values (FAPs 48-50 take the head
    // angle sums, each step's rotation added in), correct.
    void update(const FapChannel listOfFaps[kFapCount], const HeadRotation& headRotation);

    // Filtered value of FAP `fap` (1..68) after the latest correction.
    double filtered(int fap) const;
    void filteredValues(double values[kFapCount]) const;
    float headAngleSum(int r) const { return headAngleSum_[r]; }
    const cv::Mat& measurement() const { return measurement_; }

    const cv::KalmanFilter& filter() const { return filter_; }

private:
    cv::KalmanFilter filter_;
    cv::Mat measurement_;
    float headAngleSum_[3] = {0, 0, 0};
};
