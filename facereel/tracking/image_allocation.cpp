#include "image_allocation.h"

#include <new>

void createImageIfMissing(cv::Mat& slot, cv::Size size, int type)
{
    if (!slot.empty())
        return;
    // Memory that cannot be had ends the run: the driver reports it with the
    // out-of-memory message and its exit status.
    try {
        slot.create(size, type);
    } catch (const cv::Exception&) {
        throw std::bad_alloc();
    }
}
