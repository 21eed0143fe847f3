#pragma once

#include "head_ellipse.h"

#include <opencv2/core.hpp>
#include <vector>

// The corners that the minimum-eigenvalue detector (at most 100, quality 0.001,
// minimum distance 0.001, block size 3) finds in gray where headMask, the
// filled head ellipse, is non-zero. The same list, in the same order, as a
// detection over the whole frame; the work stays in the head's neighbourhood.
void findHeadCorners(const cv::Mat& gray, const cv::Mat& headMask, const HeadEllipse& head,
                     std::vector<cv::Point2f>& corners);
