#pragma once

#include "head_ellipse.h"
#include "head_region_rule.h"
#include "motion_records.h"
#include "cli/console.h"

#include <opencv2/core.hpp>

// Thresholds the skin mask (above 125) into contourImage and fits an ellipse to
// each contour of at least 6 points and an enclosed area above 1000, in the
// finder's order; the first whose half axes are both above 10 is the head region
// (with HeadRegionRule::Largest: of those, the one of largest area).
// Returns false when none qualifies. skinMask must be zero outside skinBox: only the box (and a
// one-pixel frame of zeros around it) is thresholded and searched, and
// contourImage, created when empty, receives that part only.
bool findHeadRegion(const cv::Mat& skinMask, cv::Mat& contourImage, const cv::Rect& skinBox,
                    HeadEllipse& region, HeadRegionRule rule = HeadRegionRule::First);

// The per-frame region step: with a head region, head becomes the fitted
// ellipse, the search window moves onto it, the motion estimator runs once and
// the result is true; without one, both ellipses and the records stay and the
// result is false.
bool trackHeadRegion(const cv::Mat& skinMask, cv::Mat& contourImage, HeadEllipse& searchWindow,
                     HeadEllipse& head, const cv::Mat& prevGray, const cv::Mat& currGray,
                     cv::Mat& windowMask, MotionRecords& records, Console& console,
                     const cv::Mat* steadyRegion = nullptr,
                     HeadRegionRule rule = HeadRegionRule::First);
