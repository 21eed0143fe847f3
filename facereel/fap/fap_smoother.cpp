#include "fap_filter.h"

void setupFapFilter(cv::KalmanFilter& filter, cv::Mat& measurement)
{
    cv::Mat A = cv::Mat::eye(kFilterStates, kFilterStates, CV_32F);
    cv::Mat H = cv::Mat::zeros(kFapCount, kFilterStates, CV_32F);
    cv::Mat Q = cv::Mat::zeros(kFilterStates, kFilterStates, CV_32F);
    for (int i = 0; i < kFapCount; ++i) {
        A.at<float>(i, kFapCount + i) = 1.0f; // value advances by its velocity
        H.at<float>(i, i) = 1.0f;
        Q.at<float>(i, i) = 1e-5f;
        Q.at<float>(kFapCount + i, kFapCount + i) = 1e-4f;
    }

    filter.init(kFilterStates, kFapCount, 0, CV_32F);
    A.copyTo(filter.transitionMatrix);
    H.copyTo(filter.measurementMatrix);
    Q.copyTo(filter.processNoiseCov);
    cv::setIdentity(filter.measurementNoiseCov, cv::Scalar::all(0.01));
    cv::setIdentity(filter.errorCovPost, cv::Scalar::all(1));
    filter.statePost.setTo(cv::Scalar::all(0));

    measurement = cv::Mat::zeros(kFapCount, 1, CV_32F);
    filter.predict();
}

void runFapFilterPass(cv::KalmanFilter& filter, cv::Mat& measurement,
                      const FapChannel listOfFaps[kFapCount], const HeadRotation& headRotation,
                      FILE* out)
{
    filter.predict();

    float* z = measurement.ptr<float>(0);
    for (int i = 0; i < kFapCount; ++i)
        if (i < 47 || i > 49)
            z[i] = static_cast<float>(listOfFaps[i].value);
    // The rotation is that of the latest step only: these three entries are
    // never cleared, so they carry the running sum over the run.
    for (int r = 0; r < 3; ++r) {
        const int i = 47 + r;
        z[i] = static_cast<float>(z[i] + 2 * headRotation.angle[r] / listOfFaps[i].unit);
    }

    filter.correct(measurement);

    std::fprintf(out, "filtered angles: %f %f %f\n", filteredFapValue(filter, 48),
                 filteredFapValue(filter, 49), filteredFapValue(filter, 50));
}

double filteredFapValue(const cv::KalmanFilter& filter, int fap)
{
    return static_cast<double>(filter.statePost.at<float>(fap - 1));
}
