#pragma once
#include <cstdio>

#include <opencv2/video/tracking.hpp>

#include "fap_table.h"
#include "../tracking/head_rotation.h"

constexpr int kFilterStates = 2 * kFapCount;

// Sets up the constant-velocity filter over the 68 FAPs (values in states
// 0..67, velocities in 68..135), clears the measurement vector and runs the
// first prediction.
void setupFapFilter(cv::KalmanFilter& filter, cv::Mat& measurement);

// One pass: predict, measure the 68 FAP values (the head rotation FAPs 48-50
// accumulate the rotation over the run), correct, and print the filtered
// head angles to `out`.
void runFapFilterPass(cv::KalmanFilter& filter, cv::Mat& measurement,
                      const FapChannel listOfFaps[kFapCount], const HeadRotation& headRotation,
                      FILE* out);

// Filtered value of FAP `fap` (1..68) after the latest correction.
double filteredFapValue(const cv::KalmanFilter& filter, int fap);
