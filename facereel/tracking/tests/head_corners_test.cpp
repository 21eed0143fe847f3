/*
 * Checks that the corner search limited to a head's surroundings returns exactly what the search
 * over the whole frame returns. Each case draws the head ellipse into a mask, passes the same
 * image and mask to both searches, and compares the two lists element by element, so order and
 * coordinates must both agree.
 */
#include "head_corners.h"
#include "tracking_oracles.h"

#include "drawn_face.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace {

TEST(FindHeadCorners, SameListAsTheWholeFrameDetection)
{
    const cv::Mat face = [] {
        cv::Mat colour = drawFace({360, 264}, {170, 140}, {70, 95}, 4), gray;
        cv::cvtColor(colour, gray, cv::COLOR_BGR2GRAY);
        return gray;
    }();
    const cv::Mat noise = texture({360, 264}, 9);
    const cv::Mat flat(264, 360, CV_8UC1, cv::Scalar(90));
    // Head sizes are half axes, as cv::ellipse takes them: 50 by 70 around (40, 30) runs off the
    // left and top edges.
    const struct {
        const cv::Mat* gray;
        HeadEllipse head;
        const char* what;
    } cases[] = {
        {&face, {{170, 140}, {70, 95}, 0}, "drawn face"},
        {&face, {{150, 120}, {60, 90}, 25}, "rotated head"},
        {&noise, {{40, 30}, {50, 70}, 10}, "head over the top-left corner"},
        {&noise, {{340, 250}, {45, 60}, 170}, "head over the bottom-right corner"},
        {&noise, {{180, 130}, {12, 11}, 0}, "small head, fewer candidates than 100"},
        {&flat, {{180, 130}, {60, 80}, 0}, "flat frame: no corner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat mask(c.gray->size(), CV_8UC1, cv::Scalar(0));
        cv::ellipse(mask, c.head.center, c.head.size, c.head.angle, 0, 360, cv::Scalar(255),
                    cv::FILLED, cv::LINE_AA);
        std::vector<cv::Point2f> local, whole;
        findHeadCorners(*c.gray, mask, c.head, local);
        findHeadCornersWholeFrame(*c.gray, mask, whole);
        // Stops the test on a length mismatch, since the loop below indexes local by the length of
        // whole.
        ASSERT_EQ(local.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i)
            EXPECT_EQ(local[i], whole[i]) << "corner " << i;
        // Two empty lists would also compare equal, so every case but the flat frame must yield
        // more than 10 corners.
        if (c.gray != &flat) {
            EXPECT_GT(whole.size(), 10u);
        }
    }
}

// A long head at every angle over a texture with corners everywhere: the
// box around the rotated ellipse holds every masked score, so no corner of
// the whole-frame detection is missing or moved.
TEST(FindHeadCorners, LongHeadAtEveryAngle)
{
    const cv::Mat noise = texture({360, 264}, 4);
    for (int angle = 0; angle < 360; angle += 15) {
        SCOPED_TRACE("angle " + std::to_string(angle));
        // The half axis of 110 stays inside the frame at every angle: upright it spans y 21 to 241
        // of 264, lying x 71 to 291 of 360.
        const HeadEllipse head {{181, 131}, {28, 110}, float(angle)};
        cv::Mat mask(noise.size(), CV_8UC1, cv::Scalar(0));
        cv::ellipse(mask, head.center, head.size, head.angle, 0, 360, cv::Scalar(255), cv::FILLED,
                    cv::LINE_AA);
        std::vector<cv::Point2f> local, whole;
        findHeadCorners(noise, mask, head, local);
        findHeadCornersWholeFrame(noise, mask, whole);
        ASSERT_EQ(local, whole);
    }
}

} // namespace
