// The warp and the mouth's inside, in process on a drawn picture.
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "face_player.h"

namespace {

// A textured 200x160 picture and a face of 72 points spread over its middle:
// a jaw arc, lips about a closed mouth line and the rest on a grid.
struct Scene {
    cv::Mat photo;
    cv::Point2f face[kMeshFacePoints];
};

Scene makeScene()
{
    Scene s;
    s.photo.create(160, 200, CV_8UC3);
    for (int y = 0; y < s.photo.rows; ++y)
        for (int x = 0; x < s.photo.cols; ++x)
            s.photo.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uint8_t>(128 + 100 * std::sin(x * 0.21)),
                          static_cast<uint8_t>(128 + 100 * std::cos(y * 0.17)),
                          static_cast<uint8_t>((x * 3 + y * 5) % 256));
    for (int i = 0; i < 13; ++i) { // jaw
        const double a = M_PI * (0.1 + 0.8 * i / 12.0);
        s.face[i] = cv::Point2f(static_cast<float>(100 - 40 * std::cos(a)),
                                static_cast<float>(70 + 45 * std::sin(a)));
    }
    const float mouthY = 95;
    const float outer[10][2] = {{80, 95}, {85, 90}, {90, 88}, {100, 89}, {110, 88},
                                {115, 90}, {120, 95}, {112, 101}, {100, 103}, {88, 101}};
    for (int i = 0; i < 10; ++i)
        s.face[13 + i] = cv::Point2f(outer[i][0], outer[i][1]);
    const float inner[8] = {84, 92, 100, 108, 116, 108, 100, 92}; // 23..30 x
    for (int i = 0; i < 8; ++i)
        s.face[23 + i] = cv::Point2f(inner[i], mouthY);
    for (int i = 31; i < kMeshFacePoints; ++i) { // nose, eyes, brows on a grid
        const int j = i - 31;
        s.face[i] = cv::Point2f(75.0f + 6.0f * (j % 9), 45.0f + 4.5f * (j / 9));
    }
    return s;
}

double bilinear(const cv::Mat& img, double x, double y, int c)
{
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int yy, int xx) { return static_cast<double>(img.at<cv::Vec3b>(yy, xx)[c]); };
    return (1 - fy) * ((1 - fx) * at(y0, x0) + fx * at(y0, x0 + 1)) +
           fy * ((1 - fx) * at(y0 + 1, x0) + fx * at(y0 + 1, x0 + 1));
}

} // namespace

TEST(FaceWarp, NeutralFaceIsThePhotoAndAMovedFaceCarriesItsPixels)
{
    Scene s = makeScene();
    FacePlayer player;
    std::string problem;
    ASSERT_TRUE(prepareFacePlayer(s.photo, s.face, player, problem)) << problem;
    cv::Mat out;
    renderFace(player, s.face, nullptr, out);
    EXPECT_EQ(cv::norm(out, s.photo, cv::NORM_INF), 0.0);

    // The whole face shifted by (3.5, -2) px: inside it, every pixel comes
    // from the photo that far back; outside the ring the picture is the photo.
    cv::Point2f moved[kMeshFacePoints];
    const cv::Point2f shift(3.5f, -2.0f);
    for (int i = 0; i < kMeshFacePoints; ++i)
        moved[i] = s.face[i] + shift;
    renderFace(player, moved, nullptr, out);
    double worst = 0;
    for (int y = 60; y < 90; ++y) // between the eyes' grid and the mouth
        for (int x = 82; x < 118; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(out.at<cv::Vec3b>(y, x)[c] -
                                                  bilinear(s.photo, x - shift.x, y - shift.y, c)));
    EXPECT_LE(worst, 1.0);
    EXPECT_EQ(cv::norm(out.rowRange(0, 3), s.photo.rowRange(0, 3), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(out.colRange(0, 3), s.photo.colRange(0, 3), cv::NORM_INF), 0.0);

    // Back to the neutral face: what the moved frame changed is undone.
    renderFace(player, s.face, nullptr, out);
    EXPECT_EQ(cv::norm(out, s.photo, cv::NORM_INF), 0.0);
}

TEST(FaceWarp, PartedLipsShowADarkCavityAndTeeth)
{
    Scene s = makeScene();
    FacePlayer player;
    std::string problem;
    ASSERT_TRUE(prepareFacePlayer(s.photo, s.face, player, problem)) << problem;
    cv::Point2f open[kMeshFacePoints];
    std::copy(s.face, s.face + kMeshFacePoints, open);
    for (int i : {28, 29, 30}) // lower inner lip down 12 px (the middle), 8 px beside
        open[i].y += i == 29 ? 12.0f : 8.0f;
    for (int i : {20, 21, 22})
        open[i].y += 10.0f;
    cv::Mat out;
    renderFace(player, open, nullptr, out);
    const cv::Vec3b middle = out.at<cv::Vec3b>(101, 100);   // well inside the opening
    const cv::Vec3b teeth = out.at<cv::Vec3b>(96, 100);     // just below the upper lip
    EXPECT_LT(middle[0] + middle[1] + middle[2], 200) << middle;
    EXPECT_GT(teeth[0] + teeth[1] + teeth[2], 500) << teeth;

    // A photo whose mouth is already open keeps its own mouth at rest.
    Scene parted = makeScene();
    for (int i : {28, 29, 30})
        parted.face[i].y += 6.0f;
    ASSERT_TRUE(prepareFacePlayer(parted.photo, parted.face, player, problem)) << problem;
    renderFace(player, parted.face, nullptr, out);
    EXPECT_EQ(cv::norm(out, parted.photo, cv::NORM_INF), 0.0);
}

TEST(FaceWarp, PointsOutsideThePhotoAreRefused)
{
    Scene s = makeScene();
    s.face[40].x = 200.5f;
    FacePlayer player;
    std::string problem;
    EXPECT_FALSE(prepareFacePlayer(s.photo, s.face, player, problem));
    EXPECT_NE(problem.find("point 40"), std::string::npos) << problem;
}
