#include "image_allocation.h"

#include <gtest/gtest.h>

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

TEST(CreateImageIfMissingDeathTest, UnobtainableMemoryEndsWithStatusMinusOne)
{
    cv::Mat slot;
    EXPECT_EXIT(createImageIfMissing(slot, {1 << 30, 1 << 30}, CV_32FC1),
                testing::ExitedWithCode(255),
                "^Error: Couldn't allocate image\\. Out of memory\\?\n$");
}

} // namespace
