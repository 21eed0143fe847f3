#pragma once

#include "head_ellipse.h"
#include "motion_records.h"
#include "cli/console.h"

#include <opencv2/core.hpp>

// Tracks up to 100 corners of the previous frame inside head into the current
// frame, fits the motion model, moves the search window centre to the predicted
// head centre and runs the trackball step there. windowMask is redrawn as the
// head; records.motion and records.rotation receive the step's results.
void estimateHeadMotion(HeadEllipse& searchWindow, const HeadEllipse& head, const cv::Mat& prevGray,
                        const cv::Mat& currGray, cv::Mat& windowMask, MotionRecords& records,
                        Console& console);
