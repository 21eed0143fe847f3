// extractFhogFeatures against dlib::extract_fhog_features, for every
// instruction set this processor runs: the same number of planes, each of the
// same size, and the same bits in every value, the zero border included. On
// random pictures of many sizes (every count of columns past dlib's 8-pixel
// blocks, over several cell sizes and paddings), pictures too small for any
// feature, flat ones, 0/255 patterns, step edges at every angle (every
// orientation bin), a picture holding every possible gradient, and the
// photograph with its pyramid levels; each as a dlib::cv_image over a
// cv::Mat whose rows are further apart than their width and as a
// dlib::array2d.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms/fhog.h>
#include <dlib/opencv/cv_image.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "fhog_features.h"

namespace {

::testing::AssertionResult sameBits(const FhogFeatureImage& got, const FhogFeatureImage& expected)
{
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << got.size() << " planes, dlib's " << expected.size();
    for (size_t p = 0; p < expected.size(); ++p) {
        const dlib::array2d<float>& a = got[p];
        const dlib::array2d<float>& b = expected[p];
        if (a.nr() != b.nr() || a.nc() != b.nc())
            return ::testing::AssertionFailure()
                   << "plane " << p << " is " << a.nr() << " x " << a.nc() << ", dlib's " << b.nr()
                   << " x " << b.nc();
        for (long r = 0; r < b.nr(); ++r) {
            if (std::memcmp(&a[r][0], &b[r][0], size_t(b.nc()) * sizeof(float)) == 0)
                continue;
            for (long c = 0; c < b.nc(); ++c)
                if (std::memcmp(&a[r][c], &b[r][c], sizeof(float)) != 0)
                    return ::testing::AssertionFailure()
                           << "plane " << p << " (" << r << ", " << c << ") = " << a[r][c]
                           << ", dlib's " << b[r][c] << " (" << b.nr() << " x " << b.nc() << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Our features of `image` against dlib's, for each instruction set; the
// scratch and the features are the caller's, kept from call to call as the
// detector keeps them.
template<class Image>
::testing::AssertionResult sameAsDlib(const Image& image, int cellSize, int rowsPadding,
                                      int colsPadding, FhogFeatureScratch& scratch,
                                      FhogFeatureImage& hog)
{
    FhogFeatureImage expected;
    dlib::extract_fhog_features(image, expected, cellSize, rowsPadding, colsPadding);
    const InstructionSet initial = selectedFhogFeatureInstructionSet();
    for (InstructionSet set : availableInstructionSets()) {
        forceFhogFeatureInstructionSet(set);
        extractFhogFeatures(image, hog, cellSize, rowsPadding, colsPadding, scratch);
        forceFhogFeatureInstructionSet(initial);
        ::testing::AssertionResult same = sameBits(hog, expected);
        if (!same)
            return same << " (" << instructionSetName(set) << ")";
    }
    return ::testing::AssertionSuccess();
}

// The same with the picture as both image types the detector hands over: a
// cv_image over a window of a wider cv::Mat (its rows' ends followed by other
// bytes) and an array2d (its last row the end of its memory).
struct Checker {
    FhogFeatureScratch scratch;
    FhogFeatureImage hog;

    ::testing::AssertionResult operator()(const cv::Mat& grey, int cellSize = 8,
                                          int rowsPadding = 1, int colsPadding = 1)
    {
        cv::Mat wide(grey.rows, grey.cols + 11, CV_8UC1, cv::Scalar(201));
        grey.copyTo(wide(cv::Rect(0, 0, grey.cols, grey.rows)));
        const cv::Mat window = wide(cv::Rect(0, 0, grey.cols, grey.rows));
        const dlib::cv_image<unsigned char> view(window);
        ::testing::AssertionResult viewed =
            sameAsDlib(view, cellSize, rowsPadding, colsPadding, scratch, hog);
        if (!viewed)
            return viewed << ", cv_image " << grey.cols << " x " << grey.rows;
        dlib::array2d<unsigned char> copy;
        dlib::assign_image(copy, view);
        ::testing::AssertionResult copied =
            sameAsDlib(copy, cellSize, rowsPadding, colsPadding, scratch, hog);
        if (!copied)
            return copied << ", array2d " << grey.cols << " x " << grey.rows;
        return ::testing::AssertionSuccess();
    }
};

cv::Mat randomPicture(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, 255);
    cv::Mat m(height, width, CV_8UC1);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            m.at<uint8_t>(r, c) = uint8_t(value(rng));
    return m;
}

// dlib's count of the columns past its last 8-pixel block.
int tailColumns(int width, int cellSize)
{
    const int cells = int(float(width) / float(cellSize) + 0.5);
    const int visible = std::min(cells * cellSize, width) - 1;
    int x = 1;
    while (x < visible - 7)
        x += 8;
    return std::max(visible - x, 0);
}

TEST(FhogFeatures, RandomPicturesOfManySizes)
{
    Checker same;
    // Widths and heights 1 to 50 at cell size 8, with the detector's padding
    // and none: no features up to 19 pixels, then 1 to 4 cells of features
    // and 2 to 6 columns past the blocks (all cell size 8 leaves).
    unsigned seed = 1;
    for (int width = 1; width <= 50; ++width) {
        const int height = 1 + (width * 7) % 50;
        const cv::Mat m = randomPicture(width, height, seed++);
        EXPECT_TRUE(same(m, 8, 1, 1));
        EXPECT_TRUE(same(m.t(), 8, 10, 10));
    }
    // Other cell sizes and paddings leave 0 to 7 columns past the blocks.
    struct Case {
        int width, height, cellSize, rowsPadding, colsPadding;
    };
    std::vector<Case> cases;
    std::set<int> tails;
    for (int cellSize : {2, 3, 4, 5, 6, 7, 9, 16})
        for (int width = 3 * cellSize - 2; width <= 3 * cellSize + 40; width += 3) {
            cases.push_back(
                {width, 4 * cellSize + width % 7, cellSize, 1 + width % 4, 2 + width % 5});
            tails.insert(tailColumns(width, cellSize));
        }
    ASSERT_EQ(tails, std::set<int>({0, 1, 2, 3, 4, 5, 6, 7}));
    for (const Case& c : cases)
        EXPECT_TRUE(same(randomPicture(c.width, c.height, seed++), c.cellSize, c.rowsPadding,
                         c.colsPadding))
            << "cell size " << c.cellSize << ", padding " << c.rowsPadding << " x "
            << c.colsPadding;
    // The frame sizes and the fit check's picture.
    for (cv::Size size : {cv::Size(640, 360), cv::Size(720, 528), cv::Size(110, 110)})
        EXPECT_TRUE(same(randomPicture(size.width, size.height, seed++), 8, 10, 10));
}

TEST(FhogFeatures, PicturesTooSmallGiveEmptyPlanes)
{
    // No cells (below half a cell), fewer than 3 either way (below 2.5
    // cells), and the smallest with features.
    struct Case {
        int width, height;
        bool empty;
    };
    const Case cases[] = {{1, 1, true},   {2, 2, true},    {3, 3, true},   {1, 100, true},
                          {100, 1, true}, {3, 100, true},  {19, 19, true}, {19, 64, true},
                          {64, 19, true}, {20, 20, false}, {20, 64, false}};
    Checker same;
    unsigned seed = 40;
    for (const Case& c : cases) {
        const cv::Mat m = randomPicture(c.width, c.height, seed++);
        FhogFeatureImage expected;
        dlib::extract_fhog_features(dlib::cv_image<unsigned char>(m), expected, 8, 10, 10);
        ASSERT_EQ(expected[0].size() == 0, c.empty) << c.width << " x " << c.height;
        EXPECT_TRUE(same(m, 8, 10, 10));
        EXPECT_TRUE(same(m, 8, 1, 1));
    }
    // After features of another size, in the same buffers.
    EXPECT_TRUE(same(randomPicture(64, 48, 50), 8, 10, 10));
    EXPECT_TRUE(same(randomPicture(2, 2, 51), 8, 10, 10));
    EXPECT_TRUE(same(randomPicture(64, 48, 52), 8, 10, 10));
}

TEST(FhogFeatures, FlatAndSaturatedPictures)
{
    Checker same;
    for (int value : {0, 1, 128, 255})
        EXPECT_TRUE(same(cv::Mat(48, 67, CV_8UC1, cv::Scalar(value)), 8, 10, 10))
            << "flat " << value;
    // Checkerboards and stripes of 0 and 255 (the largest gradients), and
    // 0/255 noise.
    std::mt19937 rng(7);
    for (int period : {1, 2, 3, 5, 8}) {
        cv::Mat board(57, 83, CV_8UC1), rows(57, 83, CV_8UC1), columns(57, 83, CV_8UC1),
            noise(57, 83, CV_8UC1);
        for (int r = 0; r < board.rows; ++r)
            for (int c = 0; c < board.cols; ++c) {
                board.at<uint8_t>(r, c) = (r / period + c / period) % 2 ? 255 : 0;
                rows.at<uint8_t>(r, c) = (r / period) % 2 ? 255 : 0;
                columns.at<uint8_t>(r, c) = (c / period) % 2 ? 255 : 0;
                noise.at<uint8_t>(r, c) = rng() % period == 0 ? 255 : 0;
            }
        EXPECT_TRUE(same(board, 8, 10, 10)) << "checkerboard " << period;
        EXPECT_TRUE(same(rows, 8, 10, 10)) << "rows " << period;
        EXPECT_TRUE(same(columns, 8, 10, 10)) << "columns " << period;
        EXPECT_TRUE(same(noise, 8, 10, 10)) << "noise " << period;
    }
}

TEST(FhogFeatures, EdgesAtEveryAngle)
{
    // A straight step from dark to light through the picture at angles a
    // degree apart, steep (0 to 255) and soft (a ramp): every orientation of
    // either sign, and gradients straight up or down, whose dot products with
    // orientations 4 and 5 tie (dlib takes the first).
    Checker same;
    std::vector<bool> seen(18, false);
    for (int degrees = 0; degrees < 360; ++degrees) {
        const double a = degrees * M_PI / 180;
        cv::Mat step(52, 61, CV_8UC1), ramp(52, 61, CV_8UC1);
        for (int r = 0; r < step.rows; ++r)
            for (int c = 0; c < step.cols; ++c) {
                const double d = (c - 30.3) * std::cos(a) + (r - 25.7) * std::sin(a);
                step.at<uint8_t>(r, c) = d > 0 ? 255 : 0;
                ramp.at<uint8_t>(r, c) = uint8_t(std::min(255.0, std::max(0.0, 128 + 9 * d)));
            }
        EXPECT_TRUE(same(step, 8, 10, 10)) << "step at " << degrees << " degrees";
        EXPECT_TRUE(same(ramp, 8, 1, 1)) << "ramp at " << degrees << " degrees";
        for (int o = 0; o < 18; ++o) // the ramp's features
            for (long r = 0; r < same.hog[size_t(o)].nr(); ++r)
                for (long c = 0; c < same.hog[size_t(o)].nc(); ++c)
                    seen[size_t(o)] = seen[size_t(o)] || same.hog[size_t(o)][r][c] != 0;
    }
    for (int o = 0; o < 18; ++o)
        EXPECT_TRUE(seen[size_t(o)]) << "no edge voted into orientation " << o;
}

TEST(FhogFeatures, EveryPossibleGradient)
{
    // Pixels on a grid of every third row and column, whose four neighbours
    // belong to them alone, take each of the 511 x 511 gradients once (the
    // other pixels random), so that every entry of the orientation table
    // meets dlib's own snap.
    std::mt19937 rng(11);
    const int side = 3 * 511;
    cv::Mat m(side, side, CV_8UC1);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            m.at<uint8_t>(r, c) = uint8_t(rng());
    auto pair = [&](int difference, uint8_t& low, uint8_t& high) {
        const int from = std::max(0, -difference), to = std::min(255, 255 - difference);
        low = uint8_t(from + int(rng() % unsigned(to - from + 1)));
        high = uint8_t(low + difference);
    };
    for (int gx = -255; gx <= 255; ++gx)
        for (int gy = -255; gy <= 255; ++gy) {
            const int r = 3 * (gy + 255) + 1, c = 3 * (gx + 255) + 1;
            pair(gx, m.at<uint8_t>(r, c - 1), m.at<uint8_t>(r, c + 1));
            pair(gy, m.at<uint8_t>(r - 1, c), m.at<uint8_t>(r + 1, c));
        }
    Checker same;
    EXPECT_TRUE(same(m, 8, 1, 1));
}

// The photograph, grey.
cv::Mat photograph()
{
    const cv::Mat photo =
        cv::imread(std::string(FIXTURE_DIR) + "/astronaut_face.png", cv::IMREAD_GRAYSCALE);
    EXPECT_FALSE(photo.empty());
    return photo;
}

TEST(FhogFeatures, PhotographAndItsPyramidLevels)
{
    // With the detector's own cell size and window padding, as it searches.
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    const auto& scanner = detector.get_scanner();
    const int cellSize = int(scanner.get_cell_size());
    const int rowsPadding = int(scanner.get_fhog_window_height());
    const int colsPadding = int(scanner.get_fhog_window_width());

    const cv::Mat photo = photograph();
    Checker same;
    for (cv::Size size : {photo.size(), cv::Size(640, 360), cv::Size(720, 528), cv::Size(109, 109),
                          cv::Size(110, 110)}) {
        cv::Mat sized;
        cv::resize(photo, sized, size, 0, 0, cv::INTER_AREA);
        EXPECT_TRUE(same(sized, cellSize, rowsPadding, colsPadding))
            << "photograph at " << size.width << " x " << size.height;

        // The pyramid's levels, each an array2d as the scan holds them.
        const dlib::pyramid_down<6> pyramid;
        dlib::array2d<unsigned char> level, smaller;
        pyramid(dlib::cv_image<unsigned char>(sized), level);
        for (int l = 1; l <= 20 && level.nr() > 2 && level.nc() > 2; ++l) {
            EXPECT_TRUE(
                sameAsDlib(level, cellSize, rowsPadding, colsPadding, same.scratch, same.hog))
                << "level " << l << " of " << size.width << " x " << size.height;
            pyramid(level, smaller);
            dlib::swap(level, smaller);
        }
    }
}

TEST(FhogFeatures, CellSizeOneIsDlibsOwn)
{
    Checker same;
    EXPECT_TRUE(same(randomPicture(37, 29, 60), 1, 3, 4));
    EXPECT_TRUE(same(photograph(), 1, 1, 1));
}

TEST(FhogFeatures, SecondPictureOfASizeKeepsItsMemory)
{
    FhogFeatureScratch scratch;
    FhogFeatureImage hog;
    const cv::Mat photo = photograph();
    extractFhogFeatures(dlib::cv_image<unsigned char>(photo), hog, 8, 10, 10, scratch);
    auto buffers = [&] {
        std::vector<const void*> kept = {scratch.histogram.data(), scratch.energy.data(),
                                         scratch.blockNorm.data(), scratch.gradient.data(),
                                         scratch.votes.data(),     scratch.cellPairs.data()};
        for (size_t p = 0; p < hog.size(); ++p)
            kept.push_back(&hog[p][0][0]);
        return kept;
    };
    const std::vector<const void*> kept = buffers();
    const cv::Mat other = randomPicture(photo.cols, photo.rows, 70);
    extractFhogFeatures(dlib::cv_image<unsigned char>(other), hog, 8, 10, 10, scratch);
    EXPECT_EQ(buffers(), kept);
}

TEST(FhogFeatures, RefusesNonsense)
{
    FhogFeatureScratch scratch;
    FhogFeatureImage hog;
    const cv::Mat m = randomPicture(40, 30, 80);
    const dlib::cv_image<unsigned char> image(m);
    EXPECT_THROW(extractFhogFeatures(image, hog, 0, 1, 1, scratch), std::invalid_argument);
    EXPECT_THROW(extractFhogFeatures(image, hog, 8, 0, 1, scratch), std::invalid_argument);
    EXPECT_THROW(extractFhogFeatures(image, hog, 8, 1, -2, scratch), std::invalid_argument);
    GreyPixels pixels;
    pixels.data = m.data;
    pixels.stride = 40;
    pixels.rows = 30;
    pixels.columns = 40;
    EXPECT_NO_THROW(extractFhogFeatures(pixels, hog, 8, 1, 1, scratch));
    GreyPixels narrow = pixels;
    narrow.stride = 39;
    EXPECT_THROW(extractFhogFeatures(narrow, hog, 8, 1, 1, scratch), std::invalid_argument);
    GreyPixels none = pixels;
    none.data = nullptr;
    EXPECT_THROW(extractFhogFeatures(none, hog, 8, 1, 1, scratch), std::invalid_argument);
    GreyPixels negative = pixels;
    negative.rows = -1;
    EXPECT_THROW(extractFhogFeatures(negative, hog, 8, 1, 1, scratch), std::invalid_argument);
}

} // namespace
