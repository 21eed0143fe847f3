#include "corner_flow.h"
#include "tracking_oracles.h"
#include "head_corners.h"

#include "drawn_face.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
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
