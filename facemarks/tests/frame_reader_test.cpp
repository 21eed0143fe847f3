// The decoding thread hands out exactly the grey frames a plain capture and
// conversion give, in order, whatever its lead; and stops cleanly when the
// run ends early.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "frame_reader.h"
#include "scratch_dir.h"

namespace {

std::string noiseClip(const ScratchDir& dir, int frames)
{
    const std::string path = dir.file("noise.avi");
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                           cv::Size(160, 120));
    cv::RNG rng(7);
    cv::Mat frame(120, 160, CV_8UC3);
    for (int k = 0; k < frames; ++k) {
        rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
        writer.write(frame);
    }
    return path;
}

TEST(FrameReader, SameGreyFramesAsAPlainCaptureAtEveryLead)
{
    ScratchDir dir;
    const std::string clip = noiseClip(dir, 30);
    std::vector<cv::Mat> expected;
    {
        cv::VideoCapture plain(clip, cv::CAP_FFMPEG);
        cv::Mat colour, grey;
        while (plain.read(colour)) {
            cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
            expected.push_back(grey.clone());
        }
    }
    ASSERT_EQ(expected.size(), 30u);
    for (const int depth : {2, 4, framesAhead(160, 120)}) {
        cv::VideoCapture capture(clip, cv::CAP_FFMPEG);
        cv::Mat first;
        ASSERT_TRUE(capture.read(first));
        FrameReader reader(capture, first, depth);
        size_t k = 0;
        for (const cv::Mat* grey; (grey = reader.next()) != nullptr; ++k) {
            ASSERT_LT(k, expected.size()) << "lead " << depth;
            EXPECT_EQ(cv::norm(*grey, expected[k], cv::NORM_INF), 0.0)
                << "frame " << k << ", lead " << depth;
            EXPECT_FALSE(reader.lastHadErrors());
        }
        EXPECT_EQ(k, expected.size()) << "lead " << depth;
        EXPECT_EQ(reader.next(), nullptr);
    }
    EXPECT_EQ(framesAhead(160, 120), 64);
    EXPECT_EQ(framesAhead(1920, 1080), 16);
    EXPECT_EQ(framesAhead(8000, 8000), 4);
}

// A run that fails before its frame loop drops a reader that has filled its
// ring or is still decoding.
TEST(FrameReader, StopsCleanlyBeforeTheEnd)
{
    ScratchDir dir;
    const std::string clip = noiseClip(dir, 20);
    for (const int taken : {0, 1, 5}) {
        cv::VideoCapture capture(clip, cv::CAP_FFMPEG);
        cv::Mat first;
        ASSERT_TRUE(capture.read(first));
        FrameReader reader(capture, first, 4);
        for (int k = 0; k < taken; ++k)
            ASSERT_NE(reader.next(), nullptr);
    }
}

} // namespace
