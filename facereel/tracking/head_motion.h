#pragma once

#include "head_ellipse.h"
#include "motion_records.h"
#include "cli/console.h"

#include <opencv2/core.hpp>

// Tracks up to 100 corners of the previous frame inside head into the current
// frame, fits the motion model, moves the search window centre to the predicted
// head centre and runs the trackball step there. windowMask is redrawn as the
// head; records.motion and records.rotation receive the step's results.
//
// With steadyRegion (CV_8UC1, the frame's size: the parts of the previous
// frame that speech leaves still, non-zero) the corners are taken only where
// the head and the region meet; when fewer than kMinSteadyCorners are found
// there, the whole head's corners are taken, as without it, and a line says so.
void estimateHeadMotion(HeadEllipse& searchWindow, const HeadEllipse& head, const cv::Mat& prevGray,
                        const cv::Mat& currGray, cv::Mat& windowMask, MotionRecords& records,
                        Console& console, const cv::Mat* steadyRegion = nullptr);

// Fewer corners than this leave the eight-parameter model underdetermined or
// at the mercy of a single corner.
constexpr int kMinSteadyCorners = 8;
