#pragma once

#include <opencv2/core.hpp>

// Creates an image of the given size and type in slot unless slot already holds
// one. When the memory cannot be had, prints
// "Error: Couldn't allocate image. Out of memory?" on standard error and ends
// the program with status -1.
void createImageIfMissing(cv::Mat& slot, cv::Size size, int type);
