// facemarks end to end on a real face: the astronaut photograph moved by a
// known motion, with cuts, faceless frames, two faces and broken inputs.
#include <cmath>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "clip_checks.h"
#include "formats/calibration_file.h"
#include "formats/fap_stream.h"
#include "formats/gesture_file.h"

namespace {

constexpr int kWidth = 640, kHeight = 360;
constexpr int kSentence = 7;

// One moved-photo clip through facemarks, shared by the tests that read it.
class MovedPhoto : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new ScratchDir;
        ASSERT_EQ(movePhoto(*dir_, "clip.avi", "--frames 50"), 0);
        run_ = runFacemarks(*dir_, "--root tree --sentence 7 clip.avi");
    }
    static void TearDownTestSuite() { delete dir_; }

    static SentenceLayout tree() { return {dir_->file("tree")}; }

    static ScratchDir* dir_;
    static RunResult run_;
};

ScratchDir* MovedPhoto::dir_ = nullptr;
RunResult MovedPhoto::run_;

TEST_F(MovedPhoto, LandmarksFollowTheKnownMotion)
{
    ASSERT_EQ(run_.status, 0) << run_.err;
    const std::vector<Affine> motion = readMotion(dir_->file("clip.avi.tsv"));
    ASSERT_EQ(motion.size(), 50u);
    const Accuracy a = landmarkAccuracy(tree(), kSentence, motion, 1, 50, kWidth, kHeight);
    EXPECT_EQ(a.frames, 49);
    EXPECT_LE(a.median, 1.5);
    EXPECT_LE(a.p95, 4.0);
}

TEST_F(MovedPhoto, LayoutPointsSitOnTheirFeatures)
{
    ASSERT_EQ(run_.status, 0) << run_.err;
    const std::vector<Pixel> p = landmarkPixels(tree(), kSentence, 0, kWidth, kHeight);
    ASSERT_EQ(p.size(), 72u);
    // (a, b, axis): point a lies left of (x) or above (y) point b. The
    // speaker's right is on the left of the picture.
    struct Order {
        int a, b;
        char axis;
        const char* what;
    };
    const Order orders[] = {
        {13, 19, 'x', "outer lip corners: right, left"},
        {14, 16, 'x', "outer upper lip: right of middle, middle"},
        {16, 18, 'x', "outer upper lip: middle, left of middle"},
        {22, 21, 'x', "outer lower lip: right of middle, middle"},
        {21, 20, 'x', "outer lower lip: middle, left of middle"},
        {16, 21, 'y', "outer lip middles: upper, lower"},
        {14, 22, 'y', "outer lip, right: upper, lower"},
        {18, 20, 'y', "outer lip, left: upper, lower"},
        {23, 27, 'x', "inner lip corners: right, left"},
        {24, 26, 'x', "inner upper lip: right, left of middle"},
        {30, 28, 'x', "inner lower lip: right, left of middle"},
        {25, 29, 'y', "inner lip middles: upper, lower"},
        {16, 25, 'y', "upper lip: outer, inner middle"},
        {29, 21, 'y', "lower lip: inner, outer middle"},
        {34, 36, 'x', "nose: right nostril, bottom"},
        {36, 38, 'x', "nose: bottom, left nostril"},
        {36, 16, 'y', "nose bottom above the upper lip"},
        {21, 6, 'y', "lower lip above the chin"},
        {44, 48, 'y', "right eye: upper, lower eyelid"},
        {52, 56, 'y', "left eye: upper, lower eyelid"},
        {44, 52, 'x', "eyes: right, left"},
        {58, 60, 'x', "right eyebrow: outer, middle"},
        {60, 62, 'x', "right eyebrow: middle, inner"},
        {65, 67, 'x', "left eyebrow: inner, middle"},
        {67, 69, 'x', "left eyebrow: middle, outer"},
        {60, 44, 'y', "right eyebrow above the right eye"},
        {67, 52, 'y', "left eyebrow above the left eye"},
        {48, 36, 'y', "eyes above the nose bottom"},
    };
    for (const Order& o : orders) {
        const double a = o.axis == 'x' ? p[o.a].x : p[o.a].y;
        const double b = o.axis == 'x' ? p[o.b].x : p[o.b].y;
        EXPECT_LT(a, b) << o.what << " (points " << o.a << ", " << o.b << ")";
    }
    // The chin is the lowest point of the jaw, which runs from the
    // speaker's right to the left.
    for (int j = 0; j <= 12; ++j)
        EXPECT_LE(p[j].y, p[6].y) << "jaw point " << j;
    EXPECT_LT(p[0].x, p[6].x);
    EXPECT_LT(p[6].x, p[12].x);
}

TEST_F(MovedPhoto, CalibrationComesFromTheFirstFrame)
{
    ASSERT_EQ(run_.status, 0) << run_.err;
    CalibrationPoints c;
    ASSERT_TRUE(readCalibrationFile(calibrationPath(tree()), c).ok());
    const std::vector<Pixel> p = landmarkPixels(tree(), kSentence, 0, kWidth, kHeight);
    ASSERT_EQ(p.size(), 72u);
    auto px = [&](int i) { return Pixel {c.point[i][0] * kWidth, c.point[i][1] * kHeight}; };
    const double tolerance = 1e-6;
    // Mouth corners and nose bottom are the layout's own points.
    EXPECT_NEAR(px(0).x, p[13].x, tolerance);
    EXPECT_NEAR(px(1).x, p[19].x, tolerance);
    EXPECT_NEAR(px(5).y, p[36].y, tolerance);
    EXPECT_NEAR(px(6).y, p[36].y, tolerance);
    // Eye centres right then left, the eye line between them, the mouth line
    // between the inner lip middles.
    EXPECT_LT(px(2).x, px(3).x);
    EXPECT_NEAR(px(4).y, (px(2).y + px(3).y) / 2, tolerance);
    EXPECT_NEAR(px(7).y, (p[25].y + p[29].y) / 2, tolerance);
    // The iris: as high as the mean eye opening, about the right eye's centre.
    const double opening = ((p[48].y - p[44].y) + (p[56].y - p[52].y)) / 2;
    EXPECT_GT(opening, 3.0);
    EXPECT_NEAR(px(9).y - px(8).y, opening, tolerance);
    EXPECT_NEAR((px(8).y + px(9).y) / 2, px(2).y, tolerance);
}

TEST_F(MovedPhoto, ReportSummaryAndVideoLink)
{
    ASSERT_EQ(run_.status, 0) << run_.err;
    const auto rows = reportRows(dir_->file("tree/d:/tomel/final/asfs/arctic_a0007_facemarks.tsv"));
    ASSERT_EQ(rows.size(), 51u);
    EXPECT_EQ(rows[0][0], "frame");
    ASSERT_EQ(rows[0].size(), 12u);
    EXPECT_EQ(rows[0][8], "fit");
    EXPECT_EQ(rows[0][9], "doubtful");
    EXPECT_EQ(rows[0][10], "widening");
    EXPECT_EQ(rows[0].back(), "decode_errors");
    EXPECT_EQ(rows[1].back(), "0");
    EXPECT_EQ(rows[1][1], "detected");
    EXPECT_EQ(rows[1][2], "frame");
    EXPECT_GT(std::stod(rows[1][3]), 0.0);
    for (size_t r = 2; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][0], std::to_string(r - 1));
        EXPECT_EQ(rows[r][1], "tracked") << "frame " << r - 1;
        EXPECT_GT(std::stod(rows[r][6]), 60.0) << "box width of frame " << r - 1;
        EXPECT_GT(std::stod(rows[r][8]), 0.0) << "fit of frame " << r - 1;
        EXPECT_EQ(rows[r][9], "0") << "frame " << r - 1 << " is not doubtful";
    }
    EXPECT_NE(run_.err.find("50 frames, 50 with a face"), std::string::npos) << run_.err;
    EXPECT_NE(run_.err.find("0 without, 0 doubtful"), std::string::npos) << run_.err;
    // The video is the same file under the tree's name.
    struct stat a, b;
    ASSERT_EQ(::stat(dir_->file("clip.avi").c_str(), &a), 0);
    ASSERT_EQ(::stat(videoPath(tree(), kSentence).c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
}

// The moved photo through facemarks and facereel: a FAP frame per video
// frame, and head gestures that move the face as the known motion does, with
// the default tracking and with --steady-motion (corners only where speech
// leaves the face still); the mouth and jaw FAPs of the still face stay near
// their start.
TEST_F(MovedPhoto, FacereelMeasuresTheKnownMotion)
{
    ASSERT_EQ(run_.status, 0) << run_.err;
    const std::vector<Affine> motion = readMotion(dir_->file("clip.avi.tsv"));
    const struct {
        const char* args;
        std::string gestures;
    } ways[] = {
        {"--root tree 7", gesturePath(tree())},
        {"--root tree --steady-motion --gesture-file steady.dat 7", dir_->file("steady.dat")},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.args);
        const RunResult facereel = runFacereel(*dir_, way.args);
        ASSERT_EQ(facereel.status, 0) << facereel.err;
        FapStream fap;
        ASSERT_TRUE(readFapFile(fapPath(tree(), kSentence), fap).ok());
        EXPECT_EQ(fap.frameCount, 50);
        EXPECT_EQ(fap.frames.size(), 50u);
        std::vector<GestureRecord> gestures;
        ASSERT_TRUE(readGestureFile(way.gestures, gestures).ok());
        ASSERT_EQ(gestures.size(), 50u);

        // The step into frame k moves the face centre of frame k - 1 as the
        // clip's motion does; coordinates from the picture centre.
        ASSERT_EQ(motion.size(), 50u);
        double largest = 0, worst = 0;
        for (int k = 1; k < 50; ++k) {
            const std::vector<Pixel> p = landmarkPixels(tree(), kSentence, k - 1, kWidth, kHeight);
            ASSERT_EQ(p.size(), 72u);
            Pixel c {0, 0};
            for (const Pixel& q : p)
                c = {c.x + q.x / 72, c.y + q.y / 72};
            // Known: back to frame 0 through motion k - 1, then to frame k.
            const Affine& m0 = motion[k - 1];
            const double det = m0[0] * m0[4] - m0[1] * m0[3];
            const double u = c.x - m0[2], v = c.y - m0[5];
            const double x0 = (m0[4] * u - m0[1] * v) / det, y0 = (-m0[3] * u + m0[0] * v) / det;
            const Affine& m = motion[k];
            const double knownX = m[0] * x0 + m[1] * y0 + m[2] - c.x;
            const double knownY = m[3] * x0 + m[4] * y0 + m[5] - c.y;
            const double* a = gestures[k].a;
            const double x = c.x - kWidth / 2, y = c.y - kHeight / 2;
            const double movedX = a[0] + a[1] * x + a[2] * y - a[6] * x * x - a[7] * x * y;
            const double movedY = a[3] + a[4] * x + a[5] * y - a[6] * x * y - a[7] * y * y;
            worst = std::max(worst, std::hypot(movedX - knownX, movedY - knownY));
            largest = std::max(largest, std::hypot(knownX, knownY));
        }
        EXPECT_GT(largest, 3.0); // the clip does move
        EXPECT_LE(worst, 0.5);

        // The compensation takes the rigid motion out of the jaw and lower
        // lip: their FAPs (MNS units) change little once the filter has
        // settled (frame 15). On this face one whole-pixel step of the
        // predictor is about 80 units and an open vowel 520; measured 78
        // (default) and 119 (steady).
        double drift = 0;
        for (int f : {3, 5, 52})
            for (int k = 15; k < 50; ++k)
                drift = std::max(drift, std::abs(double(fap.frames[k].value[f - 1] -
                                                        fap.frames[15].value[f - 1])));
        EXPECT_LE(drift, 200.0);
    }
}

// Writes `frames` frames to an MJPG AVI: frame k from `source`'s frame
// pick(k), or a plain grey frame where pick gives -1.
void spliceClip(const std::string& source, const std::string& out, int frames,
                const std::function<int(int)>& pick)
{
    cv::VideoCapture in(source);
    std::vector<cv::Mat> all;
    cv::Mat f;
    while (in.read(f))
        all.push_back(f.clone());
    ASSERT_FALSE(all.empty());
    cv::VideoWriter writer(out, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, all[0].size());
    ASSERT_TRUE(writer.isOpened());
    const cv::Mat grey(all[0].size(), CV_8UC3, cv::Scalar(112, 116, 120));
    for (int k = 0; k < frames; ++k) {
        const int s = pick(k);
        writer.write(s < 0 ? grey : all.at(s));
    }
}

TEST(Facemarks, FollowsTheFaceAcrossACut)
{
    ScratchDir dir;
    ASSERT_EQ(movePhoto(dir, "cut.avi", "--frames 50 --cut 25"), 0);
    const RunResult r = runFacemarks(dir, "--root . --sentence 7 cut.avi");
    ASSERT_EQ(r.status, 0) << r.err;
    const SentenceLayout tree {dir.path().string()};
    const std::vector<Affine> motion = readMotion(dir.file("cut.avi.tsv"));
    const Accuracy before = landmarkAccuracy(tree, kSentence, motion, 1, 25, kWidth, kHeight);
    const Accuracy after = landmarkAccuracy(tree, kSentence, motion, 25, 50, kWidth, kHeight);
    EXPECT_EQ(after.frames, 25);
    EXPECT_LE(before.median, 1.5);
    EXPECT_LE(before.p95, 4.0);
    EXPECT_LE(after.median, 1.5);
    EXPECT_LE(after.p95, 4.0);
    const auto rows = reportRows(dir.file("d:/tomel/final/asfs/arctic_a0007_facemarks.tsv"));
    ASSERT_EQ(rows.size(), 51u);
    EXPECT_EQ(rows[26][1], "detected") << "the cut frame";
}

TEST(Facemarks, SubpixelPointsFollowASmallMotionCloser)
{
    // The photo moved by at most 2 px, losslessly: whole-pixel points can
    // only step, the shape model's own fractions follow in between.
    ScratchDir dir;
    ASSERT_EQ(movePhoto(dir, "small.avi", "--frames 40 --amplitudes 2,1,0,0 --codec ffv1"), 0);
    const std::vector<Affine> motion = readMotion(dir.file("small.avi.tsv"));
    ASSERT_EQ(runFacemarks(dir, "--root whole --sentence 7 small.avi").status, 0);
    const RunResult r = runFacemarks(dir, "--root fine --sentence 7 --subpixel small.avi");
    ASSERT_EQ(r.status, 0) << r.err;
    const SentenceLayout whole {dir.file("whole")}, fine {dir.file("fine")};

    // Frame 0: the same points less the rounding (a layout point is a
    // predictor point or a mean of some, so within half a pixel too), and
    // most of them moved by it.
    const std::vector<Pixel> a = landmarkPixels(whole, kSentence, 0, kWidth, kHeight);
    const std::vector<Pixel> b = landmarkPixels(fine, kSentence, 0, kWidth, kHeight);
    ASSERT_EQ(a.size(), 72u);
    ASSERT_EQ(b.size(), 72u);
    int fractional = 0;
    for (size_t j = 0; j < a.size(); ++j) {
        EXPECT_LE(std::fabs(b[j].x - a[j].x), 0.5 + 1e-4) << j;
        EXPECT_LE(std::fabs(b[j].y - a[j].y), 0.5 + 1e-4) << j;
        fractional += std::hypot(b[j].x - a[j].x, b[j].y - a[j].y) > 1e-3;
    }
    EXPECT_GE(fractional, 60);

    // Against the known motion (measured: median 0.54 px whole, 0.32 px
    // with --subpixel).
    const Accuracy wholeError = landmarkAccuracy(whole, kSentence, motion, 1, 40, kWidth, kHeight);
    const Accuracy fineError = landmarkAccuracy(fine, kSentence, motion, 1, 40, kWidth, kHeight);
    EXPECT_EQ(fineError.frames, 39);
    EXPECT_LE(fineError.median, 0.8 * wholeError.median);
    EXPECT_LE(fineError.p95, 0.8 * wholeError.p95);
}

TEST(Facemarks, FramesWithoutAFaceKeepTheLastLandmarks)
{
    ScratchDir dir;
    ASSERT_EQ(movePhoto(dir, "clip.avi", "--frames 30"), 0);
    // Grey at 0-2 and 13-16, the clip elsewhere.
    spliceClip(dir.file("clip.avi"), dir.file("gaps.avi"), 27,
               [](int k) { return k < 3 || (k >= 13 && k <= 16) ? -1 : k; });
    const RunResult r = runFacemarks(dir, "--sentence 1 --calibration-frame 3 gaps.avi");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("27 frames, 20 with a face"), std::string::npos) << r.err;
    const SentenceLayout tree {dir.path().string()};
    auto text = [&](int k) { return readText(landmarkPath(tree, 1, k)); };
    for (int k : {0, 1, 2})
        EXPECT_EQ(text(k), text(3)) << "frame " << k << " takes the first face found";
    for (int k : {13, 14, 15, 16})
        EXPECT_EQ(text(k), text(12)) << "frame " << k << " keeps frame 12";
    EXPECT_NE(text(17), text(12));
    const auto rows = reportRows(dir.file("d:/tomel/final/asfs/arctic_a0001_facemarks.tsv"));
    ASSERT_EQ(rows.size(), 28u);
    for (int k : {0, 1, 2, 13, 14, 15, 16}) {
        EXPECT_EQ(rows[k + 1][1], "kept") << "frame " << k;
        EXPECT_EQ(rows[k + 1][4], "") << "no box in frame " << k;
        EXPECT_EQ(rows[k + 1][8], "") << "no fit in frame " << k;
        EXPECT_EQ(rows[k + 1][9], "1") << "frame " << k << " is doubtful";
    }
    EXPECT_NE(r.err.find("7 without, 7 doubtful"), std::string::npos) << r.err;
    EXPECT_EQ(rows[4][1], "detected");
    EXPECT_EQ(rows[18][1], "detected");
}

TEST(Facemarks, TwoFacesFollowsTheLarger)
{
    ScratchDir dir;
    cv::Mat photo = cv::imread(fixture("astronaut_face.png"));
    ASSERT_FALSE(photo.empty());
    cv::Mat small, large;
    cv::resize(photo, small, cv::Size(), 0.9, 0.9, cv::INTER_AREA);
    cv::resize(photo, large, cv::Size(), 1.3, 1.3, cv::INTER_LINEAR);
    cv::Mat canvas(400, 720, CV_8UC3, cv::Scalar(112, 116, 120));
    small.copyTo(canvas(cv::Rect(30, 40, small.cols, small.rows)));
    large.copyTo(canvas(cv::Rect(360, 40, large.cols, large.rows)));
    {
        cv::VideoWriter writer(dir.file("two.avi"), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                               canvas.size());
        ASSERT_TRUE(writer.isOpened());
        for (int k = 0; k < 20; ++k)
            writer.write(canvas);
    }
    const RunResult r = runFacemarks(dir, "--sentence 2 --report two.tsv two.avi");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = reportRows(dir.file("two.tsv"));
    ASSERT_EQ(rows.size(), 21u);
    for (size_t k = 1; k < rows.size(); ++k)
        EXPECT_GT(std::stod(rows[k][4]), 360.0) << "box of frame " << k - 1;
}

TEST(Facemarks, NonAviContainerOpensUnderTheTreeName)
{
    ScratchDir dir;
    ASSERT_EQ(movePhoto(dir, "clip.mp4", "--frames 12 --codec mp4v"), 0);
    const RunResult r = runFacemarks(dir, "--root tree --sentence 3 clip.mp4");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string placed = videoPath(SentenceLayout {dir.file("tree")}, 3);
    EXPECT_EQ(readText(placed), readText(dir.file("clip.mp4")));
    cv::VideoCapture capture(placed);
    ASSERT_TRUE(capture.isOpened());
    int frames = 0;
    cv::Mat f;
    while (capture.read(f))
        ++frames;
    EXPECT_EQ(frames, 12);
    const RunResult facereel = runFacereel(dir, "--root tree 3");
    EXPECT_EQ(facereel.status, 0) << facereel.err;
}

TEST(Facemarks, FailuresSayWhatAndStopWithStatus)
{
    ScratchDir dir;
    ASSERT_EQ(movePhoto(dir, "clip.avi", "--frames 6"), 0);
    spliceClip(dir.file("clip.avi"), dir.file("grey.avi"), 6, [](int) { return -1; });
    dir.write("text.avi", "not a video\n");
    // FFmpeg decodes a text file as a picture of its characters: a video
    // without a face.
    dir.write("notes.txt", std::string(40, '#') + "\nnotes, not a video\n");
    dir.write("damaged.dat", std::string(4096, 'x'));
    dir.write("good.list", "1 clip.avi\n");
    dir.write("number.list", "160 clip.avi\nx1 clip.avi\n");
    dir.write("nopath.list", "# sentence, video\n7  \n");
    dir.write("twice.list", "5 clip.avi\n\n5\tgrey.avi\n");
    dir.write("empty.list", "# nothing yet\n\n");
    const std::string clip = readText(dir.file("clip.avi"));
    struct Case {
        const char* what;
        std::string args, environment;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"model missing", "clip.avi", "FACEMARKS_MODEL=/nonexistent/model.dat", 1,
         "install the Debian package libdlib-data"},
        {"video missing", "missing.avi", "", 1, "cannot open video missing.avi"},
        {"not a video", "text.avi", "", 1, "cannot read video text.avi"},
        {"text file", "notes.txt", "", 1, "notes.txt"},
        {"model damaged", "clip.avi", "FACEMARKS_MODEL=damaged.dat", 1,
         "shape model damaged.dat is damaged or not a dlib shape predictor model: reinstall the "
         "Debian package libdlib-data"},
        {"report is the video", "--report clip.avi clip.avi", "", 1,
         "refusing to write the report clip.avi: it is the input clip.avi"},
        {"no face in the calibration frame", "grey.avi", "", 1,
         "no face found in calibration frame 0 of grey.avi"},
        {"calibration frame past the end", "--calibration-frame 6 clip.avi", "", 1,
         "calibration frame 6 is past the end of clip.avi"},
        {"sentence not a number", "--sentence x clip.avi", "", 2,
         "--sentence needs a whole number"},
        {"no video", "--sentence 3", "", 2, "no video given"},
        {"unknown option", "--fast clip.avi", "", 2, "unknown option --fast"},
        {"one report, two sentences", "--report r.tsv clip.avi grey.avi", "", 2,
         "--report names one file, but the run has 2 sentences"},
        {"list missing", "--list missing.list", "", 2, "missing.list"},
        {"list line without a number", "--list number.list", "", 2,
         "list number.list, line 2: 'x1' is no sentence number"},
        {"list line without a video", "--list nopath.list", "", 2,
         "list nopath.list, line 2: no video after sentence 7"},
        {"list names a sentence twice", "--list twice.list", "", 2,
         "list twice.list, line 3: sentence 5 is listed already on line 1"},
        {"list names none", "--list empty.list", "", 2, "list empty.list names no sentence"},
        {"list and --sentence", "--sentence 3 --list good.list", "", 2,
         "--sentence with --list"},
        {"list and videos", "--list good.list clip.avi", "", 2, "--list and videos"},
        {"one tree and a tree per sentence", "--root tree --sentence-trees trees clip.avi", "", 2,
         "--root and --sentence-trees exclude each other: give one"},
        {"trees without a folder", "clip.avi --sentence-trees", "", 2,
         "option --sentence-trees needs a value"},
        {"one report, two trees", "--sentence-trees trees --report r.tsv clip.avi grey.avi", "", 2,
         "--report names one file, but the run has 2 sentences"},
    };
    for (const Case& c : cases) {
        const RunResult r = runFacemarks(dir, c.args, c.environment);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        const std::vector<std::string> lines = splitLines(r.err);
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << c.what << ": " << r.err;
        if (c.status == 1) {
            EXPECT_EQ(lines.size(), 1u) << c.what << ": one error line: " << r.err;
            // A failed run puts no video into the tree.
            EXPECT_FALSE(std::filesystem::exists(videoPath(SentenceLayout {dir.path().string()}, 160)))
                << c.what;
        }
    }
    // The refused report left the video as it was.
    EXPECT_GT(clip.size(), 1000u);
    EXPECT_TRUE(readText(dir.file("clip.avi")) == clip) << "the video was kept";
}

// One run per tree: a live run's lock is respected, a killed run's is taken
// over, and every run removes its lock when it ends.
TEST(Facemarks, TreeLock)
{
    ScratchDir dir;
    ASSERT_EQ(movePhoto(dir, "clip.avi", "--frames 4"), 0);
    const std::string lock = dir.file("tree/.facemarks.lock");
    std::filesystem::create_directories(dir.file("tree"));

    // A live holder: this process, holding the kernel lock.
    dir.write("tree/.facemarks.lock", std::to_string(::getpid()) + "\n");
    const int held = ::open(lock.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    RunResult r = runFacemarks(dir, "--root tree --sentence 2 clip.avi");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "facemarks: another facemarks run (pid " + std::to_string(::getpid()) +
                         ") is writing this tree (lock file tree/.facemarks.lock); run again "
                         "when it has ended\n");
    EXPECT_FALSE(std::filesystem::exists(landmarkPath(SentenceLayout {dir.file("tree")}, 2, 0)));
    ::close(held);

    // A stale lock: its holder is gone.
    dir.write("tree/.facemarks.lock", "999999999\n");
    r = runFacemarks(dir, "--root tree --sentence 2 clip.avi");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(lock)) << "released at the end";

    // Released on an error path too, and on SIGTERM.
    ASSERT_EQ(shell("mkfifo " + quoted(dir.file("pipe"))), 0);
    r = runFacemarks(dir, "--root tree --sentence 2 --report pipe clip.avi");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(lock));
    // The model is a FIFO nobody writes: the run blocks opening it, after it
    // took the lock, so the signal comes while the lock is held whatever the
    // machine's speed. The wait ends if the run ends on its own.
    ASSERT_EQ(shell("mkfifo " + quoted(dir.file("model"))), 0);
    r.status = shell("cd " + quoted(dir.path().string()) + " && (FACEMARKS_MODEL=model " +
                     FACEMARKS_BIN + " --root tree --sentence 2 clip.avi 2> /dev/null & p=$!; "
                     "while [ ! -s tree/.facemarks.lock ] && kill -0 $p 2> /dev/null; do "
                     "sleep 0.05; done; kill -TERM $p; wait $p; [ $? -eq 143 ])");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(std::filesystem::exists(lock));
}

// A report path that is no regular file is written through, never replaced,
// and a FIFO nobody reads is refused at once.
TEST(Facemarks, ReportThatIsNoRegularFile)
{
    ScratchDir dir;
    ASSERT_EQ(movePhoto(dir, "clip.avi", "--frames 4"), 0);
    RunResult r = runFacemarks(dir, "--sentence 2 --report /dev/null clip.avi");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::filesystem::status("/dev/null").type(), std::filesystem::file_type::character);

    ASSERT_EQ(shell("mkfifo " + quoted(dir.file("pipe"))), 0);
    r = runFacemarks(dir, "--sentence 2 --report pipe clip.avi");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write pipe: a FIFO that no process reads"), std::string::npos)
        << r.err;
    EXPECT_EQ(std::filesystem::status(dir.file("pipe")).type(), std::filesystem::file_type::fifo);

    // Through a symbolic link to a regular file: the link stays.
    dir.write("report.tsv", "old\n");
    std::filesystem::create_symlink("report.tsv", dir.file("link.tsv"));
    r = runFacemarks(dir, "--sentence 2 --report link.tsv clip.avi");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.tsv")));
    EXPECT_EQ(reportRows(dir.file("report.tsv")).size(), 5u);
}

// A landmark file that cannot be written stops the run with one line naming
// it: the frames before it keep their files, none after it is written, and
// neither the report nor the video goes into the tree.
TEST(Facemarks, LandmarkFileThatCannotBeWrittenStopsTheRun)
{
    ScratchDir dir;
    ASSERT_EQ(movePhoto(dir, "clip.avi", "--frames 12"), 0);
    const SentenceLayout tree {dir.file("tree")};
    std::filesystem::create_directories(landmarkPath(tree, 2, 3));
    const RunResult r = runFacemarks(dir, "--root tree --sentence 2 clip.avi");
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> lines = splitLines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_NE(lines[0].find("refusing to write " + landmarkPath(SentenceLayout {"tree"}, 2, 3) +
                            ": it is a directory"),
              std::string::npos)
        << r.err;
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(std::filesystem::is_regular_file(landmarkPath(tree, 2, k))) << "frame " << k;
    for (int k = 4; k < 12; ++k)
        EXPECT_FALSE(std::filesystem::exists(landmarkPath(tree, 2, k))) << "frame " << k;
    EXPECT_FALSE(std::filesystem::exists(videoPath(tree, 2)));
}

// A video cut inside its last frame decodes that frame partly: the report
// and the summary say so.
TEST(Facemarks, FramesDecodedWithErrorsAreMarked)
{
    ScratchDir dir;
    ASSERT_EQ(movePhoto(dir, "clip.avi", "--frames 8"), 0);
    const std::string whole = readText(dir.file("clip.avi"));
    const RunResult good = runFacemarks(dir, "--sentence 1 clip.avi");
    ASSERT_EQ(good.status, 0) << good.err;
    EXPECT_NE(good.err.find(", 0 decoded with errors,"), std::string::npos) << good.err;
    dir.write("cut.avi", whole.substr(0, whole.size() * 99 / 100));
    const RunResult r = runFacemarks(dir, "--sentence 2 cut.avi");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = reportRows(dir.file("d:/tomel/final/asfs/arctic_a0002_facemarks.tsv"));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].back(), "decode_errors");
    int marked = 0;
    for (size_t k = 1; k < rows.size(); ++k)
        marked += rows[k].back() == "1";
    EXPECT_EQ(rows.back().back(), "1") << "the cut frame";
    EXPECT_NE(r.err.find("warning: " + std::to_string(marked) + " frames of cut.avi decoded with errors"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(", " + std::to_string(marked) + " decoded with errors,"), std::string::npos)
        << r.err;
    for (const auto& row : reportRows(dir.file("d:/tomel/final/asfs/arctic_a0001_facemarks.tsv")))
        EXPECT_NE(row.back(), "1");
}

// move-photo's failures: its own line only, naming the file and the reason.
TEST(Facemarks, MovePhotoFailuresAreOneLine)
{
    ScratchDir dir;
    dir.write("notes.png", "not a picture\n");
    const struct {
        const char* photo;
        std::string message;
    } cases[] = {
        {"missing.png", "move-photo: cannot read image missing.png: No such file or directory\n"},
        {"notes.png", "move-photo: cannot read image notes.png: not a picture OpenCV decodes\n"},
    };
    for (const auto& c : cases) {
        const int status =
            shell("cd " + quoted(dir.path().string()) + " && " + MOVE_PHOTO_BIN + " --photo " +
                  c.photo + " --out clip.avi --motion clip.tsv 2> err.txt");
        EXPECT_EQ(status, 1) << c.photo;
        EXPECT_EQ(readText(dir.file("err.txt")), c.message);
    }
}

TEST(Facemarks, HelpDescribesTheRun)
{
    ScratchDir dir;
    const RunResult r = runFacemarks(dir, "--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: facemarks"), std::string::npos);
    EXPECT_NE(r.out.find("libdlib-data"), std::string::npos);
}

} // namespace
