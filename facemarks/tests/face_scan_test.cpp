// The level-by-level face search against dlib's own detector call: the same
// detections, bit for bit and in the same order, on one thread and on two,
// on pictures whose pyramids have one level up to eleven, at the thresholds
// facemarks searches with and below them (where non-maximum suppression
// sorts hundreds of windows).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "face_scan.h"
#include "helper_thread.h"

namespace {

cv::Mat photo()
{
    const cv::Mat grey = cv::imread(FIXTURE_DIR "/astronaut_face.png", cv::IMREAD_GRAYSCALE);
    EXPECT_FALSE(grey.empty());
    return grey;
}

// The photograph scaled by `scale` and placed at (x, y) on a grey canvas of
// the given size, with a little noise so that the background is not flat.
cv::Mat placed(const cv::Mat& face, double scale, cv::Size canvas, int x, int y, unsigned seed)
{
    cv::Mat picture(canvas, CV_8UC1);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(90, 130);
    for (int r = 0; r < picture.rows; ++r)
        for (int c = 0; c < picture.cols; ++c)
            picture.at<unsigned char>(r, c) = static_cast<unsigned char>(noise(random));
    cv::Mat scaled;
    cv::resize(face, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
    const cv::Rect to = cv::Rect(x, y, scaled.cols, scaled.rows) & cv::Rect({}, canvas);
    scaled(cv::Rect(to.x - x, to.y - y, to.width, to.height)).copyTo(picture(to));
    return picture;
}

// An 800x450 frame of the face and, `x` pixels in, a smaller mirrored copy.
cv::Mat twoFaces(const cv::Mat& face, int x, unsigned seed)
{
    cv::Mat two = placed(face, 1.0, cv::Size(800, 450), 40, 100, seed);
    cv::Mat small;
    cv::resize(face, small, cv::Size(), 0.6, 0.6, cv::INTER_AREA);
    cv::flip(small, small, 1);
    small.copyTo(two(cv::Rect(x, 200, small.cols, small.rows)));
    return two;
}

// Equal detections: the same confidence to the bit, bank and box.
void expectSame(const std::vector<dlib::rect_detection>& expected,
                const std::vector<dlib::rect_detection>& got, const std::string& what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(std::memcmp(&got[i].detection_confidence, &expected[i].detection_confidence,
                              sizeof(double)),
                  0)
            << what << ", detection " << i << ": " << got[i].detection_confidence << " against "
            << expected[i].detection_confidence;
        EXPECT_EQ(got[i].weight_index, expected[i].weight_index) << what << ", detection " << i;
        EXPECT_EQ(got[i].rect, expected[i].rect) << what << ", detection " << i;
    }
}

// The searches' setup of dlib's frontal face detector, made once.
const FaceScanSetup& frontalFaceScan()
{
    static const struct Made {
        Made() { setUpFaceScan(dlib::get_frontal_face_detector(), setup); }
        FaceScanSetup setup;
    } made;
    return made.setup;
}

// A grey picture as the searches about a box read it.
GreyPixels greyPixels(const cv::Mat& picture)
{
    return {picture.ptr<unsigned char>(), long(picture.step[0]), picture.rows, picture.cols};
}

TEST(FaceScan, SameDetectionsAsDlibsDetectorOnOneAndTwoThreads)
{
    const cv::Mat face = photo();
    ASSERT_FALSE(face.empty());
    struct Case {
        const char* name;
        cv::Mat picture;
        size_t faces; // at least this many found at threshold 0
    };
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    cv::Mat tiny, fitSized;
    cv::resize(face, tiny, cv::Size(60, 62), 0, 0, cv::INTER_AREA); // below the window: one level
    {
        // What the fit search shows the detector: the face's box grown 1.3
        // times, scaled so that the box is 84 pixels wide.
        std::vector<dlib::rectangle> boxes = detector(dlib::cv_image<unsigned char>(face));
        ASSERT_FALSE(boxes.empty());
        const dlib::rectangle b = boxes.front();
        const int side = int(b.width() * 1.3);
        const cv::Rect area = cv::Rect(int(dlib::center(b).x()) - side / 2,
                                       int(dlib::center(b).y()) - side / 2, side, side) &
                              cv::Rect(0, 0, face.cols, face.rows);
        const double scale = 84.0 / b.width();
        cv::resize(face(area), fitSized, cv::Size(), scale, scale, cv::INTER_AREA);
    }
    const std::vector<Case> cases {
        {"60x62, one level", tiny, 0},
        {"the fit search's picture, two levels", fitSized, 1},
        {"the photograph, 240x250", face, 1},
        {"a face in a 720x528 frame", placed(face, 0.7, cv::Size(720, 528), 300, 150, 1), 1},
        {"a face cut by the frame's edge", placed(face, 1.5, cv::Size(640, 360), 480, -60, 2), 0},
        {"two faces in 800x450",
         twoFaces(face, 560, 3),
         2},
        {"noise and a 24-pixel face, 300x200", placed(face, 0.1, cv::Size(300, 200), 10, 10, 4), 0},
    };
    FaceScanSetup setup;
    setUpFaceScan(detector, setup);
    FaceScan scan;
    HelperThread helper;
    // Each picture twice, with the scan's buffers left by the others in
    // between: nothing of an earlier search may leak into a later one.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            const dlib::cv_image<unsigned char> image(c.picture);
            for (double adjust : {0.0, -0.5, -1.0, -2.0, -3.0}) {
                std::vector<dlib::rect_detection> expected, one, two;
                detector(image, expected, adjust);
                FaceScan fresh;
                scanFaces(setup, fresh, image, adjust, one, nullptr);
                scanFaces(setup, scan, image, adjust, two, &helper);
                const std::string what =
                    std::string(c.name) + ", threshold " + std::to_string(adjust);
                expectSame(expected, one, what + ", one thread");
                expectSame(expected, two, what + ", two threads");
                if (adjust == 0.0) {
                    EXPECT_GE(expected.size(), c.faces) << what << ": faces in the picture";
                }
            }
        }
    }
}

// Many shared searches in a row, each handing levels back and forth at its
// own pace: every one gives the one-thread search's detections. Small
// enough to run under ThreadSanitizer (scripts/check-threads).
TEST(FaceScan, RepeatedSharedSearchesAgreeWithOneThread)
{
    const cv::Mat picture = placed(photo(), 0.8, cv::Size(360, 270), 100, 40, 5);
    const dlib::cv_image<unsigned char> image(picture);
    const FaceScanSetup& setup = frontalFaceScan();
    FaceScan alone, shared;
    std::vector<dlib::rect_detection> expected, got;
    scanFaces(setup, alone, image, -1.0, expected, nullptr);
    ASSERT_FALSE(expected.empty());
    HelperThread helper;
    for (int k = 0; k < 12; ++k) {
        scanFaces(setup, shared, image, -1.0, got, &helper);
        expectSame(expected, got, "shared search " + std::to_string(k));
    }
}

double overlap(const dlib::drectangle& a, const dlib::drectangle& b)
{
    const double common = a.intersect(b).area();
    return common / (a.area() + b.area() - common);
}

bool sameDetection(const dlib::rect_detection& a, const dlib::rect_detection& b)
{
    return std::memcmp(&a.detection_confidence, &b.detection_confidence, sizeof(double)) == 0 &&
           a.weight_index == b.weight_index && a.rect == b.rect;
}

bool holds(const std::vector<dlib::rect_detection>& list, const dlib::rect_detection& d)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const dlib::rect_detection& e) { return sameDetection(e, d); });
}

// The search about a box against the whole picture's: every detection of
// the whole search that overlaps the box by half or more is found about
// it, bit for bit, and nothing about it that the whole search lacks; on
// faces of several sizes, at an edge, beside a second face, for boxes that
// are the detector's own and boxes shifted and scaled off them by as much
// as the detector's own boxes for one face differ.
TEST(FaceScan, SearchAboutABoxFindsTheWholeSearchsDetectionsThere)
{
    const cv::Mat face = photo();
    const FaceScanSetup& setup = frontalFaceScan();
    const struct {
        const char* name;
        cv::Mat picture;
    } cases[] = {
        {"a small face, 640x360", placed(face, 0.8, cv::Size(640, 360), 260, 120, 1)},
        {"a face in a 720x528 frame", placed(face, 0.7, cv::Size(720, 528), 300, 150, 2)},
        {"a large face", placed(face, 1.6, cv::Size(720, 528), 150, 60, 3)},
        {"a face at the left and top edges", placed(face, 1.0, cv::Size(640, 480), -30, -40, 4)},
        {"a face at the right and bottom edges", placed(face, 1.0, cv::Size(641, 481), 430, 270, 5)},
        {"two faces", twoFaces(face, 330, 6)},
    };
    FaceScan whole;
    NearFaceScan near;
    int compared = 0;
    long windows = 0;
    for (const auto& c : cases) {
        const dlib::cv_image<unsigned char> image(c.picture);
        const GreyPixels pixels = greyPixels(c.picture);
        std::vector<dlib::rect_detection> faces;
        scanFaces(setup, whole, image, 0.0, faces, nullptr);
        ASSERT_FALSE(faces.empty()) << c.name;
        for (double adjust : {0.0, -1.0}) {
            std::vector<dlib::rect_detection> all, about;
            scanFaces(setup, whole, image, adjust, all, nullptr);
            const std::vector<dlib::rect_detection> everyWindow = whole.candidates;
            for (const dlib::rect_detection& f : faces) {
                const dlib::drectangle b(f.rect);
                const double w = b.width();
                for (const auto& m : {std::make_pair(0.0, 1.0), std::make_pair(0.12, 1.0),
                                      std::make_pair(-0.1, 0.85), std::make_pair(0.05, 1.2),
                                      std::make_pair(0.0, 1.15)}) {
                    const dlib::dpoint centre = dlib::center(b) + dlib::dpoint(m.first * w, -m.first * w);
                    const dlib::drectangle box = dlib::centered_drect(centre, w * m.second, w * m.second);
                    const std::string what = std::string(c.name) + ", threshold " +
                                             std::to_string(adjust) + ", box shifted " +
                                             std::to_string(m.first) + " scaled " +
                                             std::to_string(m.second);
                    ASSERT_TRUE(scanFacesNear(setup, near, pixels, box, adjust, about)) << what;
                    // Every window the search about the box scored, before
                    // suppression, scored alike in the whole search.
                    for (const auto& n : near.candidates) {
                        ++windows;
                        EXPECT_TRUE(holds(everyWindow, n))
                            << what << ": window " << n.rect << " " << n.detection_confidence
                            << " scored otherwise than in the whole search";
                    }
                    // The detections overlapping the box by half, both ways.
                    const auto expectHeld = [&](const std::vector<dlib::rect_detection>& from,
                                                const std::vector<dlib::rect_detection>& in,
                                                const char* otherwise) {
                        int held = 0;
                        for (const auto& d : from) {
                            if (overlap(d.rect, box) < 0.5)
                                continue;
                            ++held;
                            EXPECT_TRUE(holds(in, d))
                                << what << ": " << d.rect << " " << d.detection_confidence
                                << otherwise;
                        }
                        return held;
                    };
                    compared += expectHeld(all, about, " not found about the box");
                    expectHeld(about, all, " found about the box only");
                }
            }
        }
    }
    EXPECT_GE(compared, 50); // about ten detections overlap each box
    EXPECT_GE(windows, 500);
}

// Many frames (sizes 500-800 x 360-560, the photograph at 0.7 to 1.75 times,
// partly outside the frame on any side) and many boxes about the face (0.6
// to 1.6 times its size, shifted by up to a quarter of it): every window the
// search about a box scores is scored alike by the whole search.
TEST(FaceScan, SearchAboutManyBoxesScoresEveryWindowAsTheWholeSearch)
{
    const cv::Mat face = photo();
    const FaceScanSetup& setup = frontalFaceScan();
    std::mt19937 random(11);
    FaceScan whole;
    NearFaceScan near;
    long windows = 0, wrong = 0;
    for (int k = 0; k < 60; ++k) {
        const int w = 500 + int(random() % 300), h = 360 + int(random() % 200);
        const double scale = 0.7 + 0.15 * double(random() % 8);
        const int side = int(face.cols * scale);
        const int x = int(random() % unsigned(w - side / 2)) - side / 4;
        const int y = int(random() % unsigned(h - side / 2)) - side / 4;
        const cv::Mat frame = placed(face, scale, cv::Size(w, h), x, y, unsigned(k));
        const dlib::cv_image<unsigned char> image(frame);
        const GreyPixels pixels = greyPixels(frame);
        std::vector<dlib::rect_detection> all, about;
        scanFaces(setup, whole, image, -1.0, all, nullptr);
        const std::vector<dlib::rect_detection> everyWindow = whole.candidates;
        const double size = side * 0.6; // about the detector's box for the face
        for (int b = 0; b < 40; ++b) {
            const double boxSide = size * (0.6 + 0.01 * double(random() % 100));
            const dlib::dpoint centre(x + side / 2.0 + size * (0.005 * double(random() % 100) - 0.25),
                                      y + side / 2.0 + size * (0.005 * double(random() % 100) - 0.25));
            if (!scanFacesNear(setup, near, pixels, dlib::centered_drect(centre, boxSide, boxSide),
                               -1.0, about))
                continue;
            for (const auto& n : near.candidates) {
                ++windows;
                wrong += !holds(everyWindow, n);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << windows << " windows";
    EXPECT_GT(windows, 5000);
}

// A search about a box run on one thread while another joins it: the same
// detections and the same scored windows as the search alone, whichever
// thread takes which level, the joiner arriving before the levels open or
// after; a search that finds no level (or never runs) lets the joiner go.
TEST(FaceScan, SearchAboutABoxSharedWithAJoiningThread)
{
    const FaceScanSetup& setup = frontalFaceScan();
    const cv::Mat picture = placed(photo(), 1.1, cv::Size(480, 360), 120, 40, 9);
    const GreyPixels pixels = greyPixels(picture);
    NearFaceScan alone, shared;
    std::vector<dlib::rect_detection> expected, got;
    int searched = 0;
    for (int k = 0; k < 24; ++k) {
        const double side = 120 + 9 * k;
        const dlib::drectangle box =
            dlib::centered_drect(dlib::dpoint(210 + 3 * k, 170 - 2 * k), side, side);
        const bool found = scanFacesNear(setup, alone, pixels, box, -1.0, expected);
        markNearScanPending(shared);
        bool sharedFound = false;
        std::thread owner([&] {
            if (k % 3 == 0) // the joiner first
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            sharedFound = scanFacesNear(setup, shared, pixels, box, -1.0, got);
            closeNearScan(shared);
        });
        if (k % 3 == 1) // the levels first
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        joinNearScan(shared);
        owner.join();
        ASSERT_EQ(sharedFound, found) << "box " << k;
        expectSame(expected, got, "box " + std::to_string(k));
        expectSame(alone.candidates, shared.candidates, "windows about box " + std::to_string(k));
        searched += found;
    }
    EXPECT_GT(searched, 12);

    // No level for so small a box: the joiner is let go.
    markNearScanPending(shared);
    std::thread owner([&] {
        EXPECT_FALSE(scanFacesNear(setup, shared, pixels,
                                   dlib::centered_drect(dlib::dpoint(160, 120), 4, 4), -1.0, got));
    });
    joinNearScan(shared);
    owner.join();
}

TEST(FaceScan, SearchAboutABoxTooSmallOrTooLargeForTheDetector)
{
    const FaceScanSetup& setup = frontalFaceScan();
    const cv::Mat picture = placed(photo(), 0.7, cv::Size(320, 240), 60, 40, 7);
    const GreyPixels pixels = greyPixels(picture);
    NearFaceScan near;
    std::vector<dlib::rect_detection> found(1);
    for (double side : {4.0, 30.0, 2000.0}) {
        EXPECT_FALSE(scanFacesNear(setup, near, pixels, dlib::centered_drect(dlib::dpoint(160, 120), side, side),
                                   -1.0, found))
            << side;
        EXPECT_TRUE(found.empty()) << side;
    }
}

} // namespace
