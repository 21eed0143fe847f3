#pragma once
// A strip chart of a few FAP tracks over the whole sentence, one lane per face
// region, with a cursor at the current frame.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

struct ChartTrack {
    std::string label; // "3 open_jaw"
    cv::Scalar colour;
    std::vector<double> values; // one per frame
};

struct ChartLane {
    std::string title; // "jaw (MNS)"
    std::vector<ChartTrack> tracks;
};

// Draws the lanes over the whole of `chart` (frames spread across its width).
void drawStripChart(cv::Mat& chart, const std::vector<ChartLane>& lanes);
// The x position of frame `frame` of `frames` in a chart `width` pixels wide.
int chartColumn(int frame, int frames, int width);
// A vertical cursor line at `frame`.
void drawChartCursor(cv::Mat& chart, int frame, int frames);
