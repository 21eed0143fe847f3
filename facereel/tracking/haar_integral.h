#pragma once
// The integral image and squared integral image of an 8-bit grey picture,
// as OpenCV's integral(..., CV_32S, CV_32S) gives them to its cascade
// classifier: value (x, y), x = 0 .. width, y = 0 .. height, is the sum of the
// pixels above and left of it, modulo 2^32 (the classifier's int32 sums wrap
// on large pictures; unsigned arithmetic here wraps the same way, and every
// window sum taken from them is the same). Laid out as the window rows read
// them (haar_windows.h).
#include <cstdint>

#include <opencv2/core.hpp>

#include "haar_windows.h"

// `sums` and `squares` hold (height + 1) rows of layout.stride values; the
// layout must fit width + 1 columns. Values outside the image's columns are
// left as they are.
void haarIntegral(const cv::Mat& picture, const HaarLayout& layout, uint32_t* sums,
                  uint32_t* squares);
