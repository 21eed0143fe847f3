#pragma once
// The spatial derivatives the pyramidal flow reads, computed over a part of
// an image only.
#include <opencv2/core.hpp>

// Writes into `derivatives` (CV_16SC2, the image's size: x then y
// derivative of each pixel) the 3 x 3 Scharr derivatives of the grey image
// for the pixels of `region` alone, the other pixels left as they are. The
// values are those the flow computes for the whole image (vertical [3 10 3]
// smoothing and a central difference, and the transposed pair; rows and
// columns past the image edge mirrored around it, without repeating the
// edge), so a region that covers every pixel the flow reads gives it the
// same derivatives there.
void scharrDerivatives(const cv::Mat& gray, const cv::Rect& region, cv::Mat& derivatives);
