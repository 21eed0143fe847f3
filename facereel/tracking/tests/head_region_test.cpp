/*
 * Checks the step that turns a skin mask into a head ellipse, using blobs drawn in memory. The
 * ellipses that initHeadEllipses derives from a face box are compared with worked values. What
 * findHeadRegion returns is compared with the blob that was drawn, with a search of the whole
 * mask, or between its First and Largest rules. The last tests run trackHeadRegion through
 * RegionStep, which holds the frames and records of a step and keeps its console text and gesture
 * line. Ellipse sizes are half axes and angles are degrees, as cv::ellipse takes them.
 */
#include "head_region.h"
#include "tracking_oracles.h"

#include "drawn_face.h"
#include "step_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace {

// The case tables rely on this size: the box {150, 100, 170, 140}, for example, ends exactly at
// the corner (320, 240).
const cv::Size kFrame(320, 240);

cv::Mat blank()
{
    return cv::Mat(kFrame, CV_8UC1, cv::Scalar(0));
}

// LINE_8 leaves just 0 and 255 in the mask, so no half-bright rim pixel can fall on either side of
// the skin threshold.
void fillEllipse(cv::Mat& m, cv::Point c, cv::Size half, double angle)
{
    cv::ellipse(m, c, half, angle, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_8);
}

// Intersection over union of the non-zero pixels: 1 for equal shapes, 0 for disjoint ones. At
// least one mask must hold a pixel, or this divides zero by zero.
double overlap(const cv::Mat& a, const cv::Mat& b)
{
    return double(cv::countNonZero(a & b)) / cv::countNonZero(a | b);
}

TEST(InitHeadEllipses, PlacesBothEllipsesOnTheFaceBox)
{
    // The window's half axes are half the face's sides plus 20 each. The head's are half the
    // width, and half the height plus 10. A 61 x 75 face gives 30 + 20 = 50 and 37 + 20 = 57 for
    // the window, 30 and 37 + 10 = 47 for the head.
    const struct {
        cv::Rect face;
        cv::Point center;
        cv::Size window, head;
    } cases[] = {
        {{100, 80, 61, 75}, {130, 117}, {50, 57}, {30, 47}}, // odd sides: halvings truncate
        {{0, 0, 20, 20}, {10, 10}, {30, 30}, {10, 20}},
        {{250, 10, 64, 90}, {282, 55}, {52, 65}, {32, 55}},
    };
    for (const auto& c : cases) {
        // Start from values that no case expects, so a field left unwritten fails, the angle
        // included.
        HeadEllipse searchWindow {{1, 1}, {1, 1}, 9}, head {{1, 1}, {1, 1}, 9};
        initHeadEllipses(c.face, searchWindow, head);
        EXPECT_EQ(searchWindow.center, c.center);
        EXPECT_EQ(head.center, c.center);
        EXPECT_EQ(searchWindow.size, c.window);
        EXPECT_EQ(head.size, c.head);
        EXPECT_EQ(searchWindow.angle, 0.0f);
        EXPECT_EQ(head.angle, 0.0f);
    }
}

TEST(FindHeadRegion, DrawnHeadCoversARotatedSkinBlob)
{
    // Angles of 0 and 90 are left out because an ellipse turned by either looks the same as its
    // mirror image, and the sign check below could not fail.
    for (const double angle : {30.0, 75.0, 120.0, 160.0}) {
        SCOPED_TRACE(angle);
        cv::Mat skin = blank(), contours;
        fillEllipse(skin, {160, 120}, {70, 35}, angle);
        HeadEllipse head;
        ASSERT_TRUE(findHeadRegion(skin, contours, head));
        EXPECT_NEAR(head.center.x, 160, 1);
        EXPECT_NEAR(head.center.y, 120, 1);
        cv::Mat drawn = blank();
        // Draw the result with the same arguments a head mask would use. The soft rim pixels count
        // as covered, since overlap() looks at non-zero values.
        cv::ellipse(drawn, head.center, head.size, head.angle, 0, 360, cv::Scalar(255), cv::FILLED,
                    cv::LINE_AA);
        EXPECT_GT(overlap(drawn, skin), 0.95);
        // The opposite sign would put the head mask beside the blob.
        cv::Mat mirrored = blank();
        cv::ellipse(mirrored, head.center, head.size, -head.angle, 0, 360, cv::Scalar(255),
                    cv::FILLED, cv::LINE_AA);
        EXPECT_LT(overlap(mirrored, skin), 0.8);
    }
}

// One drawing and whether findHeadRegion must accept it. The cases come in pairs just either side
// of a limit, so a moved limit or a changed comparison turns one of them.
struct RegionCase {
    const char* what;
    std::function<void(cv::Mat&)> draw;
    bool head;
    size_t onlyContourPoints = 0; // when set: the drawing is one contour of this many points
};

TEST(FindHeadRegion, PlausibilityTests)
{
    // Contour area runs between pixel centres, so a block of 26 x 41 pixels has 25 * 40 = 1000 and
    // is refused, while 26 x 42 has 25 * 41 = 1025 and passes.
    const std::vector<RegionCase> cases = {
        {"5-point contour",
         [](cv::Mat& m) {
             // Four pixels give five contour points: the border passes (51, 50) on its way out to
             // (52, 50) and again on its way back.
             for (cv::Point p :
                  {cv::Point(50, 50), cv::Point(51, 50), cv::Point(52, 50), cv::Point(50, 51)})
                 m.at<uchar>(p) = 255;
         },
         false, 5},
        {"half axes 10 and 40 (area 1266)",
         [](cv::Mat& m) {
             // The area is above 1000 here, so it is the short half axis alone that rejects the
             // blob.
             fillEllipse(m, {100, 100}, {10, 40}, 0);
         },
         false},
        {"half axes 11 and 40",
         [](cv::Mat& m) {
             fillEllipse(m, {100, 100}, {11, 40}, 0);
         },
         true},
        {"half axes 40 and 10",
         [](cv::Mat& m) {
             // The same thin shape lying down: the limit holds for the other axis too.
             fillEllipse(m, {100, 100}, {40, 10}, 0);
         },
         false},
        {"area exactly 1000 (26 x 41 pixels)",
         [](cv::Mat& m) { m(cv::Rect(50, 50, 26, 41)).setTo(255); }, false},
        {"area 1025 (26 x 42 pixels)", [](cv::Mat& m) { m(cv::Rect(50, 50, 26, 42)).setTo(255); },
         true},
        {"mask values up to 125 are not skin",
         [](cv::Mat& m) {
             fillEllipse(m, {160, 120}, {60, 40}, 0);
             // 255 / 2.04 = 125, the highest value that still counts as background.
             m /= 2.04;
         },
         false},
        {"mask value 126 is skin",
         [](cv::Mat& m) {
             fillEllipse(m, {160, 120}, {60, 40}, 0);
             m = m / 255 * 126;
         },
         true},
        {"empty mask", [](cv::Mat&) {}, false},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat skin = blank(), contours;
        c.draw(skin);
        // Make sure the drawing really has the contour the case is about, otherwise the rejection
        // could come from something else.
        if (c.onlyContourPoints > 0) {
            std::vector<std::vector<cv::Point>> found;
            // Some OpenCV releases write into the input of findContours, so it gets a copy and the
            // mask stays as drawn.
            cv::findContours(skin.clone(), found, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
            ASSERT_EQ(found.size(), 1u);
            ASSERT_EQ(found[0].size(), c.onlyContourPoints);
        }
        HeadEllipse head {{1, 2}, {3, 4}, 5};
        EXPECT_EQ(findHeadRegion(skin, contours, head), c.head);
    }
}

TEST(FindHeadRegion, SearchingTheSkinBoxFindsWhatTheWholeMaskGives)
{
    const struct {
        cv::Rect box;
        const char* what;
    } cases[] = {
        {{40, 30, 240, 180}, "box inside the frame, blobs cut by its edges"},
        {{0, 0, 200, 150}, "box at the top-left corner"},
        {{150, 100, 170, 140}, "box at the bottom-right corner"},
        {{-30, -20, 400, 300}, "box larger than the frame"},
        {{100, 80, 60, 50}, "box too small for a head"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Several qualifying blobs, one with a hole, a small one, all cut to the box.
        cv::Mat skin = blank(), boxMask = blank();
        fillEllipse(skin, {90, 70}, {45, 35}, 20);
        fillEllipse(skin, {230, 170}, {60, 40}, 110);
        cv::circle(skin, {230, 170}, 12, cv::Scalar(0), cv::FILLED);
        fillEllipse(skin, {40, 200}, {30, 30}, 0);
        cv::circle(skin, {300, 20}, 5, cv::Scalar(255), cv::FILLED);
        // Filling a cv::Rect leaves out its right and bottom edges, and parts outside the frame
        // are clipped, so boxes with negative corners work too.
        cv::rectangle(boxMask, c.box, cv::Scalar(255), cv::FILLED);
        // Searching only the box can equal searching the whole mask just when no skin lies outside
        // the box. This line sets up that condition.
        skin &= boxMask;
        // Both start with the same odd values, so the comparisons below also hold when neither
        // search finds a head, provided the two leave their ellipses alike.
        HeadEllipse inBox {{1, 2}, {3, 4}, 5}, whole {{1, 2}, {3, 4}, 5};
        cv::Mat contours1, contours2;
        const bool foundInBox = findHeadRegion(skin, contours1, c.box, inBox);
        EXPECT_EQ(foundInBox, findHeadRegion(skin, contours2, whole));
        EXPECT_EQ(inBox.center, whole.center);
        EXPECT_EQ(inBox.size, whole.size);
        EXPECT_EQ(inBox.angle, whole.angle);
    }
}

// A face on a large picture leaves holes in its skin mask (lips, eyes) that
// pass the size test themselves; the finder lists such a hole before the
// outline that holds it.
TEST(FindHeadRegion, LargestRuleTakesTheFaceWhereTheFirstRuleTakesAHole)
{
    const cv::Point face(160, 115), lips(160, 170);
    // The lip hole has an area of about pi * 32 * 14 = 1407 and a short half axis of 14, so it
    // passes both size limits by itself.
    const cv::Size faceHalf(75, 100), lipsHalf(32, 14);
    cv::Mat skin = blank();
    fillEllipse(skin, face, faceHalf, 0);
    cv::ellipse(skin, lips, lipsHalf, 0, 0, 360, cv::Scalar(0), cv::FILLED, cv::LINE_8);
    std::vector<std::vector<cv::Point>> found;
    cv::findContours(skin.clone(), found, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    ASSERT_EQ(found.size(), 2u);
    // The test depends on this order. With the outline listed first, both rules would pick the
    // face and the difference between them would not show.
    ASSERT_LT(std::fabs(cv::contourArea(found[0])), std::fabs(cv::contourArea(found[1])))
        << "the hole is listed first";

    const cv::Rect whole(0, 0, kFrame.width, kFrame.height);
    HeadEllipse first, largest;
    cv::Mat scratch;
    ASSERT_TRUE(findHeadRegion(skin, scratch, whole, first, HeadRegionRule::First));
    ASSERT_TRUE(findHeadRegion(skin, scratch, whole, largest, HeadRegionRule::Largest));
    // The first rule keeps its choice: the lip hole is the head.
    EXPECT_NEAR(first.center.x, lips.x, 1);
    EXPECT_NEAR(first.center.y, lips.y, 1);
    // A fitted ellipse may carry its long axis as width or as height, with the angle turned by 90
    // degrees, so the longer and shorter axes are compared. The tolerance also covers a hole's
    // contour running along the skin pixels around it.
    EXPECT_NEAR(std::max(first.size.width, first.size.height), lipsHalf.width, 2);
    // The largest is the face's outline.
    EXPECT_NEAR(largest.center.x, face.x, 1);
    EXPECT_NEAR(largest.center.y, face.y, 1);
    EXPECT_NEAR(std::min(largest.size.width, largest.size.height), faceHalf.width, 2);
    EXPECT_NEAR(std::max(largest.size.width, largest.size.height), faceHalf.height, 2);
}

TEST(FindHeadRegion, LargestRuleSkipsWhatFailsTheSizeTest)
{
    // Each case: the blobs, and which one the largest rule takes (-1: none).
    const struct {
        const char* what;
        // By contour area a 35 x 35 block has 34 * 34 = 1156 and qualifies, while 20 x 20 has 19 *
        // 19 = 361 and does not.
        std::vector<cv::Rect> blobs;
        int largest;
    } cases[] = {
        {"the larger of two, wherever listed", {{20, 20, 40, 50}, {150, 100, 90, 80}}, 1},
        {"the larger of two, other order", {{20, 20, 90, 80}, {150, 100, 40, 50}}, 0},
        // 300 x 8 px: 2400 px^2 but half axes under 10; 35 x 35 qualifies.
        {"a thin band larger than the face", {{10, 200, 300, 8}, {100, 60, 35, 35}}, 1},
        {"nothing qualifies", {{10, 200, 300, 8}, {100, 60, 20, 20}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat skin = blank(), scratch;
        for (const cv::Rect& r : c.blobs)
            skin(r).setTo(255);
        const cv::Rect whole(0, 0, kFrame.width, kFrame.height);
        HeadEllipse largest {{1, 2}, {3, 4}, 5};
        const bool found = findHeadRegion(skin, scratch, whole, largest, HeadRegionRule::Largest);
        // Must stop the test on a mismatch: going on with -1 would index the blobs out of range.
        ASSERT_EQ(found, c.largest >= 0);
        if (!found)
            continue;
        const cv::Rect& expected = c.blobs[size_t(c.largest)];
        EXPECT_NEAR(largest.center.x, expected.x + expected.width / 2, 1);
        EXPECT_NEAR(largest.center.y, expected.y + expected.height / 2, 1);
    }

    // Of equal areas the first listed, as the first rule would take it.
    cv::Mat twins = blank(), scratch;
    // Same half axes at whole-pixel centres give the same outline twice, hence equal areas, and
    // only the listing order can decide.
    fillEllipse(twins, {80, 120}, {40, 50}, 0);
    fillEllipse(twins, {240, 120}, {40, 50}, 0);
    const cv::Rect whole(0, 0, kFrame.width, kFrame.height);
    HeadEllipse first, largest;
    ASSERT_TRUE(findHeadRegion(twins, scratch, whole, first, HeadRegionRule::First));
    ASSERT_TRUE(findHeadRegion(twins, scratch, whole, largest, HeadRegionRule::Largest));
    EXPECT_EQ(largest.center, first.center);
}

// Region step with its records and captured console.
struct RegionStep : StepRecords {
    cv::Mat contours;
    std::string printed;

    RegionStep()
        : StepRecords(texture(kFrame), cv::Mat(), blank())
    {
        // A cv::Mat copy shares its pixels, so clone() gives the current frame its own. Equal
        // frames mean there is no motion to measure.
        curr = prev.clone();
    }
    // Runs one step and stores its text in printed, replacing that of an earlier run. The gesture
    // line is added afterwards, with the measured motion if a head was found and zeros if not.
    void run(const cv::Mat& skin, HeadEllipse& searchWindow, HeadEllipse& head, int position)
    {
        testing::internal::CaptureStdout();
        const bool found = trackHeadRegion(skin, contours, searchWindow, head, prev, curr, window,
                                           records, console);
        std::fflush(stdout);
        printed = testing::internal::GetCapturedStdout();
        recordGesture(found, position);
    }
};

// Moves on by one character after a hit, so overlapping hits count: "aa" occurs twice in "aaa".
size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(TrackHeadRegion, FirstQualifyingContourWinsAndTheEstimatorRunsOnce)
{
    cv::Mat skin = blank();
    fillEllipse(skin, {70, 60}, {30, 40}, 10);
    fillEllipse(skin, {230, 160}, {35, 25}, 0);
    cv::circle(skin, {280, 220}, 6, cv::Scalar(255), cv::FILLED); // too small, listed first
    std::vector<std::vector<cv::Point>> found;
    cv::findContours(skin.clone(), found, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    ASSERT_EQ(found.size(), 3u);
    // The finder's order decides; the first listed that qualifies is the head.
    HeadEllipse expected;
    cv::Mat one = blank(), scratch;
    size_t first = 0;
    for (; first < found.size(); ++first) {
        // Each contour is drawn alone and searched alone, which shows whether it qualifies without
        // relying on the order the finder uses.
        one.setTo(0);
        cv::drawContours(one, found, int(first), cv::Scalar(255), cv::FILLED);
        if (findHeadRegion(one, scratch, expected))
            break;
    }
    // A contour that fails must come first, or the step would never have to skip one.
    ASSERT_GT(first, 0u);
    ASSERT_LT(first, found.size());

    RegionStep r;
    // The window's box holds every skin pixel, as after the skin test.
    HeadEllipse searchWindow {{160, 120}, {160, 120}, 0}, head {{150, 120}, {60, 80}, 0};
    r.run(skin, searchWindow, head, 9);
    EXPECT_EQ(head.center, expected.center);
    EXPECT_EQ(head.size, expected.size);
    EXPECT_EQ(head.angle, expected.angle);
    // Only the window's centre may move; its size and angle stay as they were passed in.
    EXPECT_EQ(searchWindow.size, cv::Size(160, 120));
    EXPECT_EQ(searchWindow.angle, 0.0f);
    EXPECT_EQ(count(r.printed, "head center: "), 1u);
    char line[96];
    std::snprintf(line, sizeof line, "head center: %d %d ", expected.center.x, expected.center.y);
    // rfind with position 0 matches only at the very start, so this asks whether the text begins
    // with the line.
    EXPECT_EQ(r.printed.rfind(line, 0), 0u) << r.printed;
    EXPECT_EQ(count(r.gesture(), "\n"), 1u);
    // Identical frames: the window ends on the fitted centre.
    EXPECT_EQ(searchWindow.center, expected.center);
}

TEST(TrackHeadRegion, NoRegionWritesTheFallbackLineAndChangesNothing)
{
    cv::Mat skin = blank();
    fillEllipse(skin, {100, 100}, {10, 40}, 0); // rejected
    RegionStep r;
    // Non-zero values show two things: the zeros in the gesture line are the fallback and not the
    // stored motion, and the stored motion is left alone. 0.5 and 0.25 are exact in binary, so
    // they can be compared with EXPECT_EQ.
    for (float& a : r.motion.a)
        a = 0.5f;
    r.rotation.angle[1] = 0.25;
    HeadEllipse searchWindow {{150, 120}, {90, 100}, 0}, head {{151, 121}, {60, 80}, 0};
    r.run(skin, searchWindow, head, 17);
    EXPECT_EQ(r.gesture(),
              "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 17\n");
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(searchWindow.center, cv::Point(150, 120));
    EXPECT_EQ(head.center, cv::Point(151, 121));
    EXPECT_EQ(head.size, cv::Size(60, 80));
    for (float a : r.motion.a)
        EXPECT_EQ(a, 0.5f);
    EXPECT_EQ(r.rotation.angle[1], 0.25);
    EXPECT_EQ(r.trackball.angle, 0.0f);
}

} // namespace
