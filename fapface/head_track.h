#pragma once
// The head motion that facereel tracked, made visible: points of frame 0
// carried from frame to frame by the motion model of each gesture line.
#include <vector>

#include "formats/gesture_file.h"

struct PixelPoint {
    double x = 0, y = 0;
};

// Moves `points` (pixels from the top-left corner) by one motion model, as
// facereel's measurement moves the previous landmarks: about the image
// centre (integer halves of the size), u = a0 + a1 x + a2 y - a6 x^2 - a7 x y,
// v = a3 + a4 x + a5 y - a6 x y - a7 y^2.
void moveByMotionModel(const GestureRecord& motion, int width, int height,
                       std::vector<PixelPoint>& points);

// The points of every frame: frame 0 as given, frame k moved by the gesture
// lines 1..k (line k holds the step into frame k).
std::vector<std::vector<PixelPoint>> trackHeadPoints(const std::vector<PixelPoint>& start,
                                                     const std::vector<GestureRecord>& gestures,
                                                     int width, int height);
