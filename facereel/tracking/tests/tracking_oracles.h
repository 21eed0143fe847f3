#pragma once
// Straightforward whole-frame versions of the tracking steps that work in a
// window: the tests check that the windowed steps give the same results.
#include <vector>

#include <opencv2/core.hpp>

#include "head_ellipse.h"

// Corner detection over the whole frame, masked by the head ellipse.
void findHeadCornersWholeFrame(const cv::Mat& gray, const cv::Mat& headMask,
                               std::vector<cv::Point2f>& corners);

// The pyramidal flow with the pyramids built inside the call.
void trackCornersAfresh(const cv::Mat& prevGray, const cv::Mat& currGray,
                        const std::vector<cv::Point2f>& from, std::vector<cv::Point2f>& to);

// The head region searched over the whole skin mask.
bool findHeadRegion(const cv::Mat& skinMask, cv::Mat& contourImage, HeadEllipse& region);
