#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core.hpp>

#include "steady_region.h"

namespace {

// A face in a 200 x 200 frame, drawn upright about (100, 100) and then turned
// by `degrees`: eye centres at y = 80, upper eyelids at 76, brows from 64 to
// 68, the nose bottom at 110. Only the points the region reads are placed.
struct Face {
    double degrees;
    cv::Point2d turned(cv::Point2d p) const
    {
        const double r = degrees * CV_PI / 180, c = std::cos(r), s = std::sin(r);
        const cv::Point2d d = p - cv::Point2d(100, 100);
        return cv::Point2d(100 + c * d.x - s * d.y, 100 + s * d.x + c * d.y);
    }
    LandmarkSet landmarks() const
    {
        LandmarkSet set;
        auto put = [&](int j, double x, double y) {
            const cv::Point2d p = turned({x, y});
            set.point[j] = {p.x / 200, p.y / 200};
        };
        put(47, 80, 80);
        put(57, 120, 80);
        put(36, 100, 110);
        for (int j : {41, 42, 44, 50, 51, 52})
            put(j, 80 + (j % 5) * 10, 76);
        for (int j = 58; j <= 71; ++j)
            put(j, 70 + (j - 58) * 4, j % 2 ? 64 : 68);
        return set;
    }
};

TEST(SteadyRegion, LeavesOutWhatSpeechMovesAlongTheFacesOwnAxes)
{
    const struct {
        cv::Point2d at; // on the upright face
        bool steady;
        const char* what;
    } places[] = {
        {{100, 40}, true, "forehead"},
        {{100, 57}, true, "forehead, just over the margin above the brows"},
        {{100, 59}, false, "within the margin above the brows"},
        {{90, 66}, false, "brow"},
        {{100, 74}, false, "between brows and eyelids"},
        {{80, 80}, true, "eye centre"},
        {{60, 80}, true, "beside the eye"},
        {{100, 100}, true, "nose"},
        {{140, 105}, true, "cheek beside the nose"},
        {{100, 112}, false, "upper lip"},
        {{100, 150}, false, "chin"},
        {{135, 130}, false, "cheek beside the mouth"},
    };
    for (double degrees : {0.0, 25.0, -40.0}) {
        const Face face {degrees};
        cv::Mat region;
        drawSteadyRegion(face.landmarks(), {200, 200}, region);
        ASSERT_EQ(region.type(), CV_8UC1);
        ASSERT_EQ(region.size(), cv::Size(200, 200));
        for (const auto& p : places) {
            const cv::Point2d q = face.turned(p.at);
            EXPECT_EQ(region.at<uchar>(cvRound(q.y), cvRound(q.x)), p.steady ? 255 : 0)
                << p.what << " at " << degrees << " degrees";
        }
    }
}

TEST(SteadyRegion, LandmarksOnOneSpotGiveAnUprightCut)
{
    // All points at the origin (a set of zeros): no eye line to follow; the
    // picture's axes are taken and nothing is read outside the frame.
    cv::Mat region;
    drawSteadyRegion(LandmarkSet {}, {16, 8}, region);
    ASSERT_EQ(region.size(), cv::Size(16, 8));
    // Brows, eyelids and nose bottom at depth 0: rows from 0 on are the
    // brow band or below the nose.
    EXPECT_EQ(region.at<uchar>(0, 0), 255); // depth 0 is both eyelid and nose bottom
    EXPECT_EQ(cv::countNonZero(region.rowRange(1, 8)), 0);
}

} // namespace
