/*
 * Builds a constant-velocity Kalman filter over all FAPs at once and feeds it one measurement
 * vector per step. The constructor fills the matrices and predicts once; each update then
 * predicts, assembles the measurement and corrects, and the filtered values are read from the
 * corrected state.
 */
#include "opencv_fap_smoother.h"

OpenCvFapSmoother::OpenCvFapSmoother()
{
    cv::Mat A = cv::Mat::eye(kStates, kStates, CV_32F);
    cv::Mat H = cv::Mat::zeros(kFapCount, kStates, CV_32F);
    cv::Mat Q = cv::Mat::zeros(kStates, kStates, CV_32F);
    for (int i = 0; i < kFapCount; ++i) {
        A.at<float>(i, kFapCount + i) = 1.0f; // value advances by its velocity
        H.at<float>(i, i) = 1.0f;
        Q.at<float>(i, i) = 1e-5f;
        Q.at<float>(kFapCount + i, kFapCount + i) = 1e-4f;
    }

    filter_.init(kStates, kFapCount, 0, CV_32F);
    A.copyTo(filter_.transitionMatrix);
    H.copyTo(filter_.measurementMatrix);
    Q.copyTo(filter_.processNoiseCov);
    cv::setIdentity(filter_.measurementNoiseCov, cv::Scalar::all(0.01));
    cv::setIdentity(filter_.errorCovPost, cv::Scalar::all(1));
    filter_.statePost.setTo(cv::Scalar::all(0));

    measurement_ = cv::Mat::zeros(kFapCount, 1, CV_32F);
    // The first update predicts again before it corrects, so its correction follows two
    // predictions. This one alone raises each value's variance from 1 to about 2, as the
    // velocity's variance of 1 is added.
    filter_.predict();
}

void OpenCvFapSmoother::update(const FapChannel listOfFaps[kFapCount],
                               const HeadRotation& headRotation)
{
    filter_.predict();

    float* z = measurement_.ptr<float>(0);
    // Indices 47 to 49 are FAPs 48 to 50; their table values are skipped and the loop below fills
    // them in.
    for (int i = 0; i < kFapCount; ++i)
        if (i < 47 || i > 49)
            z[i] = static_cast<float>(listOfFaps[i].value);
    // Each step's rotation is that step's only: the sums carry the head's
    // rotation over the run.
    for (int r = 0; r < 3; ++r) {
        const int i = 47 + r;
        // The table row supplies only the unit here. The sum is computed in double but kept as
        // float, so rounding carries over from step to step.
        headAngleSum_[r] =
            static_cast<float>(headAngleSum_[r] + 2 * headRotation.angle[r] / listOfFaps[i].unit);
        z[i] = headAngleSum_[r];
    }

    filter_.correct(measurement_);
}

double OpenCvFapSmoother::filtered(int fap) const
{
    return static_cast<double>(filter_.statePost.at<float>(fap - 1));
}

void OpenCvFapSmoother::filteredValues(double values[kFapCount]) const
{
    for (int f = 1; f <= kFapCount; ++f)
        values[f - 1] = filtered(f);
}
