// OPENCV_FOR_THREADS_NUM as the programs apply it to OpenCV's parallel loops.
#include "loader/opencv_threads.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <opencv2/core/utility.hpp>

TEST(OpenCvThreads, CountFromTheEnvironment)
{
    const int initial = cv::getNumThreads();
    const struct {
        const char* value; // nullptr: unset
        int threads;       // 0: OpenCV's own count left as it was
    } cases[] = {
        {"1", 1},  {"3", 3},  {nullptr, 0}, {"", 0},      {"0", 0},
        {"-2", 0}, {"2x", 0}, {"two", 0},   {"99999", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        cv::setNumThreads(initial);
        const int before = cv::getNumThreads();
        if (c.value)
            setenv("OPENCV_FOR_THREADS_NUM", c.value, 1);
        else
            unsetenv("OPENCV_FOR_THREADS_NUM");
        applyOpenCvThreadCount();
        EXPECT_EQ(cv::getNumThreads(), c.threads ? c.threads : before);
    }
    unsetenv("OPENCV_FOR_THREADS_NUM");
    cv::setNumThreads(initial);
}
