#include "skin_model.h"

#include "drawn_face.h"
#include "face_detection.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Cr and Cb planes of the BGR to YCrCb conversion.
void chromaPlanes(const cv::Mat& bgr, cv::Mat& cr, cv::Mat& cb)
{
    cv::Mat ycrcb;
    cv::cvtColor(bgr, ycrcb, cv::COLOR_BGR2YCrCb);
    std::vector<cv::Mat> planes;
    cv::split(ycrcb, planes);
    cr = planes[1];
    cb = planes[2];
}

cv::Vec3b chromaOf(const cv::Scalar& bgr)
{
    cv::Mat one(1, 1, CV_8UC3, bgr), out;
    cv::cvtColor(one, out, cv::COLOR_BGR2YCrCb);
    return out.at<cv::Vec3b>(0, 0);
}

std::string measure(const cv::Mat& bgr, cv::Rect face, int index, SkinModel& model)
{
    cv::Mat cr, cb;
    chromaPlanes(bgr, cr, cb);
    testing::internal::CaptureStdout();
    Console console;
    measureFaceSkin(cr, cb, face, index, model, console);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// A frame with a face rectangle whose inner strip is one colour and whose
// margin columns and surroundings are other colours, so that sampling one
// column too many or too few shows in the statistics.
cv::Mat stripFrame(cv::Size frame, cv::Rect face, int margin, const cv::Scalar& strip)
{
    cv::Mat img(frame, CV_8UC3, cv::Scalar(20, 200, 20));
    img(face).setTo(cv::Scalar(250, 10, 10));
    img(cv::Rect(face.x + margin, face.y, face.width - 2 * margin, face.height)).setTo(strip);
    return img;
}

struct StripCase {
    cv::Size frame;
    cv::Rect face;
    int margin;
    const char* what;
};

TEST(MeasureFaceSkin, UniformStripGivesItsChromaAndZeroVariance)
{
    const cv::Scalar skin(120, 150, 205);
    const std::vector<StripCase> cases = {
        {{320, 240}, {100, 80, 60, 60}, 10, "60 wide: margin 10"},
        {{320, 240}, {40, 30, 51, 70}, 8, "51 wide: 8.5 rounds to 8"},
        {{320, 240}, {40, 30, 57, 70}, 10, "57 wide: 9.5 rounds to 10"},
        {{317, 203}, {200, 100, 90, 90}, 15, "frame width not a multiple of 4"},
    };
    const cv::Vec3b c = chromaOf(skin);
    for (const StripCase& k : cases) {
        SCOPED_TRACE(k.what);
        const cv::Mat img = stripFrame(k.frame, k.face, k.margin, skin);
        SkinModel model;
        const std::string out = measure(img, k.face, 3, model);
        EXPECT_EQ(model.mean[0], double(c[2])); // Cb
        EXPECT_EQ(model.mean[1], double(c[1])); // Cr
        for (double v : model.covariance)
            EXPECT_EQ(v, 0.0);
        char expected[256];
        std::snprintf(expected, sizeof expected,
                      "in face 3: pt1.x= %d pt1.y= %d pt2.x= %d pt2.y= %d\nmeans: %f %f\ncov: "
                      "0.000000 0.000000 0.000000\n",
                      k.face.x, k.face.y, k.face.x + k.face.width, k.face.y + k.face.height,
                      double(c[2]), double(c[1]));
        EXPECT_EQ(out, expected);
    }
}

TEST(MeasureFaceSkin, TwoColourStripGivesSampleStatistics)
{
    // Left half of the 40 x 60 strip one colour, right half another: with
    // N = 2400 samples and half-differences db, dr the sample statistics are
    // N/(N-1) * (db^2, db*dr, dr^2).
    const cv::Rect face(100, 80, 60, 60);
    const cv::Scalar left(120, 150, 205), right(90, 140, 230);
    cv::Mat img = stripFrame({320, 240}, face, 10, left);
    img(cv::Rect(130, 80, 20, 60)).setTo(right);
    const cv::Vec3b l = chromaOf(left), r = chromaOf(right);
    const double db = (double(r[2]) - l[2]) / 2, dr = (double(r[1]) - l[1]) / 2;
    ASSERT_NE(db, 0.0);
    ASSERT_NE(dr, 0.0);
    SkinModel model;
    measure(img, face, 0, model);
    const double f = 2400.0 / 2399.0;
    EXPECT_DOUBLE_EQ(model.mean[0], (double(l[2]) + r[2]) / 2);
    EXPECT_DOUBLE_EQ(model.mean[1], (double(l[1]) + r[1]) / 2);
    EXPECT_DOUBLE_EQ(model.covariance[0], f * db * db);
    EXPECT_DOUBLE_EQ(model.covariance[1], f * db * dr);
    EXPECT_DOUBLE_EQ(model.covariance[2], f * db * dr);
    EXPECT_DOUBLE_EQ(model.covariance[3], f * dr * dr);
}

TEST(MeasureFaceSkin, PlanesWithPaddedRowsAreReadAtTheirOwnRows)
{
    // Planes as views into wider buffers: their rows are padded in memory.
    const cv::Rect face(20, 10, 60, 60);
    const cv::Scalar skin(120, 150, 205);
    const cv::Mat img = stripFrame({101, 90}, face, 10, skin);
    cv::Mat cr, cb;
    chromaPlanes(img, cr, cb);
    cv::Mat crWide(90, 133, CV_8UC1, cv::Scalar(0)), cbWide(90, 129, CV_8UC1, cv::Scalar(255));
    cv::Mat crView = crWide(cv::Rect(0, 0, 101, 90)), cbView = cbWide(cv::Rect(0, 0, 101, 90));
    cr.copyTo(crView);
    cb.copyTo(cbView);
    ASSERT_FALSE(crView.isContinuous());
    SkinModel model;
    testing::internal::CaptureStdout();
    Console console;
    measureFaceSkin(crView, cbView, face, 0, model, console);
    testing::internal::GetCapturedStdout();
    const cv::Vec3b c = chromaOf(skin);
    EXPECT_EQ(model.mean[0], double(c[2]));
    EXPECT_EQ(model.mean[1], double(c[1]));
    EXPECT_EQ(model.covariance[0], 0.0);
    EXPECT_EQ(model.covariance[3], 0.0);
}

// The faces the program hands the skin model: at least 50 px large.
std::vector<cv::Rect> skinFaces(const cv::Mat& frame)
{
    cv::CascadeClassifier cascade(FACE_CASCADE_FILE);
    return detectFaces(cascade, frame, 50);
}

// Builds the model with stdout captured.
std::string build(const cv::Mat& frame, const std::vector<cv::Rect>& faces, SkinModel& model)
{
    Console console;
    testing::internal::CaptureStdout();
    buildSkinModel(frame, faces, model, console);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(BuildSkinModel, DetectedFaceIsReportedAndMeasured)
{
    const cv::Mat frame = drawFace({320, 240}, {160, 125}, {55, 75});
    const cv::Mat untouched = frame.clone();
    SkinModel model;
    const std::string out = build(frame, skinFaces(frame), model);
    EXPECT_EQ(cv::norm(frame, untouched, cv::NORM_INF), 0.0) << "caller's frame changed";

    const std::regex lines("in face 0: pt1.x= (\\d+) pt1.y= (\\d+) pt2.x= (\\d+) pt2.y= (\\d+)\n"
                           "means: \\d+\\.\\d{6} \\d+\\.\\d{6}\ncov: -?\\d+\\.\\d{6} "
                           "-?\\d+\\.\\d{6} -?\\d+\\.\\d{6}\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, lines)) << out;
    const cv::Rect face(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]) - std::stoi(m[1]),
                        std::stoi(m[4]) - std::stoi(m[2]));
    EXPECT_GE(face.width, 50);
    EXPECT_TRUE(face.contains({160, 125})) << face;
    // The model holds the statistics of the reported rectangle.
    SkinModel direct;
    measure(frame, face, 0, direct);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(model.mean[i], direct.mean[i]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(model.covariance[i], direct.covariance[i]);
    EXPECT_GT(model.covariance[0], 0.0); // eyes and mouth lie in the strip
}

// Several faces, from the frame's corners to its middle: every printed line
// and the final model are those of measuring on the whole frame's planes,
// although only the faces' part of the frame is converted.
TEST(BuildSkinModel, FacesAnywhereGiveTheWholeFrameMeasurement)
{
    cv::Mat frame(240, 320, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(256));
    const std::vector<std::vector<cv::Rect>> cases = {
        {cv::Rect(0, 0, 60, 60)},
        {cv::Rect(260, 180, 60, 60)},
        {cv::Rect(100, 40, 70, 90), cv::Rect(0, 150, 55, 55), cv::Rect(250, 0, 70, 80)},
    };
    for (const std::vector<cv::Rect>& faces : cases) {
        SCOPED_TRACE(::testing::PrintToString(faces));
        SkinModel model;
        const std::string out = build(frame, faces, model);
        std::string expected;
        SkinModel direct;
        for (size_t i = 0; i < faces.size(); ++i)
            expected += measure(frame, faces[i], int(i), direct);
        EXPECT_EQ(out, expected);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(model.mean[i], direct.mean[i]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(model.covariance[i], direct.covariance[i]);
    }
}

TEST(BuildSkinModel, NoFaceLeavesModelAndPrintsNothing)
{
    const cv::Mat blank(240, 320, CV_8UC3, cv::Scalar(60, 70, 60));
    ASSERT_TRUE(skinFaces(blank).empty());
    SkinModel model;
    EXPECT_EQ(build(blank, skinFaces(blank), model), "");
    for (double v : model.mean)
        EXPECT_EQ(v, 0.0);
    for (double v : model.covariance)
        EXPECT_EQ(v, 0.0);
}

} // namespace
