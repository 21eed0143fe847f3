#pragma once
// The part of a frame that speech leaves still, from that frame's landmarks:
// where --steady-motion looks for the corners that measure the head motion.
#include <opencv2/core.hpp>

#include "formats/landmark_file.h"

// Pixels a flow window this far from a moving feature still sees it move:
// half the tracker's 13-px window.
constexpr float kSteadyMargin = 6.0f;

// Sets `region` (CV_8UC1, created at `frameSize` when it is not) to 255 where
// speech does not move the face and 0 elsewhere. Distances are taken across
// the eye line (the line through both eye centres) so that a tilted head is
// cut along its own axes. Left out: everything below the nose bottom (lips,
// jaw and chin, and the cheeks beside the mouth, which the lip corners
// pull), and the band from a margin above the brows down to the upper
// eyelids (the brows and the skin they stretch). Kept: the forehead above
// the brows, the eyes, the nose and the cheeks beside it.
void drawSteadyRegion(const LandmarkSet& landmarks, cv::Size frameSize, cv::Mat& region);
