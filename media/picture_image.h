#pragma once
// A decoded picture (video_reader.h) as an OpenCV image, turned as OpenCV's
// FFmpeg capture turns its frames; shared by the programs that read video
// through VideoReader and must see what the capture shows.
#include <opencv2/core.hpp>

#include "video_reader.h"

// An image header over the picture's own bytes (no copy): valid while the
// picture is.
cv::Mat pictureImage(const BgrPicture& picture);

// `image` turned clockwise by `rotation` (VideoReader::rotation()) into
// `turned`, as the capture turns a frame: by right angles only, any other
// angle left as it is. `turned` may be `image` itself.
void turnAsCaptured(const cv::Mat& image, int rotation, cv::Mat& turned);
