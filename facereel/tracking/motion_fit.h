#pragma once

#include "motion_model.h"

#include <opencv2/core.hpp>

// A corner whose displacement is this long or longer (or not a number) enters
// the system as a point that did not move.
constexpr float kMaxCornerStep = 15.0f;

// Least-squares fit (SVD) of the eight-parameter planar model to n corner
// pairs from[i] -> to[i], coordinates taken from the centre (width/2,
// height/2) of a width x height frame. Every corner contributes two rows.
// n = 0 gives eight zeros; fewer than four corners give the minimum-norm
// solution of the underdetermined system.
void fitMotionModel(const cv::Point2f* from, const cv::Point2f* to, int n, int width, int height,
                    MotionModel& motion);

// Where the model moves the point center of a width x height frame: the point
// plus its displacement, rounded halves to even.
cv::Point predictCenter(const MotionModel& motion, cv::Point center, int width, int height);
