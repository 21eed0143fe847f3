#pragma once
// What shows between parted lips. The warp stretches the closed lips of the
// photo across the opening; over it goes a dark cavity with a band of upper
// teeth below the upper lip and a thinner band of lower teeth above the
// lower lip, blended in as the lips part beyond the photo's own opening
// (fully from 3 px more), so a face at rest keeps the photo's mouth.
#include <opencv2/core.hpp>

// Inner lip points of the 72-point layout in order around the opening:
// right corner, upper right, middle, left, left corner, lower left, middle,
// right.
constexpr int kInnerLipLoop[8] = {23, 24, 25, 26, 27, 28, 29, 30};

struct MouthBuffers {
    cv::Mat mask, colour; // picture-sized scratch, reused frame to frame
};

// The inner lip gap (upper to lower middle, pixels) of a 72-point face.
double innerLipGap(const cv::Point2f* face);

// Draws the mouth's inside onto `frame` for the moved `face` (72 points,
// pixels), given the gap of the photo's own face.
void drawMouthInterior(const cv::Point2f* face, double neutralGap, MouthBuffers& buffers,
                       cv::Mat& frame);
