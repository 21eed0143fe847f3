/*
 * Checks that createImageIfMissing fills an empty cv::Mat, keeps an existing image even when
 * another size and type are asked for, and throws std::bad_alloc when memory runs out.
 */
#include "image_allocation.h"

#include <gtest/gtest.h>
#include <new>

namespace {

TEST(CreateImageIfMissing, CreatesOnceAndKeepsAnExistingImage)
{
    cv::Mat slot;
    createImageIfMissing(slot, {64, 48}, CV_32FC1);
    ASSERT_EQ(slot.size(), cv::Size(64, 48));
    EXPECT_EQ(slot.type(), CV_32FC1);
    const uchar* data = slot.data;
    createImageIfMissing(slot, {10, 10}, CV_8UC3);
    EXPECT_EQ(slot.data, data);
    EXPECT_EQ(slot.size(), cv::Size(64, 48));
}

// The driver turns this into the out-of-memory message and status -1.
TEST(CreateImageIfMissing, UnobtainableMemoryThrowsBadAlloc)
{
    cv::Mat slot;
    // 2^30 x 2^30 floats of 4 bytes need 2^62 bytes.
    EXPECT_THROW(createImageIfMissing(slot, {1 << 30, 1 << 30}, CV_32FC1), std::bad_alloc);
    EXPECT_TRUE(slot.empty());
}

} // namespace
