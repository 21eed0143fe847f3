#pragma once
// The candidates of OpenCV's CascadeClassifier::detectMultiScale (4.6) for a
// stump cascade of Haar features (haar_cascade.h) with no neighbour count,
// exactly: the same scales (haar_scales.h), the same grey picture (OpenCV's
// BGR to grey conversion) and scaled pictures (OpenCV's resize, exact
// bilinear), the same integral images (haar_integral.h), the same windows and
// the same arithmetic in each (haar_windows.h), and the same rectangles,
// rounded from the window's position times the float factor and cut to the
// picture. Only the order of the candidates may differ (the classifier's
// threads put them in the order they finish). The classifier's flags change
// nothing for a cascade of the current format (OpenCV 4.6 reads them from no
// path), so there are none here.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "haar_cascade.h"
#include "haar_scales.h"
#include "haar_windows.h"

// A scan's working arrays, grown to the largest picture scanned and kept. A
// scan serves one thread at a time; a copy has arrays of its own.
struct HaarScan {
    std::vector<uint8_t> grey;   // a colour picture in grey
    std::vector<uint8_t> scaled; // one scaled picture
    std::vector<uint32_t> sums;  // one scaled picture's integral images
    std::vector<uint32_t> squares;
    std::vector<float> factors;     // every factor that fits the picture
    std::vector<HaarScale> scales;  // the ones scanned
    HaarWindowCascade plain, split; // the cascade for windows 1 and 2 apart
    HaarRowWork row;
};

// The candidates of detectMultiScale(image, found, scaleFactor, 0, flags,
// minSize, maxSize), in no particular order, into `found` (cleared first).
// image: 8-bit, 1, 3 (BGR) or 4 (BGRA) channels; scaleFactor above 1;
// minSize and maxSize as the classifier takes them (0 x 0: no maximum).
// Throws std::invalid_argument otherwise, or for an empty cascade.
void scanHaarWindows(const HaarCascade& cascade, HaarScan& scan, const cv::Mat& image,
                     double scaleFactor, cv::Size minSize, cv::Size maxSize,
                     std::vector<cv::Rect>& found);
