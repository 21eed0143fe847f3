#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "cli/console.h"

// Chroma statistics of the speaker's skin, in 8-bit channel units.
// Index 0 is always Cb (blue difference), index 1 always Cr (red difference).
// covariance is the 2 x 2 matrix row by row: var Cb, cov, cov, var Cr.
struct SkinModel {
    double mean[2] = {0, 0};
    double covariance[4] = {0, 0, 0, 0};
};

// Samples the inner strip of one face rectangle (the full height, width / 6
// columns, halves to even, left out on each side) of the Cr and Cb planes of a
// BGR to YCrCb conversion, prints the face, means and covariance lines and
// overwrites the model. Planes may be views with padded rows; `origin` is the
// frame position of their top-left pixel (planes of a part of the frame).
void measureFaceSkin(const cv::Mat& crPlane, const cv::Mat& cbPlane, const cv::Rect& face,
                     int faceIndex, SkinModel& model, Console& console,
                     cv::Point origin = cv::Point(0, 0));

// Measures each face found in the upright BGR frame (detected with a minimum
// size of 50 x 50) in turn; the last face's statistics remain. No face: the
// model is left as it is and nothing is printed. Each face must lie within
// the frame; only the faces' part of the frame is converted.
void buildSkinModel(const cv::Mat& frame, const std::vector<cv::Rect>& faces, SkinModel& model,
                    Console& console);
