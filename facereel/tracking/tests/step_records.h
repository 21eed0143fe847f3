#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <opencv2/core.hpp>

#include "tracking_context.h"

// What one tracking step reads and writes besides the two ellipses, with the
// head-gesture file kept in memory.
struct StepRecords {
    cv::Mat prev, curr, window;
    char* text = nullptr;
    size_t length = 0;
    std::FILE* file = open_memstream(&text, &length);
    MotionModel motion;
    HeadRotation rotation;
    TrackballState trackball;
    FlowPyramids pyramids;

    StepRecords(cv::Mat previous, cv::Mat current, cv::Mat windowMask)
        : prev(previous)
        , curr(current)
        , window(windowMask)
    {
    }
    StepRecords(const StepRecords&) = delete;
    StepRecords& operator=(const StepRecords&) = delete;
    ~StepRecords()
    {
        std::fclose(file);
        std::free(text);
    }

    TrackingContext context(int position)
    {
        return TrackingContext {prev,   curr,     window,    file,    position,
                                motion, rotation, trackball, pyramids};
    }

    // Everything written to the gesture file so far.
    std::string gesture()
    {
        std::fflush(file);
        return std::string(text, length);
    }
};
