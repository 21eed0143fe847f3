#include "image_allocation.h"

#include <cstdio>
#include <cstdlib>
#include <new>

void createImageIfMissing(cv::Mat& slot, cv::Size size, int type)
{
    if (!slot.empty())
        return;
    try {
        slot.create(size, type);
    } catch (const cv::Exception&) {
        std::fputs("Error: Couldn't allocate image. Out of memory?\n", stderr);
        std::exit(-1);
    } catch (const std::bad_alloc&) {
        std::fputs("Error: Couldn't allocate image. Out of memory?\n", stderr);
        std::exit(-1);
    }
}
