#include "first_frame_faces.h"

#include "drawn_face.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <ostream>
#include <tuple>
#include <vector>

namespace {

// The reference searches use a detector loaded the plain way.
cv::CascadeClassifier& cascade()
{
    static cv::CascadeClassifier c(FACE_CASCADE_FILE);
    return c;
}

FaceDetectors& detectors()
{
    static FaceDetectors d;
    if (d.empty()) {
        EXPECT_TRUE(loadFaceDetectors(FACE_CASCADE_FILE, d));
    }
    return d;
}

std::vector<cv::Rect> search(const cv::Mat& frame, int minSide)
{
    std::vector<cv::Rect> faces;
    cascade().detectMultiScale(frame, faces, 1.1, 2, cv::CASCADE_DO_CANNY_PRUNING,
                               cv::Size(minSide, minSide));
    return faces;
}

std::vector<cv::Rect> sorted(std::vector<cv::Rect> v)
{
    std::sort(v.begin(), v.end(), [](const cv::Rect& a, const cv::Rect& b) {
        return std::tie(a.x, a.y, a.width, a.height) < std::tie(b.x, b.y, b.width, b.height);
    });
    return v;
}

// Side by side: several faces in one frame.
cv::Mat row(const std::vector<cv::Mat>& frames)
{
    cv::Mat out;
    cv::hconcat(frames, out);
    return out;
}

struct OneFace {
    const char* name;
    cv::Size frame;
    cv::Point center;
    cv::Size halfAxes;
};

// How GoogleTest shows a case (its list, its failure lines): the name and the
// drawing, never the record's raw bytes, which hold a pointer and change from
// build to build.
void PrintTo(const OneFace& c, std::ostream* os)
{
    *os << c.name << " (" << c.frame.width << "x" << c.frame.height << ", face at " << c.center.x
        << "," << c.center.y << ", half axes " << c.halfAxes.width << "x" << c.halfAxes.height
        << ")";
}

class FirstFrameFacesOne : public ::testing::TestWithParam<OneFace> { };

// One face (or none at 50 pixels and more): both lists are exactly the two
// separate searches.
TEST_P(FirstFrameFacesOne, EqualTheTwoSearches)
{
    const OneFace c = GetParam();
    const cv::Mat frame = drawFace(c.frame, c.center, c.halfAxes, 3);
    FirstFrameFaces faces;
    detectFirstFrameFaces(detectors(), frame, faces);
    EXPECT_EQ(faces.head, search(frame, 20)) << c.name;
    EXPECT_EQ(faces.skin, search(frame, 50)) << c.name;
    EXPECT_FALSE(faces.head.empty()) << c.name << ": the fixture must show a face";
}

INSTANTIATE_TEST_SUITE_P(
    DrawnFaces, FirstFrameFacesOne,
    ::testing::Values(OneFace {"small_face_only_head_search", {160, 120}, {80, 62}, {14, 19}},
                      // candidates under 50 pixels move the head search's face
                      OneFace {"searches_group_apart", {160, 120}, {80, 62}, {20, 26}},
                      OneFace {"medium", {320, 240}, {160, 125}, {55, 75}},
                      OneFace {"large_odd_width", {721, 529}, {350, 260}, {130, 175}},
                      OneFace {"off_centre", {360, 288}, {110, 170}, {45, 62}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirstFrameFaces, SmallFaceIsOnlyInTheHeadList)
{
    const cv::Mat frame = drawFace({160, 120}, {80, 62}, {14, 19}, 3);
    FirstFrameFaces faces;
    detectFirstFrameFaces(detectors(), frame, faces);
    ASSERT_FALSE(faces.head.empty());
    EXPECT_LT(faces.head[0].width, 50);
    EXPECT_TRUE(faces.skin.empty());
}

// Several faces: the same faces as the two searches, in the order a
// single-threaded detector gives, the same on every run.
TEST(FirstFrameFaces, SeveralFacesInTheSingleThreadedOrder)
{
    const cv::Mat frame = row({drawFace({320, 240}, {160, 125}, {55, 75}, 1),
                               drawFace({320, 240}, {150, 110}, {60, 80}, 2),
                               drawFace({320, 240}, {170, 130}, {50, 70}, 5)});
    FirstFrameFaces faces;
    detectFirstFrameFaces(detectors(), frame, faces);
    ASSERT_EQ(faces.head.size(), 3u);
    EXPECT_EQ(sorted(faces.head), sorted(search(frame, 20)));
    EXPECT_EQ(sorted(faces.skin), sorted(search(frame, 50)));

    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const std::vector<cv::Rect> head1 = search(frame, 20), skin1 = search(frame, 50);
    cv::setNumThreads(threads);
    EXPECT_EQ(faces.head, head1);
    EXPECT_EQ(faces.skin, skin1);

    for (int run = 0; run < 5; ++run) {
        FirstFrameFaces again;
        detectFirstFrameFaces(detectors(), frame, again);
        EXPECT_EQ(again.head, faces.head) << "run " << run;
        EXPECT_EQ(again.skin, faces.skin) << "run " << run;
    }
}

TEST(FirstFrameFaces, NoFaceNoCascade)
{
    cv::Mat noise(240, 320, CV_8UC3);
    cv::randu(noise, 0, 255);
    FirstFrameFaces faces;
    faces.head.push_back({1, 2, 3, 4});
    detectFirstFrameFaces(detectors(), noise, faces);
    EXPECT_EQ(faces.head, search(noise, 20));
    EXPECT_EQ(faces.skin, search(noise, 50));

    FaceDetectors none;
    EXPECT_FALSE(loadFaceDetectors(FACE_CASCADE_FILE + std::string(".missing"), none));
    faces.head.push_back({1, 2, 3, 4});
    detectFirstFrameFaces(none, drawFace({320, 240}, {160, 125}, {55, 75}), faces);
    EXPECT_TRUE(faces.head.empty());
    EXPECT_TRUE(faces.skin.empty());
}

// The frontal face cascade is scanned by the Haar scan; a cascade it does not
// mirror (the tree cascade of depth two) keeps the detectors, and both give
// the two searches' faces.
TEST(FirstFrameFaces, HaarScanOrDetectors)
{
    const std::string file = FACE_CASCADE_FILE;
    const std::string trees =
        file.substr(0, file.find_last_of('/')) + "/haarcascade_frontalface_alt2.xml";
    const cv::Mat frame = row({drawFace({320, 240}, {160, 125}, {55, 75}, 1),
                               drawFace({320, 240}, {150, 110}, {20, 27}, 2)});
    EXPECT_TRUE(detectors().haarScan);
    FaceDetectors other;
    ASSERT_TRUE(loadFaceDetectors(trees, other));
    EXPECT_FALSE(other.haarScan);
    cv::CascadeClassifier plain(trees);
    for (FaceDetectors* d : {&detectors(), &other}) {
        cv::CascadeClassifier& reference = d == &other ? plain : cascade();
        std::vector<cv::Rect> head, skin;
        reference.detectMultiScale(frame, head, 1.1, 2, cv::CASCADE_DO_CANNY_PRUNING,
                                   cv::Size(20, 20));
        reference.detectMultiScale(frame, skin, 1.1, 2, cv::CASCADE_DO_CANNY_PRUNING,
                                   cv::Size(50, 50));
        FirstFrameFaces faces;
        detectFirstFrameFaces(*d, frame, faces);
        EXPECT_FALSE(faces.head.empty());
        EXPECT_EQ(sorted(faces.head), sorted(head)) << "Haar scan: " << d->haarScan;
        EXPECT_EQ(sorted(faces.skin), sorted(skin)) << "Haar scan: " << d->haarScan;
    }
}

} // namespace
