#include "skin_segmentation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace {

const cv::Scalar kColour(120, 150, 205);

// Channels 1 and 2 of the red-first conversion of a blue-first pixel: what
// the skin test compares with the model.
cv::Vec3b testedChroma(const cv::Scalar& bgr)
{
    cv::Mat one(1, 1, CV_8UC3, bgr), out;
    cv::cvtColor(one, out, cv::COLOR_RGB2YCrCb);
    return out.at<cv::Vec3b>(0, 0);
}

// The pixels that must be skin when every tested pixel passes: mask value
// exactly 255 and inside the window's bounding box (right/bottom excluded).
cv::Mat expectedSkin(cv::Size frame, const HeadEllipse& window)
{
    cv::Mat drawn(frame, CV_8UC1, cv::Scalar(0));
    cv::ellipse(drawn, window.center, window.size, window.angle, 0, 360, cv::Scalar(255),
                cv::FILLED, cv::LINE_AA);
    cv::Mat full = drawn == 255, box(frame, CV_8UC1, cv::Scalar(0));
    const cv::Rect bounds(window.center.x - window.size.width, window.center.y - window.size.height,
                          2 * window.size.width, 2 * window.size.height);
    box(bounds & cv::Rect(cv::Point(0, 0), frame)).setTo(255);
    return full & box;
}

struct Frame {
    cv::Mat work, chroma, window, skin;
    explicit Frame(cv::Size size, const cv::Scalar& colour)
        : work(size, CV_8UC3, colour)
        , window(size, CV_8UC1, cv::Scalar(77))
        , skin(size, CV_8UC1, cv::Scalar(77))
    {
    }
};

struct ScoreCase {
    double offset1, var1, offset2, var2;
    bool skin;
    const char* what;
};

TEST(SegmentSkin, ScoreThresholdAndDegenerateModels)
{
    // s = -0.5 (d1^2 / var1 + d2^2 / var2) with d = chroma - mean, values
    // chosen so that s is exact.
    const double big = 1e9;
    const std::vector<ScoreCase> cases = {
        {2, 1, 1, 1, false, "s exactly -2.5 is not skin"},
        {2, 1, 1, 1.25, true, "s = -2.4 is skin"},
        {0, 1, 0, 1, true, "s = 0 at the mean"},
        {0, 0, 0, 1, false, "zero variance, zero difference: NaN fails"},
        {1, 0, 0, 1, false, "zero variance, non-zero difference: -inf fails"},
    };
    const cv::Vec3b c = testedChroma(kColour);
    const HeadEllipse window {{60, 50}, {30, 20}, 0};
    for (const ScoreCase& k : cases) {
        SCOPED_TRACE(k.what);
        Frame f({120, 100}, kColour);
        SkinModel model;
        model.mean[0] = c[1] - k.offset1;
        model.mean[1] = c[2] - k.offset2;
        model.covariance[0] = k.var1;
        model.covariance[3] = k.var2;
        model.covariance[1] = model.covariance[2] = big; // never enters the test
        segmentSkin(f.work, model, window, f.chroma, f.window, f.skin);
        const cv::Mat expected =
            k.skin ? expectedSkin(f.work.size(), window) : cv::Mat::zeros(f.work.size(), CV_8UC1);
        EXPECT_EQ(cv::countNonZero(f.skin != expected), 0);
        if (k.skin) {
            EXPECT_GT(cv::countNonZero(f.skin), 1000);
        }
    }
    // A model left at zero (no face found) marks nothing.
    Frame f({120, 100}, kColour);
    segmentSkin(f.work, SkinModel {}, window, f.chroma, f.window, f.skin);
    EXPECT_EQ(cv::countNonZero(f.skin), 0);
}

TEST(SegmentSkin, OnlyFullMaskPixelsOfTheWindowAreTested)
{
    const cv::Vec3b c = testedChroma(kColour);
    SkinModel model;
    model.mean[0] = c[1];
    model.mean[1] = c[2];
    model.covariance[0] = model.covariance[3] = 4;
    const struct {
        HeadEllipse window;
        const char* what;
    } cases[] = {
        {{{60, 50}, {30, 20}, 0}, "inside the frame"},
        {{{70, 45}, {35, 18}, 35}, "rotated window"},
        {{{8, 6}, {40, 30}, 0}, "window over the top-left border"},
        {{{115, 95}, {40, 30}, 20}, "window over the bottom-right border"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Frame f({120, 100}, kColour);
        segmentSkin(f.work, model, k.window, f.chroma, f.window, f.skin);
        // The window mask is the drawn anti-aliased ellipse, rim values included.
        const cv::Mat rim = (f.window > 0) & (f.window < 255);
        ASSERT_GT(cv::countNonZero(rim), 0);
        EXPECT_EQ(cv::countNonZero(f.skin & rim), 0) << "rim pixel below 255 marked";
        const cv::Mat expected = expectedSkin(f.work.size(), k.window);
        EXPECT_EQ(cv::countNonZero(f.skin != expected), 0);
    }
}

TEST(SegmentSkin, ChromaComesFromRedFirstConversion)
{
    // A model built from the blue-first conversion of the same colour does
    // not match: the tested channels come from reading blue as red.
    const cv::Scalar colour(160, 40, 200);
    cv::Mat one(1, 1, CV_8UC3, colour), bgrFirst;
    cv::cvtColor(one, bgrFirst, cv::COLOR_BGR2YCrCb);
    const cv::Vec3b wrong = bgrFirst.at<cv::Vec3b>(0, 0), right = testedChroma(colour);
    ASSERT_GT(std::abs(int(wrong[2]) - int(right[1])), 5);
    ASSERT_GT(std::abs(int(wrong[1]) - int(right[2])), 5);
    const HeadEllipse window {{60, 50}, {30, 20}, 0};
    for (const bool redFirst : {true, false}) {
        Frame f({120, 100}, colour);
        SkinModel model;
        model.mean[0] = redFirst ? right[1] : wrong[2]; // index 0: blue difference
        model.mean[1] = redFirst ? right[2] : wrong[1];
        model.covariance[0] = model.covariance[3] = 4;
        segmentSkin(f.work, model, window, f.chroma, f.window, f.skin);
        EXPECT_EQ(cv::countNonZero(f.skin) > 0, redFirst);
    }
}

} // namespace

namespace {

// The table's decisions against the score computed pixel by pixel, on a frame
// of every colour and for plain and degenerate models.
TEST(SegmentSkin, TableDecidesAsTheScoreOfEachPixel)
{
    cv::Mat work(120, 160, CV_8UC3);
    cv::randu(work, 0, 256);
    cv::Mat chroma;
    cv::cvtColor(work, chroma, cv::COLOR_RGB2YCrCb);
    const HeadEllipse window {{80, 60}, {70, 55}, 20};
    const double models[][4] = {// mean Cb, mean Cr, var Cb, var Cr
                                {120.3, 150.7, 40.5, 25.25},
                                {128, 128, 0, 30},
                                {100, 170, 1e-9, 1e9},
                                {0, 0, 0, 0}};
    for (const auto& m : models) {
        SkinModel model;
        model.mean[0] = m[0];
        model.mean[1] = m[1];
        model.covariance[0] = m[2];
        model.covariance[3] = m[3];
        SkinTable table;
        buildSkinTable(model, table);
        cv::Mat scratch, windowMask(work.size(), CV_8UC1), skin(work.size(), CV_8UC1);
        segmentSkin(work, table, window, scratch, windowMask, skin);
        // Pixels of the window's box are tested (right and bottom edges out).
        const cv::Rect box = windowBox(window) & cv::Rect(0, 0, work.cols, work.rows);
        int tested = 0;
        for (int y = 0; y < work.rows; ++y)
            for (int x = 0; x < work.cols; ++x) {
                if (windowMask.at<uchar>(y, x) != 255 || !box.contains({x, y})) {
                    ASSERT_EQ(skin.at<uchar>(y, x), 0);
                    continue;
                }
                const cv::Vec3b c = chroma.at<cv::Vec3b>(y, x);
                const double d1 = c[1] - model.mean[0], d2 = c[2] - model.mean[1];
                const double s =
                    -0.5 * (d1 * d1 / model.covariance[0] + d2 * d2 / model.covariance[3]);
                ASSERT_EQ(skin.at<uchar>(y, x), s > -2.5 ? 255 : 0)
                    << "model " << m[0] << " " << m[1] << " " << m[2] << " " << m[3] << " at " << x
                    << "," << y;
                ++tested;
            }
        EXPECT_GT(tested, 10000);
    }
}

} // namespace
