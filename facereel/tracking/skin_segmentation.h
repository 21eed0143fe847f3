#pragma once

#include "head_ellipse.h"
#include "skin_model.h"

#include <opencv2/core.hpp>

// Scores the pixels inside the search window of the previous frame against the
// skin model. windowMask gets the filled anti-aliased window (255 inside,
// partial values on the rim); skinMask gets 255 where a pixel with mask value
// exactly 255 scores above -2.5, 0 everywhere else. chromaImage is scratch
// (created when empty) and receives the conversion inside the window's box only. The two masks
// must already have the size of workImage.
void segmentSkin(const cv::Mat& workImage, const SkinModel& model, const HeadEllipse& searchWindow,
                 cv::Mat& chromaImage, cv::Mat& windowMask, cv::Mat& skinMask);

// The skin decision for every pair of chroma values (channel 1, channel 2),
// each computed with the per-pixel score expression: a model is tested on
// every frame of a run, so the run computes its decisions once.
struct SkinTable {
    uchar skin[256 * 256]; // [c1 * 256 + c2]: 255 skin, 0 not
};
void buildSkinTable(const SkinModel& model, SkinTable& table);

// segmentSkin with the decisions of one model's table.
void segmentSkin(const cv::Mat& workImage, const SkinTable& table, const HeadEllipse& searchWindow,
                 cv::Mat& chromaImage, cv::Mat& windowMask, cv::Mat& skinMask);
