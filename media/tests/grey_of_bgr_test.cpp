// The grey conversion against cv::cvtColor(..., COLOR_BGR2GRAY) itself,
// byte for byte, in every variant the processor has.
#include "grey_of_bgr.h"
#include "forced_instruction_set.h"

#include <gtest/gtest.h>

#include <string>

#include <opencv2/imgproc.hpp>

namespace {

class GreyOfBgrSets : public ForcedInstructionSet<forceGreyInstructionSet> {};

void expectAsOpenCV(const cv::Mat& bgr, const std::string& what)
{
    cv::Mat expected, got;
    cv::cvtColor(bgr, expected, cv::COLOR_BGR2GRAY);
    greyOfBgr(bgr, got);
    ASSERT_EQ(got.size(), expected.size()) << what;
    ASSERT_EQ(got.type(), CV_8UC1) << what;
    EXPECT_EQ(cv::norm(expected, got, cv::NORM_INF), 0) << what;
}

} // namespace

// All 2^24 colours, in rows of 4096 pixels.
TEST_P(GreyOfBgrSets, EveryColourAsOpenCV)
{
    cv::Mat bgr(4096, 4096, CV_8UC3);
    for (int i = 0; i < 1 << 24; ++i) {
        uchar* p = bgr.ptr<uchar>(0) + 3 * size_t(i);
        p[0] = uchar(i), p[1] = uchar(i >> 8), p[2] = uchar(i >> 16);
    }
    expectAsOpenCV(bgr, "every colour");
}

// Widths whose rows end inside a group of eight (and before the last
// group's extra bytes), one-pixel pictures, a part of a larger picture
// whose rows lie further apart than its width.
TEST_P(GreyOfBgrSets, EverySizeAndPartsAsOpenCV)
{
    for (int width = 1; width <= 40; ++width) {
        for (int height : {1, 3}) {
            cv::Mat bgr(height, width, CV_8UC3);
            cv::randu(bgr, 0, 256);
            expectAsOpenCV(bgr, std::to_string(width) + "x" + std::to_string(height));
        }
    }
    cv::Mat frame(240, 321, CV_8UC3);
    cv::randu(frame, 0, 256);
    expectAsOpenCV(frame, "321x240");
    expectAsOpenCV(frame(cv::Rect(5, 7, 203, 100)), "a part");
    expectAsOpenCV(frame(cv::Rect(frame.cols - 9, 0, 9, frame.rows)), "the right edge");
}

INSTANTIATE_TEST_SUITE_P(Every, GreyOfBgrSets,
                         ::testing::Values(InstructionSet::sse2, InstructionSet::avx2),
                         instructionSetTestName);

// Other types go to OpenCV, which converts or refuses them as it does; the
// output is never written over the picture it reads.
TEST(GreyOfBgr, OtherTypesAsOpenCV)
{
    cv::Mat grey;
    const cv::Mat four(10, 12, CV_8UC4, cv::Scalar(10, 200, 90, 255));
    greyOfBgr(four, grey);
    cv::Mat expected;
    cv::cvtColor(four, expected, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::norm(expected, grey, cv::NORM_INF), 0);
    EXPECT_THROW(greyOfBgr(cv::Mat(), grey), cv::Exception);
    EXPECT_THROW(greyOfBgr(cv::Mat(4, 4, CV_8UC2), grey), cv::Exception);

    cv::Mat bgr(20, 30, CV_8UC3);
    cv::randu(bgr, 0, 256);
    const cv::Mat original = bgr.clone();
    cv::Mat alias = bgr;
    greyOfBgr(bgr, alias);
    EXPECT_EQ(cv::norm(original, bgr, cv::NORM_INF), 0);
    cv::cvtColor(original, expected, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::norm(expected, alias, cv::NORM_INF), 0);
}
