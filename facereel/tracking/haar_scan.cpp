#include "haar_scan.h"

#include <algorithm>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "haar_integral.h"
#include "vector_lanes.h"

namespace {

// The layout of the integral images of pictures up to `width` wide: split
// columns for windows two apart, plain ones otherwise.
HaarLayout layoutFor(int width, int step)
{
    HaarLayout layout;
    if (step == 1) {
        layout.stride = int(roundUpTo(width + 1, 16));
        return layout;
    }
    layout.oddStart = int(roundUpTo(width / 2 + 1, 16));
    layout.stride = layout.oddStart + int(roundUpTo((width + 1) / 2, 16));
    return layout;
}

// The integral images' room for every scale of the scan, and the cascade laid
// out for each layout the scales use. The scales shrink, so the first of each
// step is the widest.
void prepare(const HaarCascade& cascade, HaarScan& scan, HaarLayout layouts[2])
{
    size_t values = 0, pixels = 0;
    bool laidOut[2] = {false, false};
    for (const HaarScale& s : scan.scales) {
        const int i = s.step - 1;
        if (!laidOut[i]) {
            layouts[i] = layoutFor(s.image.width, s.step);
            layOutHaarCascade(cascade, layouts[i], i == 0 ? scan.plain : scan.split);
            laidOut[i] = true;
        }
        // A row past the last, and the lanes past a row's end, are read.
        values = std::max(values, size_t(s.image.height + 2) * size_t(layouts[i].stride) +
                                      2 * kHaarRowOverrun);
        pixels = std::max(pixels, size_t(s.image.area()));
        reserveHaarRow(scan.row, s.columns);
    }
    if (scan.sums.size() < values) {
        scan.sums.resize(values);
        scan.squares.resize(values);
    }
    if (scan.scaled.size() < pixels)
        scan.scaled.resize(pixels);
}

// The rectangles of the accepted windows of row y, cut to the picture.
void addCandidates(const HaarScale& s, int y, int accepted, const HaarRowWork& row,
                   cv::Size picture, std::vector<cv::Rect>& found)
{
    const cv::Rect whole(0, 0, picture.width, picture.height);
    for (int i = 0; i < accepted; ++i) {
        const int x = row.accepted[size_t(i)] * s.step;
        const cv::Rect r = whole & cv::Rect(cvRound(x * s.factor), cvRound(y * s.factor),
                                            s.found.width, s.found.height);
        if (!r.empty())
            found.push_back(r);
    }
}

} // namespace

void scanHaarWindows(const HaarCascade& cascade, HaarScan& scan, const cv::Mat& image,
                     double scaleFactor, cv::Size minSize, cv::Size maxSize,
                     std::vector<cv::Rect>& found)
{
    if (cascade.stages.empty())
        throw std::invalid_argument("scanHaarWindows: empty cascade");
    if (image.depth() != CV_8U ||
        (image.channels() != 1 && image.channels() != 3 && image.channels() != 4))
        throw std::invalid_argument("scanHaarWindows: the picture must be 8-bit grey, BGR or BGRA");
    if (!(scaleFactor > 1))
        throw std::invalid_argument("scanHaarWindows: the scale factor must be above 1");
    found.clear();
    haarScales(cascade.window, image.size(), scaleFactor, minSize, maxSize, scan.factors,
               scan.scales);
    if (scan.scales.empty())
        return;

    cv::Mat grey = image;
    if (image.channels() > 1) {
        if (scan.grey.size() < image.total())
            scan.grey.resize(image.total());
        grey = cv::Mat(image.size(), CV_8UC1, scan.grey.data());
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    }
    HaarLayout layouts[2];
    prepare(cascade, scan, layouts);
    for (const HaarScale& s : scan.scales) {
        const HaarLayout& layout = layouts[s.step - 1];
        const HaarWindowCascade& laidOut = s.step == 1 ? scan.plain : scan.split;
        // The classifier's own call: the size given, so the factors only
        // document it.
        cv::Mat scaled(s.image, CV_8UC1, scan.scaled.data());
        cv::resize(grey, scaled, s.image, 1. / s.factor, 1. / s.factor, cv::INTER_LINEAR_EXACT);
        haarIntegral(scaled, layout, scan.sums.data(), scan.squares.data());
        const int windows = (s.columns + s.step - 1) / s.step;
        for (int y = 0; y < s.rows; y += s.step) {
            const size_t first = size_t(y) * size_t(layout.stride);
            const int accepted = classifyHaarRow(laidOut, scan.sums.data() + first,
                                                 scan.squares.data() + first, windows, scan.row);
            addCandidates(s, y, accepted, scan.row, image.size(), found);
        }
    }
}
