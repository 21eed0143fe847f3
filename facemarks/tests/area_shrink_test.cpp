// The area shrink against cv::resize(..., INTER_AREA) itself, byte for byte.
#include "area_shrink.h"

#include <gtest/gtest.h>

#include <random>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

cv::Mat noise(int rows, int cols, unsigned seed)
{
    cv::Mat image(rows, cols, CV_8UC1);
    std::mt19937 random(seed);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            image.at<uchar>(y, x) = static_cast<uchar>(random() & 255);
    return image;
}

cv::Mat opencvShrink(const cv::Mat& src, double scale)
{
    cv::Mat expected;
    cv::resize(src, expected, cv::Size(), scale, scale, cv::INTER_AREA);
    return expected;
}

void expectSame(const cv::Mat& expected, const cv::Mat& got, const std::string& what)
{
    ASSERT_EQ(expected.size(), got.size()) << what;
    ASSERT_EQ(expected.type(), got.type()) << what;
    EXPECT_EQ(cv::norm(expected, got, cv::NORM_INF), 0) << what;
}

} // namespace

// Sizes and scales around the fit check's (a box of 40 to 400 pixels shown
// 84 wide, its area 1.3 times the box), odd ratios near 1, ratios just off a
// whole number, and extreme ones; one scratch for all, so a layout left from
// another size would show.
TEST(AreaShrink, SameBytesAsOpenCV)
{
    AreaShrinkScratch scratch;
    cv::Mat got;
    unsigned seed = 1;
    for (int box = 85; box <= 400; box += 7) {
        const int side = static_cast<int>(std::ceil(box * 1.3));
        const double scale = 84.0 / (box + 0.37 * (box % 3));
        const cv::Mat src = noise(side, side + box % 5, seed++);
        shrinkByArea(src, scale, got, scratch);
        expectSame(opencvShrink(src, scale), got, "box " + std::to_string(box));
    }
    const struct {
        int rows, cols;
        double scale;
    } cases[] = {
        {113, 113, 84.0 / 87},     {100, 57, 0.999}, {300, 200, 0.3333333}, {64, 64, 0.5000001},
        {90, 700, 0.0125},         {700, 9, 0.13},   {3, 3, 0.4},           {281, 281, 84.0 / 216},
        {361, 641, 0.61803398875}, {2000, 33, 0.05}, {17, 1500, 0.7},       {5, 5, 0.99},
    };
    for (const auto& c : cases) {
        const cv::Mat src = noise(c.rows, c.cols, seed++);
        shrinkByArea(src, c.scale, got, scratch);
        expectSame(opencvShrink(src, c.scale), got,
                   std::to_string(c.rows) + "x" + std::to_string(c.cols) + " by " +
                       std::to_string(c.scale));
    }
}

// A part of a larger picture (rows further apart than its width), a real
// face, and flat or saturated areas, where rounding half to even and the
// clip to 255 show.
TEST(AreaShrink, PicturePartsAndFlatAreas)
{
    AreaShrinkScratch scratch;
    cv::Mat got;
    const cv::Mat face = cv::imread(FIXTURE_DIR "/astronaut_face.png", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(face.empty());
    for (double scale : {0.21, 0.389, 0.73, 0.9655}) {
        const cv::Mat part =
            face(cv::Rect(face.cols / 7, face.rows / 9, face.cols / 2, face.rows / 2));
        ASSERT_GT(part.step[0], size_t(part.cols));
        shrinkByArea(part, scale, got, scratch);
        expectSame(opencvShrink(part, scale), got, "face part by " + std::to_string(scale));
    }
    for (int value : {0, 1, 127, 128, 254, 255}) {
        const cv::Mat flat(97, 131, CV_8UC1, cv::Scalar(value));
        shrinkByArea(flat, 0.37, got, scratch);
        expectSame(opencvShrink(flat, 0.37), got, "flat " + std::to_string(value));
    }
    cv::Mat stripes(90, 90, CV_8UC1);
    for (int y = 0; y < stripes.rows; ++y)
        for (int x = 0; x < stripes.cols; ++x)
            stripes.at<uchar>(y, x) = ((x + y) & 1) ? 255 : 0;
    shrinkByArea(stripes, 0.6, got, scratch);
    expectSame(opencvShrink(stripes, 0.6), got, "stripes");
}

// Whole ratios, OpenCV's average over blocks: sizes that the ratio divides
// and sizes it does not (blocks cut by the right and bottom edges, outputs
// rounded up or down), images smaller than one block, a part of a larger
// picture, the frame thumbnails facemarks takes (one eighth), and a block
// whose sums outgrow 16 bits.
TEST(AreaShrink, WholeRatiosAsOpenCV)
{
    AreaShrinkScratch scratch;
    cv::Mat got;
    unsigned seed = 100;
    for (int k : {2, 3, 4, 5, 7, 8, 9, 12, 16, 300}) {
        for (const cv::Size size : {cv::Size(720, 528), cv::Size(640, 360), cv::Size(255, 93),
                                    cv::Size(252, 100), cv::Size(k + 1, 2 * k - 1),
                                    cv::Size(k - 1, k + 2), cv::Size(1, 37)}) {
            const cv::Mat src = noise(size.height, size.width, seed++);
            const double scale = 1.0 / k;
            const std::string what = std::to_string(size.width) + "x" +
                                     std::to_string(size.height) + " by 1/" + std::to_string(k);
            if (cv::saturate_cast<int>(size.width * scale) == 0 ||
                cv::saturate_cast<int>(size.height * scale) == 0)
                continue; // no output pixel: OpenCV refuses it, as tested below
            shrinkByArea(src, scale, got, scratch);
            expectSame(opencvShrink(src, scale), got, what);
        }
    }
    const cv::Mat face = cv::imread(FIXTURE_DIR "/astronaut_face.png", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(face.empty());
    const cv::Mat part = face(cv::Rect(3, 5, face.cols - 11, face.rows - 7));
    for (int k : {3, 8}) {
        shrinkByArea(part, 1.0 / k, got, scratch);
        expectSame(opencvShrink(part, 1.0 / k), got, "face part by 1/" + std::to_string(k));
    }
}

// What OpenCV does by other means goes to OpenCV: a ratio of 2 (vector
// lanes that round halves up), enlarging, the same size, other types; an
// output that is also the input is not written over while it is read.
TEST(AreaShrink, OtherCasesAsOpenCV)
{
    AreaShrinkScratch scratch;
    cv::Mat got;
    const cv::Mat src = noise(120, 90, 7);
    for (double scale : {0.5, 0.25, 1.0 / 3, 1.0, 1.7, 0.999999}) {
        shrinkByArea(src, scale, got, scratch);
        expectSame(opencvShrink(src, scale), got, "scale " + std::to_string(scale));
    }
    const cv::Mat colour = cv::Mat(40, 60, CV_8UC3, cv::Scalar(10, 200, 90));
    shrinkByArea(colour, 0.7, got, scratch);
    expectSame(opencvShrink(colour, 0.7), got, "colour");

    // The output a part of the very picture being shrunk.
    cv::Mat picture = src.clone();
    const cv::Mat expected = opencvShrink(src, 0.45);
    cv::Mat part = picture(cv::Rect(0, 0, expected.cols, expected.rows));
    shrinkByArea(picture, 0.45, part, scratch);
    expectSame(expected, part, "output inside the input");
    expectSame(src, picture, "the input after");

    EXPECT_THROW(shrinkByArea(cv::Mat(), 0.5, got, scratch), cv::Exception);
    EXPECT_THROW(shrinkByArea(src, 0.001, got, scratch), cv::Exception);
}
