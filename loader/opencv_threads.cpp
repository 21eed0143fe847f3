/*
 * Sets OpenCV's thread count from the environment, or leaves it untouched.
 */
#include "opencv_threads.h"

#include <cstdlib>

#include <opencv2/core/utility.hpp>

void applyOpenCvThreadCount()
{
    const char* text = std::getenv("OPENCV_FOR_THREADS_NUM");
    if (!text || !*text)
        return;
    char* end = nullptr;
    const long count = std::strtol(text, &end, 10);
    // An overflowing number saturates at LONG_MAX and is refused here.
    if (*end || count < 1 || count > 1024)
        return;
    cv::setNumThreads(static_cast<int>(count));
}
