#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <opencv2/core.hpp>

#include "formats/gesture_file.h"
#include "motion_records.h"
#include "cli/console.h"

// What one tracking step reads and writes besides the two ellipses, with the
// head-gesture lines the program would write kept in memory.
struct StepRecords {
    cv::Mat prev, curr, window;
    MotionRecords records;
    MotionModel& motion = records.motion;
    HeadRotation& rotation = records.rotation;
    TrackballState& trackball = records.trackball;
    FlowPyramids& pyramids = records.pyramids;
    Console console;
    std::string gestureText;

    StepRecords(cv::Mat previous, cv::Mat current, cv::Mat windowMask)
        : prev(previous)
        , curr(current)
        , window(windowMask)
    {
    }
    StepRecords(const StepRecords&) = delete;
    StepRecords& operator=(const StepRecords&) = delete;

    // The gesture line of a step, as the program writes it: the motion when
    // it was measured, zeros otherwise.
    void recordGesture(bool measured, int position)
    {
        const MotionModel zero;
        gestureText += formatGestureLine(measured ? motion.a : zero.a, position);
    }

    // Every gesture line so far.
    std::string gesture() const { return gestureText; }
};
