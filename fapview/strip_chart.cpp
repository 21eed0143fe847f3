/*
 * Draws FAP tracks as polylines in stacked lanes and marks one frame with a vertical line.
 * drawStripChart clears the chart and gives the lanes equal bands of rows, and drawLane scales a
 * band to its own values. Curves and cursor both turn frames into pixels through chartColumn,
 * which keeps them aligned. The cursor is painted into the same image, so it has to come after
 * drawStripChart, which would wipe it.
 */
#include "strip_chart.h"

#include <algorithm>
#include <cstdio>

#include <opencv2/imgproc.hpp>

namespace {

constexpr int kLabelWidth = 150; // left margin for titles and labels
constexpr double kFontScale = 0.4;

void drawLane(cv::Mat& chart, const ChartLane& lane, cv::Rect box)
{
    double low = 0, high = 0; // the range always holds 0, the frame-0 value
    size_t frames = 0;
    for (const ChartTrack& track : lane.tracks) {
        frames = std::max(frames, track.values.size());
        for (double v : track.values) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // A flat lane gets a span of 1 so that rowOf does not divide by zero: all zeros give 0..1,
    // padded to -0.1..1.1.
    if (high - low < 1)
        high = low + 1;
    const double pad = 0.1 * (high - low);
    low -= pad;
    high += pad;
    const cv::Rect plot(box.x + kLabelWidth, box.y + 2, box.width - kLabelWidth - 4,
                        box.height - 4);
    cv::rectangle(chart, plot, cv::Scalar(90, 90, 90), 1);
    // Rows grow downwards, so high maps to the top row of the plot and low to the bottom one.
    auto rowOf = [&](double v) {
        return plot.y + plot.height - 1 - (v - low) / (high - low) * (plot.height - 1);
    };
    const int zeroRow = cvRound(rowOf(0));
    cv::line(chart, {plot.x, zeroRow}, {plot.x + plot.width - 1, zeroRow}, cv::Scalar(70, 70, 70),
             1);

    char title[160];
    // The padding is taken off again for the title: values from 0 to 50 are plotted over -5..55
    // but titled 0..50.
    std::snprintf(title, sizeof title, "%s %.0f..%.0f", lane.title.c_str(), low + pad, high - pad);
    cv::putText(chart, title, {box.x + 4, box.y + 14}, cv::FONT_HERSHEY_SIMPLEX, kFontScale,
                cv::Scalar(230, 230, 230), 1, cv::LINE_AA);
    int labelRow = box.y + 29;
    for (const ChartTrack& track : lane.tracks) {
        cv::putText(chart, track.label, {box.x + 10, labelRow}, cv::FONT_HERSHEY_SIMPLEX,
                    kFontScale, track.colour, 1, cv::LINE_AA);
        labelRow += 14;
        std::vector<cv::Point> line;
        const int n = static_cast<int>(track.values.size());
        for (int k = 0; k < n; ++k)
            line.push_back(
                {plot.x + chartColumn(k, n, plot.width), cvRound(rowOf(track.values[k]))});
        cv::polylines(chart, line, false, track.colour, 1, cv::LINE_AA);
    }
}

} // namespace

int chartColumn(int frame, int frames, int width)
{
    if (frames <= 1)
        return 0;
    // The last frame lands on width - 1: of 101 frames at width 201, frame 50 gives 50 * 200 / 100
    // = 100.
    return static_cast<int>(static_cast<long>(frame) * (width - 1) / (frames - 1));
}

void drawStripChart(cv::Mat& chart, const std::vector<ChartLane>& lanes)
{
    chart.setTo(cv::Scalar(25, 25, 25));
    if (lanes.empty())
        return;
    const int laneHeight = chart.rows / static_cast<int>(lanes.size());
    for (size_t i = 0; i < lanes.size(); ++i)
        drawLane(chart, lanes[i],
                 cv::Rect(0, static_cast<int>(i) * laneHeight, chart.cols, laneHeight));
}

void drawChartCursor(cv::Mat& chart, int frame, int frames)
{
    // Must equal the plot width in drawLane, or the cursor drifts away from the curves.
    const int plotWidth = chart.cols - kLabelWidth - 4;
    const int x = kLabelWidth + chartColumn(frame, frames, plotWidth);
    cv::line(chart, {x, 0}, {x, chart.rows - 1}, cv::Scalar(255, 255, 255), 1);
}
