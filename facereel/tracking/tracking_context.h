#pragma once

#include "corner_flow.h"
#include "head_rotation.h"
#include "motion_model.h"
#include "trackball.h"

#include <cstdio>
#include <opencv2/core.hpp>

// What one tracking step reads and writes besides the two ellipses: the grey
// images of the previous and the current frame, the window mask (redrawn as the
// head), the open head-gesture file with the capture's frame position, and the
// run-wide motion, rotation and trackball records, and the flow pyramids kept
// from the last estimate. Built by the driver per pass.
struct TrackingContext {
    const cv::Mat& prevGray;
    const cv::Mat& currGray;
    cv::Mat& windowMask;
    std::FILE* gestureFile;
    int framePosition;
    MotionModel& motion;
    HeadRotation& rotation;
    TrackballState& trackball;
    FlowPyramids& pyramids;
};
