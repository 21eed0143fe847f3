#pragma once
// The head tracker of one run: the skin model, the search window and head
// ellipses, the motion records and the scratch images of the skin and
// contour steps, from the first frame to the last.
#include <vector>

#include <opencv2/core.hpp>

#include "head_ellipse.h"
#include "head_region_rule.h"
#include "motion_records.h"
#include "skin_model.h"
#include "skin_segmentation.h"
#include "cli/console.h"

class HeadTracker {
public:
    // Creates the scratch images for frames of `frameSize` ahead of start()
    // (e.g. while the first frame decodes); start() creates what is missing.
    void prepare(cv::Size frameSize);

    // Builds the skin model from the faces found at least 50 px large in the
    // first frame (upright BGR), prints the model line, creates the scratch
    // images and places both ellipses on `headFace`, the first face found at
    // least 20 px large. `firstLevels`, when given, is buildFlowPyramid's
    // pyramid of the first frame's grey image.
    void start(const cv::Mat& firstFrame, const std::vector<cv::Rect>& skinFaces,
               const cv::Rect& headFace, Console& console,
               const std::vector<cv::Mat>* firstLevels = nullptr);

    // One pass: scores the skin of the previous frame's search window, fits
    // the head region and, when there is one, estimates the head motion from
    // prevGray to currGray. True when the motion was measured; otherwise the
    // ellipses, the motion and the rotation stay as they were.
    // `currLevels`, when given, is buildFlowPyramid's pyramid of currGray,
    // made beforehand. `steadyRegion`, when given, keeps the corners that
    // measure the motion to the previous frame's steady parts
    // (estimateHeadMotion).
    bool step(const cv::Mat& prevFrame, const cv::Mat& prevGray, const cv::Mat& currGray,
              Console& console, const std::vector<cv::Mat>* currLevels = nullptr,
              const cv::Mat* steadyRegion = nullptr);

    // Which qualifying contour step() takes as the head (First unless set).
    void setRegionRule(HeadRegionRule rule) { regionRule_ = rule; }

    const SkinModel& skinModel() const { return skinModel_; }
    const HeadEllipse& head() const { return head_; }
    const HeadEllipse& searchWindow() const { return searchWindow_; }
    const MotionModel& motion() const { return records_.motion; }
    const HeadRotation& rotation() const { return records_.rotation; }

private:
    SkinModel skinModel_;
    SkinTable skinTable_; // the model's decisions, built once
    HeadEllipse searchWindow_;
    HeadEllipse head_;
    MotionRecords records_;
    HeadRegionRule regionRule_ = HeadRegionRule::First;
    cv::Mat chromaImage_;  // the previous frame in YCrCb, window box only (nothing else is read)
    cv::Mat skinMask_;     // skin pixels of the search window
    cv::Mat windowMask_;   // the filled search window (or head) ellipse
    cv::Mat contourImage_; // scratch of the contour extraction
};
