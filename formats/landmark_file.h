#pragma once
// The landmark file of one video frame: 72 points "x y", each a fraction of
// the picture width and height in the upright picture.
#include <string>

#include "file_result.h"

constexpr int kLandmarkCount = 72;

struct LandmarkPoint {
    double x = 0, y = 0;
};

struct LandmarkSet {
    LandmarkPoint point[kLandmarkCount];
};

// On failure the set holds zeros.
FileResult readLandmarkFile(const std::string& path, LandmarkSet& landmarks);
FileResult writeLandmarkFile(const std::string& path, const LandmarkSet& landmarks);
