#pragma once

#include "head_ellipse.h"
#include "tracking_context.h"

#include <opencv2/core.hpp>

// Thresholds the skin mask (above 125) into contourImage and fits an ellipse to
// each contour in the finder's order; the first with at least 6 points, both
// half axes above 10 and an enclosed area above 1000 is the head region.
// Returns false when none qualifies.
bool findHeadRegion(const cv::Mat& skinMask, cv::Mat& contourImage, HeadEllipse& region);

// The same when skinMask is zero outside skinBox: only the box (and a
// one-pixel frame of zeros around it) is thresholded and searched, and
// contourImage, created when empty, receives that part only.
bool findHeadRegion(const cv::Mat& skinMask, cv::Mat& contourImage, const cv::Rect& skinBox,
                    HeadEllipse& region);

// The per-frame region step: with a head region, head becomes the fitted
// ellipse, the search window moves onto it and the motion estimator runs once;
// without one, a zero gesture line is written and both ellipses stay.
void trackHeadRegion(const cv::Mat& skinMask, cv::Mat& contourImage, HeadEllipse& searchWindow,
                     HeadEllipse& head, TrackingContext& ctx);
