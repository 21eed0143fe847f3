// Parts of the detector's pyramid levels against dlib's whole levels: every
// pixel of every part equal, on noise and on the photograph, for picture
// sizes where dlib's four-column loop ends early, late and not at all.
#include <gtest/gtest.h>

#include <random>

#include <dlib/array2d.h>
#include <dlib/image_transforms.h>
#include <dlib/opencv/cv_image.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "pyramid_region.h"
#include "forced_instruction_set.h"

namespace {

// The generator is seeded by the caller and the pixels are drawn row by row, so a given seed and
// size give the same picture again and a failure can be repeated.
cv::Mat noise(int rows, int columns, unsigned seed)
{
    cv::Mat m(rows, columns, CV_8UC1);
    std::mt19937 random(seed);
    // Drawn as int because the standard does not allow character types for this distribution; 0 to
    // 255 makes the cast below lossless.
    std::uniform_int_distribution<int> value(0, 255);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            m.at<unsigned char>(r, c) = static_cast<unsigned char>(value(random));
    return m;
}

GreyPixels view(const cv::Mat& m)
{
    // Hands over the matrix's own pointer, so the matrix has to outlive the view. The step in
    // bytes is also the step in pixels, as there is one byte per pixel.
    return {m.ptr<unsigned char>(), long(m.step[0]), m.rows, m.cols};
}

// dlib's levels 1..levels of `picture`, each shrunk from the one above.
std::vector<dlib::array2d<unsigned char>> dlibLevels(const cv::Mat& picture, int levels)
{
    // One entry more than there are levels, so that the index is the level number; entry 0 stays
    // empty, level 0 being the picture itself.
    std::vector<dlib::array2d<unsigned char>> out(size_t(levels) + 1);
    const dlib::pyramid_down<6> pyramid;
    const dlib::cv_image<unsigned char> image(picture);
    for (int k = 1; k <= levels; ++k) {
        // Level 1 reads the wrapped picture and the deeper ones dlib's own arrays. Each starts
        // from the rounded bytes above it, so a single wrong pixel could carry on downwards.
        if (k == 1)
            pyramid(image, out[1]);
        else
            pyramid(out[size_t(k) - 1], out[size_t(k)]);
    }
    return out;
}

// Every pixel of `region` of level k as dlib has it.
void expectRegion(const std::vector<dlib::array2d<unsigned char>>& expected,
                  const PyramidRegions& regions, int k, const PixelRegion& region,
                  const std::string& what)
{
    // The pixels come back with the region's top left corner at (0, 0), hence the offset by top
    // and left on dlib's side.
    const GreyPixels got = heldPixels(regions, k, region);
    // Mismatches are counted, giving one failure per region instead of one per pixel.
    long wrong = 0;
    for (long r = 0; r < got.rows; ++r)
        for (long c = 0; c < got.columns; ++c)
            wrong += got.data[r * got.stride + c] !=
                     expected[size_t(k)][region.top + r][region.left + c];
    EXPECT_EQ(wrong, 0) << what << ", level " << k << " (" << region.left << "," << region.top
                        << ")-(" << region.right << "," << region.bottom << ")";
}

// Each test runs every variant the processor has.
class PyramidRegionSets : public ForcedInstructionSet<forcePyramidInstructionSet> {};

TEST_P(PyramidRegionSets, WholeLevelsAsDlibsOnEverySize)
{
    // Sizes whose rows end inside dlib's four-column groups in every way,
    // tiny ones and the frame sizes facemarks meets.
    const struct {
        int rows, columns;
    } sizes[] = {{1, 1},   {2, 3},     {7, 5},     {12, 13},   {37, 41},   {80, 81},
                 {99, 100}, {101, 127}, {360, 640}, {528, 720}, {480, 640}, {552, 744}};
    unsigned seed = 1;
    for (const auto& s : sizes) {
        const cv::Mat picture = noise(s.rows, s.columns, seed++);
        const int levels = 8;
        PyramidLayout layout;
        layOutPyramid(s.rows, s.columns, levels, layout);
        const auto expected = dlibLevels(picture, levels);
        std::vector<PixelRegion> wanted(size_t(levels) + 1);
        for (int k = 1; k <= levels; ++k) {
            // Checked before any pixel: the regions are built from these sizes, and a larger level
            // here would index past the end of dlib's array.
            ASSERT_EQ(levelRows(layout, k), long(expected[size_t(k)].nr()));
            ASSERT_EQ(levelColumns(layout, k), long(expected[size_t(k)].nc()));
            // Right and bottom are exclusive, so the level's size closes the region.
            wanted[size_t(k)] = {0, 0, levelColumns(layout, k), levelRows(layout, k)};
        }
        PyramidRegions regions;
        computePyramidRegions(layout, view(picture), wanted, regions);
        // A tiny picture can shrink to nothing before level 8; such levels have no pixels to
        // compare.
        for (int k = 1; k <= levels; ++k)
            if (!wanted[size_t(k)].empty())
                expectRegion(expected, regions, k, wanted[size_t(k)],
                             std::to_string(s.rows) + "x" + std::to_string(s.columns));
    }
}

TEST_P(PyramidRegionSets, PartsOfLevelsAsDlibsWholeLevels)
{
    // The photograph on a frame, and noise: parts at random places, sizes and
    // depths, those touching the edges included; a region past the level is
    // clipped to it.
    const cv::Mat face = cv::imread(FIXTURE_DIR "/astronaut_face.png", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(face.empty());
    cv::Mat frame(528, 720, CV_8UC1, cv::Scalar(100));
    face.copyTo(frame(cv::Rect(200, 100, face.cols, face.rows) & cv::Rect(0, 0, 720, 528)));
    const cv::Mat pictures[] = {frame, noise(361, 643, 7)};
    std::mt19937 random(3);
    for (const cv::Mat& picture : pictures) {
        const int levels = 10;
        PyramidLayout layout;
        layOutPyramid(picture.rows, picture.cols, levels, layout);
        const auto expected = dlibLevels(picture, levels);
        // Shared by all 40 trials of a picture, so whatever one trial leaves behind must not show
        // in the next.
        PyramidRegions regions;
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<PixelRegion> wanted(size_t(levels) + 1);
            for (int k = 1; k <= levels; ++k) {
                // About a third of the levels keep the default region, so a level may be wanted
                // while the one it is shrunk from is not.
                if (random() % 3 == 0)
                    continue;
                const long rows = levelRows(layout, k), columns = levelColumns(layout, k);
                // With 20 columns, left runs from -4 to 15 and the width from 1 to 18, so a part
                // may overhang either edge or miss the level altogether. The cast comes before the
                // subtraction because the draw is unsigned and could wrap below zero.
                const long left = long(random() % columns) - 4, top = long(random() % rows) - 4;
                wanted[size_t(k)] = {left, top, left + 1 + long(random() % (columns / 2 + 8)),
                                     top + 1 + long(random() % (rows / 2 + 8))};
            }
            computePyramidRegions(layout, view(picture), wanted, regions);
            for (int k = 1; k <= levels; ++k) {
                const long rows = levelRows(layout, k), columns = levelColumns(layout, k);
                PixelRegion w = wanted[size_t(k)];
                // The same clipping done by hand, since heldPixels throws when asked for pixels
                // that are not held.
                w = {std::max(w.left, 0L), std::max(w.top, 0L), std::min(w.right, columns),
                     std::min(w.bottom, rows)};
                if (!w.empty())
                    expectRegion(expected, regions, k, w,
                                 "picture " + std::to_string(picture.cols) + ", trial " +
                                     std::to_string(trial));
            }
        }
    }
}

// Both variants are held against the same dlib levels, so they must also agree with each other.
INSTANTIATE_TEST_SUITE_P(Every, PyramidRegionSets,
                         ::testing::Values(InstructionSet::sse2, InstructionSet::avx2),
                         instructionSetTestName);

TEST(PyramidRegion, RefusesAnotherSizeOrADeeperSearch)
{
    PyramidLayout layout;
    layOutPyramid(100, 120, 3, layout);
    const cv::Mat picture = noise(100, 120, 1), other = noise(100, 121, 1);
    PyramidRegions regions;
    // Only the width differs, by one column; two entries reach no deeper than level 1, so depth
    // cannot be the cause.
    EXPECT_THROW(computePyramidRegions(layout, view(other), std::vector<PixelRegion>(2), regions),
                 std::invalid_argument);
    // Five entries reach level 4, one past the three laid out.
    EXPECT_THROW(computePyramidRegions(layout, view(picture), std::vector<PixelRegion>(5), regions),
                 std::invalid_argument);
    // A list shorter than the layout is accepted.
    computePyramidRegions(layout, view(picture), {PixelRegion {}, PixelRegion {0, 0, 10, 10}},
                          regions);
    // One column more than the ten held.
    EXPECT_THROW(heldPixels(regions, 1, PixelRegion {0, 0, 11, 10}), std::invalid_argument);
}

} // namespace
