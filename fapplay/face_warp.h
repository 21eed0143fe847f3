#pragma once
// Piecewise affine warp of a photo onto moved mesh points: every triangle of
// the moved mesh takes its pixels from the same triangle of the neutral mesh.
// The sampling maps start as the identity; each frame rewrites only the
// triangles that moved (and restores what the previous frame changed), so a
// still face costs one copy and the neutral frame is the photo itself.
#include <vector>

#include <opencv2/core.hpp>

#include "face_mesh.h"

struct WarpMaps {
    cv::Mat mapX, mapY; // CV_32F, picture-sized: where each output pixel samples
    cv::Rect changed;   // what the previous frame rewrote
};

void prepareWarpMaps(cv::Size picture, WarpMaps& maps);

// `moved` holds one position per mesh point (pixels).
void updateWarpMaps(const FaceMesh& mesh, const std::vector<cv::Point2f>& moved, WarpMaps& maps);

// out = photo sampled through the maps (bilinear).
void warpPhoto(const cv::Mat& photo, const WarpMaps& maps, cv::Mat& out);
