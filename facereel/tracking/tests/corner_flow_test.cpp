#include "corner_flow.h"
#include "head_corners.h"
#include "scharr_derivatives.h"
#include "tracking_oracles.h"

#include "drawn_face.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <cstring>
#include <vector>

namespace {

cv::Mat grey(const cv::Mat& colour)
{
    cv::Mat g;
    cv::cvtColor(colour, g, cv::COLOR_BGR2GRAY);
    return g;
}

std::vector<cv::Point2f> cornersIn(const cv::Mat& gray, const HeadEllipse& head)
{
    cv::Mat mask(gray.size(), CV_8UC1, cv::Scalar(0));
    cv::ellipse(mask, head.center, head.size, head.angle, 0, 360, cv::Scalar(255), cv::FILLED,
                cv::LINE_AA);
    std::vector<cv::Point2f> corners;
    findHeadCorners(gray, mask, head, corners);
    return corners;
}

// The derivatives of a part of an image are those the flow's own pyramid
// holds there, on images down to one pixel, for parts at every edge; the
// rest of the output stays untouched.
TEST(ScharrDerivatives, PartsEqualTheFlowsOwnDerivatives)
{
    cv::RNG random(3);
    const cv::Size sizes[] = {{1, 1}, {1, 5}, {6, 1}, {2, 2}, {3, 7}, {37, 23}, {64, 48}};
    for (const cv::Size size : sizes) {
        cv::Mat gray(size, CV_8UC1);
        random.fill(gray, cv::RNG::UNIFORM, 0, 256);
        std::vector<cv::Mat> own;
        cv::buildOpticalFlowPyramid(gray, own, cv::Size(13, 13), 0, true);
        ASSERT_EQ(own.size(), 2u);
        const cv::Rect regions[] = {{0, 0, size.width, size.height},
                                    {-5, -5, 3, 4},
                                    {size.width / 2, size.height / 2, size.width, size.height},
                                    {size.width - 1, 0, 9, 2},
                                    {1, size.height - 1, 1, 1},
                                    {0, 0, 0, 0}};
        for (const cv::Rect& region : regions) {
            SCOPED_TRACE(::testing::PrintToString(size) + " region " +
                         ::testing::PrintToString(region));
            cv::Mat mine(size, CV_16SC2, cv::Scalar::all(-7));
            scharrDerivatives(gray, region, mine);
            const cv::Rect inside = region & cv::Rect(cv::Point(0, 0), size);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x) {
                    const cv::Vec2s got = mine.at<cv::Vec2s>(y, x);
                    const cv::Vec2s want =
                        inside.contains({x, y}) ? own[1].at<cv::Vec2s>(y, x) : cv::Vec2s(-7, -7);
                    ASSERT_EQ(got, want) << "pixel " << x << ", " << y;
                }
        }
    }
}

// Corners anywhere, at the image edges and past them, near and far apart:
// the flow with derivatives only where it reads them is the plain flow.
TEST(TrackCorners, CornersAtTheEdgesAndScatteredGiveTheFlowOfAFreshComputation)
{
    const cv::Size size(160, 120);
    const cv::Mat prev = grey(drawFace(size, {80, 60}, {40, 50}, 1));
    cv::Mat curr;
    const cv::Mat shear = (cv::Mat_<double>(2, 3) << 1, 0.02, 1.5, -0.01, 1, -2);
    cv::warpAffine(prev, curr, shear, size, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    const std::vector<std::vector<cv::Point2f>> cornerSets = {
        {{0, 0}, {159, 119}, {159, 0}, {0, 119}},
        {{-3, 5}, {162.5f, 60}, {80, -20}, {80, 140}, {-40, -40}},
        {{6.5f, 6.5f}, {153.2f, 113.9f}},
        {{80, 60}},
        {{12, 60}, {150, 61}, {79.99f, 7}, {81, 115.01f}},
    };
    for (size_t i = 0; i < cornerSets.size(); ++i) {
        SCOPED_TRACE("corner set " + std::to_string(i));
        FlowPyramids pyramids;
        std::vector<cv::Point2f> kept, fresh;
        trackCorners(prev, curr, cornerSets[i], kept, pyramids);
        trackCornersAfresh(prev, curr, cornerSets[i], fresh);
        ASSERT_EQ(kept.size(), fresh.size());
        for (size_t c = 0; c < fresh.size(); ++c) {
            // NaN positions (corners the flow gives up on) compare by bits.
            EXPECT_EQ(std::memcmp(&kept[c], &fresh[c], sizeof(cv::Point2f)), 0)
                << "corner " << c << ": " << kept[c] << " against " << fresh[c];
        }
    }
}

// Kept pyramids, and the current image's pyramid made beforehand by the
// caller (as the frame source's thread does), give the flow of plain calls.
TEST(TrackCorners, KeptAndGivenPyramidsGiveTheFlowOfAFreshComputation)
{
    // A head moving over four frames, then a jump back to an unrelated frame.
    const cv::Size size(320, 240);
    std::vector<cv::Mat> frames;
    for (int k = 0; k < 4; ++k)
        frames.push_back(grey(drawFace(size, {150 + 3 * k, 120 - 2 * k}, {60, 80}, 1 + k)));
    const cv::Mat other = texture(size, 5);
    const std::vector<std::pair<const cv::Mat*, const cv::Mat*>> steps = {
        {&frames[0], &frames[1]}, {&frames[1], &frames[2]}, {&frames[2], &frames[3]},
        {&other, &frames[0]},     // previous frame is not the last current one
        {&frames[0], &frames[0]}, // still
    };
    for (const bool given : {false, true}) {
        FlowPyramids kept;
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(std::string(given ? "given" : "built") + " pyramids, step " +
                         std::to_string(i));
            const cv::Mat& prev = *steps[i].first;
            const cv::Mat& curr = *steps[i].second;
            const std::vector<cv::Point2f> from = cornersIn(prev, {{150, 120}, {70, 90}, 0});
            ASSERT_GT(from.size(), 20u);
            const uchar* lastCurrent = kept.next.empty() ? nullptr : kept.next[0].data;
            std::vector<cv::Point2f> reused, fresh;
            kept.current.clear();
            if (given)
                buildFlowPyramid(curr, kept.current);
            trackCorners(prev, curr, from, reused, kept);
            if (given) {
                EXPECT_EQ(kept.next[0].data, kept.current[0].data) << "the given pyramid is used";
            }
            trackCornersAfresh(prev, curr, from, fresh);
            if (i == 1 || i == 2) {
                EXPECT_EQ(kept.prev[0].data, lastCurrent)
                    << "the last current pyramid serves as previous";
            }
            ASSERT_EQ(reused.size(), fresh.size());
            for (size_t c = 0; c < fresh.size(); ++c)
                EXPECT_EQ(reused[c], fresh[c]) << "corner " << c;
        }
    }
}

} // namespace
