#pragma once
// What the motion step carries from one frame to the next: the latest motion
// model and head rotation, the trackball's memory, and the flow pyramids of
// the last estimate, and the scratch mask of the steady head.
#include "corner_flow.h"
#include "head_rotation.h"
#include "motion_model.h"
#include "trackball.h"

struct MotionRecords {
    MotionModel motion;
    HeadRotation rotation;
    TrackballState trackball;
    FlowPyramids pyramids;
    cv::Mat steadyHead; // the head ellipse within the steady region, reused
};
