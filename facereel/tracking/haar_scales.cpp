#include "haar_scales.h"

#include <algorithm>
#include <cstdint>

namespace {

// A window size from a float factor: int times float, rounded from the float.
cv::Size windowAt(cv::Size window, float factor)
{
    return cv::Size(cvRound(window.width * factor), cvRound(window.height * factor));
}

// (a - b)^2 in the classifier's int arithmetic, wrapping as its products do.
int32_t squaredDifference(int a, int b)
{
    const uint32_t d = uint32_t(a) - uint32_t(b);
    return int32_t(d * d);
}

// The factors in range; when there are none, the one whose window is nearest
// to minSize (the first of equals).
void chooseFactors(cv::Size window, cv::Size minSize, cv::Size maxSize,
                   const std::vector<float>& factors, std::vector<HaarScale>& scales)
{
    for (float f : factors) {
        const cv::Size w = windowAt(window, f);
        if (w.width > maxSize.width || w.height > maxSize.height)
            break;
        if (w.width < minSize.width || w.height < minSize.height)
            continue;
        scales.push_back(HaarScale {});
        scales.back().factor = f;
    }
    if (!scales.empty() || factors.empty())
        return;
    size_t nearest = 0;
    double nearestDistance = 0;
    for (size_t i = 0; i < factors.size(); ++i) {
        const cv::Size w = windowAt(window, factors[i]);
        // int sum of the two squares, then double: the classifier's order.
        const double d = double(int32_t(uint32_t(squaredDifference(minSize.width, w.width)) +
                                        uint32_t(squaredDifference(minSize.height, w.height))));
        if (i == 0 || nearestDistance > d) {
            nearest = i;
            nearestDistance = d;
        }
    }
    scales.push_back(HaarScale {});
    scales.back().factor = factors[nearest];
}

} // namespace

void haarScales(cv::Size window, cv::Size picture, double scaleFactor, cv::Size minSize,
                cv::Size maxSize, std::vector<float>& factors, std::vector<HaarScale>& scales)
{
    factors.clear();
    scales.clear();
    if (maxSize.width == 0 || maxSize.height == 0)
        maxSize = picture;
    if (picture.width < window.width || picture.height < window.height)
        return;
    // Every factor whose window fits the picture, rounded from the double.
    for (double f = 1;; f *= scaleFactor) {
        if (cvRound(window.width * f) > picture.width ||
            cvRound(window.height * f) > picture.height)
            break;
        factors.push_back(float(f));
    }
    chooseFactors(window, minSize, maxSize, factors, scales);

    for (HaarScale& s : scales) {
        s.image = cv::Size(cvRound(picture.width / s.factor), cvRound(picture.height / s.factor));
        s.step = s.factor >= 2 ? 1 : 2;
        s.found = windowAt(window, s.factor);
        // Window origins: the integral image (one larger) less the window.
        s.columns = std::max(s.image.width + 1 - window.width, 0);
        s.rows = std::max(s.image.height + 1 - window.height, 0);
    }
    // The classifier splits every scale's rows into as many stripes as its
    // first scale has 32-column groups, each a whole number of steps long
    // (rows / step / stripes, rounded up, at least one step); rows past the
    // last stripe are not scanned.
    const int stripes = cvCeil(scales.empty() ? 0.0 : scales[0].columns / 32.);
    for (HaarScale& s : scales) {
        if (stripes == 0) {
            s.rows = 0;
            continue;
        }
        const int stripe = std::max((s.rows / s.step + stripes - 1) / stripes, 1) * s.step;
        s.rows = std::min(s.rows, stripes * stripe);
    }
}
