#pragma once

#include <opencv2/core.hpp>

// Creates an image of the given size and type in slot unless slot already holds
// one. Memory that cannot be had throws std::bad_alloc.
void createImageIfMissing(cv::Mat& slot, cv::Size size, int type);
