// applyFhogFilters against dlib::impl::apply_filters_to_fhog, for every
// instruction set this processor runs: the same bits in every saliency value
// and the same area, with the face detector's five banks on a photograph's
// features at widths across dlib's 8-column blocks, on made-up features
// (signed zeros, subnormal products, products all -0), and with made-up banks
// of other filter lengths, with empty planes, without any pair, and taking
// dlib's whole-filter branch.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "fhog_filters.h"

namespace {

using FeatureImage = dlib::array<dlib::array2d<float>>;

// The face detector's five banks and its feature settings, built once.
struct FaceBanks {
    std::vector<FhogFilterBank> banks;
    int cellSize = 0;
    long padRows = 0, padCols = 0;
};

const FaceBanks& faceBanks()
{
    static const FaceBanks loaded = [] {
        FaceBanks b;
        dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
        const auto& scanner = detector.get_scanner();
        for (unsigned long i = 0; i < detector.num_detectors(); ++i)
            b.banks.push_back(scanner.build_fhog_filterbank(detector.get_w(i)));
        b.cellSize = int(scanner.get_cell_size());
        b.padRows = long(scanner.get_fhog_window_height());
        b.padCols = long(scanner.get_fhog_window_width());
        return b;
    }();
    return loaded;
}

// The photograph at a size, grey, as the detector's features.
void photoFeatures(long width, long height, FeatureImage& feats)
{
    static const cv::Mat photo =
        cv::imread(std::string(FIXTURE_DIR) + "/astronaut_face.png", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(photo.empty());
    cv::Mat sized;
    cv::resize(photo, sized, cv::Size(int(width), int(height)), 0, 0, cv::INTER_AREA);
    const FaceBanks& f = faceBanks();
    dlib::extract_fhog_features(dlib::cv_image<unsigned char>(sized), feats, f.cellSize, f.padRows,
                                f.padCols);
}

// The picture size whose features are `cells` wide (dlib: round(size / cell)
// - 2 cells plus the padding less one).
long pictureSize(long cells, long padding)
{
    return (cells - padding + 3) * faceBanks().cellSize;
}

enum class Values { uniform, signedZeros, subnormal };

void randomFeatures(long nr, long nc, Values kind, unsigned seed, FeatureImage& feats)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    feats.set_max_size(31);
    feats.set_size(31);
    for (unsigned long i = 0; i < feats.size(); ++i) {
        feats[i].set_size(nr, nc);
        for (long r = 0; r < nr; ++r)
            for (long c = 0; c < nc; ++c) {
                const float u = uniform(rng);
                switch (kind) {
                case Values::uniform:
                    feats[i][r][c] = u;
                    break;
                case Values::signedZeros: // products of either sign of zero
                    feats[i][r][c] = u < -0.5f ? -0.0f : u < 0.0f ? 0.0f : u < 0.5f ? u : -u;
                    break;
                case Values::subnormal: // products and sums below FLT_MIN
                    feats[i][r][c] = u * 1e-36f;
                    break;
                }
            }
    }
}

// The same bits as dlib in every value of the saliency image and the same
// area, for each instruction set; the scratch and the saliency image are the
// caller's, kept from call to call as the detector keeps them.
::testing::AssertionResult sameAsDlib(const FhogFilterBank& w, const FeatureImage& feats,
                                      FhogFilterScratch& scratch, dlib::array2d<float>& saliency)
{
    dlib::array2d<float> expected;
    const dlib::rectangle expectedArea = dlib::impl::apply_filters_to_fhog(w, feats, expected);
    const InstructionSet initial = selectedFhogInstructionSet();
    for (InstructionSet set : availableInstructionSets()) {
        forceFhogInstructionSet(set);
        const dlib::rectangle area = applyFhogFilters(w, feats, saliency, scratch);
        forceFhogInstructionSet(initial);
        const char* name = instructionSetName(set);
        if (area != expectedArea)
            return ::testing::AssertionFailure()
                   << name << ": area " << area << ", dlib's " << expectedArea;
        if (saliency.nr() != expected.nr() || saliency.nc() != expected.nc())
            return ::testing::AssertionFailure()
                   << name << ": saliency " << saliency.nr() << " x " << saliency.nc()
                   << ", dlib's " << expected.nr() << " x " << expected.nc();
        for (long r = 0; r < expected.nr(); ++r) {
            if (std::memcmp(&saliency[r][0], &expected[r][0], size_t(expected.nc()) * 4) == 0)
                continue;
            for (long c = 0; c < expected.nc(); ++c)
                if (std::memcmp(&saliency[r][c], &expected[r][c], 4) != 0)
                    return ::testing::AssertionFailure()
                           << name << ": saliency(" << r << ", " << c << ") = " << saliency[r][c]
                           << ", dlib's " << expected[r][c] << " (" << expected.nr() << " x "
                           << expected.nc() << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// A made-up bank of 31 planes whose listed planes have the given numbers of
// pairs, every row filter rowTaps long and every column filter colTaps.
struct PlanePairs {
    unsigned long plane;
    int pairs;
};

FhogFilterBank madeUpBank(long rowTaps, long colTaps, const std::vector<PlanePairs>& planes,
                          unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    FhogFilterBank w;
    w.filters.resize(31);
    w.row_filters.resize(31);
    w.col_filters.resize(31);
    for (auto& f : w.filters) {
        f.set_size(colTaps, rowTaps);
        for (long k = 0; k < f.size(); ++k)
            f(k) = uniform(rng);
    }
    for (const PlanePairs& p : planes)
        for (int j = 0; j < p.pairs; ++j) {
            dlib::matrix<float, 0, 1> row(rowTaps), col(colTaps);
            for (long k = 0; k < rowTaps; ++k)
                row(k) = uniform(rng);
            for (long k = 0; k < colTaps; ++k)
                col(k) = uniform(rng);
            w.row_filters[p.plane].push_back(row);
            w.col_filters[p.plane].push_back(col);
        }
    return w;
}

TEST(FhogFilters, FaceBanksOnThePhotographAtWidthsAcrossTheBlocks)
{
    const FaceBanks& f = faceBanks();
    ASSERT_EQ(f.banks.size(), 5u);
    FhogFilterScratch scratch;
    dlib::array2d<float> saliency;
    FeatureImage feats;
    // Feature widths 10 to 40 (valid widths 1 to 31 for the 10-wide filters:
    // no block, one to three blocks, each with 0 to 7 columns past them), at
    // a few heights; then the 109-pixel fit search and a whole frame.
    const long heights[] = {10, 11, 17, 24, 33};
    for (long cells = 10; cells <= 40; ++cells) {
        const long rows = heights[cells % 5];
        photoFeatures(pictureSize(cells, f.padCols), pictureSize(rows, f.padRows), feats);
        ASSERT_EQ(feats[0].nc(), cells);
        ASSERT_EQ(feats[0].nr(), rows);
        for (size_t b = 0; b < f.banks.size(); ++b)
            EXPECT_TRUE(sameAsDlib(f.banks[b], feats, scratch, saliency))
                << "bank " << b << ", features " << rows << " x " << cells;
    }
    for (cv::Size size : {cv::Size(109, 109), cv::Size(720, 528), cv::Size(64, 64)}) {
        photoFeatures(size.width, size.height, feats);
        for (size_t b = 0; b < f.banks.size(); ++b)
            EXPECT_TRUE(sameAsDlib(f.banks[b], feats, scratch, saliency))
                << "bank " << b << ", picture " << size.width << " x " << size.height;
    }
}

TEST(FhogFilters, FaceBanksOnMadeUpFeatures)
{
    struct Case {
        long nr, nc;
        Values kind;
    };
    const Case cases[] = {
        {10, 10, Values::uniform},     {12, 17, Values::uniform},   {25, 18, Values::uniform},
        {19, 26, Values::uniform},     {40, 57, Values::uniform},   {30, 23, Values::signedZeros},
        {16, 16, Values::signedZeros}, {21, 41, Values::subnormal}, {15, 15, Values::subnormal},
    };
    FhogFilterScratch scratch;
    dlib::array2d<float> saliency;
    FeatureImage feats;
    unsigned seed = 1;
    for (const Case& c : cases) {
        randomFeatures(c.nr, c.nc, c.kind, seed++, feats);
        for (size_t b = 0; b < faceBanks().banks.size(); ++b)
            EXPECT_TRUE(sameAsDlib(faceBanks().banks[b], feats, scratch, saliency))
                << "bank " << b << ", features " << c.nr << " x " << c.nc << ", kind "
                << int(c.kind);
    }
}

TEST(FhogFilters, MadeUpBanksOfOtherFilterLengths)
{
    // Lengths around dlib's three-tap steps (1 and 2 taps: none; 4 and 5: a
    // rest after one step), pairs on a few planes, the first planes empty.
    struct Case {
        long rowTaps, colTaps;
    };
    const Case cases[] = {{1, 1}, {2, 3}, {3, 2}, {4, 5}, {5, 4}, {6, 7}, {11, 8}, {10, 10}};
    const std::vector<PlanePairs> planes = {{2, 2}, {3, 1}, {17, 1}, {30, 3}};
    // Valid widths across one, two and three blocks; valid heights 1 to 12.
    const long widths[] = {1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 33};
    const long heights[] = {1, 2, 5, 12};
    FhogFilterScratch scratch;
    dlib::array2d<float> saliency;
    FeatureImage feats;
    unsigned seed = 100;
    for (const Case& c : cases) {
        const FhogFilterBank w = madeUpBank(c.rowTaps, c.colTaps, planes, seed++);
        for (long width : widths)
            for (long height : heights) {
                const long nr = height + c.colTaps - 1, nc = width + c.rowTaps - 1;
                randomFeatures(nr, nc, Values::uniform, seed++, feats);
                EXPECT_TRUE(sameAsDlib(w, feats, scratch, saliency))
                    << "filters " << c.colTaps << " x " << c.rowTaps << ", features " << nr << " x "
                    << nc;
            }
    }
}

TEST(FhogFilters, ZeroProductsGivePositiveZeros)
{
    // Features all -0 and taps all positive: every product is -0. dlib's sums
    // start at +0 and so stay +0; sums started otherwise would end -0.
    FhogFilterBank w = madeUpBank(10, 10, {{4, 2}, {9, 1}}, 21);
    for (auto* filters : {&w.row_filters, &w.col_filters})
        for (auto& plane : *filters)
            for (auto& f : plane)
                f = dlib::abs(f);
    FeatureImage feats;
    randomFeatures(20, 30, Values::uniform, 22, feats);
    for (unsigned long i = 0; i < feats.size(); ++i)
        dlib::assign_all_pixels(feats[i], -0.0f);
    FhogFilterScratch scratch;
    dlib::array2d<float> saliency;
    EXPECT_TRUE(sameAsDlib(w, feats, scratch, saliency));
}

TEST(FhogFilters, BanksDlibRunsOtherwise)
{
    FeatureImage feats;
    randomFeatures(23, 29, Values::uniform, 7, feats);
    FhogFilterScratch scratch;
    dlib::array2d<float> saliency;

    // Many pairs a plane: dlib applies the whole filters instead.
    FhogFilterBank whole = faceBanks().banks[0];
    for (size_t i = 0; i < whole.row_filters.size(); ++i)
        while (!whole.row_filters[i].empty() && whole.row_filters[i].size() < 4) {
            whole.row_filters[i].push_back(whole.row_filters[i][0]);
            whole.col_filters[i].push_back(whole.col_filters[i][0]);
        }
    ASSERT_GT(whole.num_separable_filters(), 31 * 10 / 3.0);
    EXPECT_TRUE(sameAsDlib(whole, feats, scratch, saliency)) << "whole filters";

    // No pair at all: zeros and an empty area.
    FhogFilterBank none = faceBanks().banks[1];
    for (size_t i = 0; i < none.row_filters.size(); ++i) {
        none.row_filters[i].clear();
        none.col_filters[i].clear();
    }
    EXPECT_TRUE(sameAsDlib(none, feats, scratch, saliency)) << "no pairs";

    // Pairs of different lengths, features smaller than the filters. (Planes
    // of different sizes leave dlib's saliency partly unset: nothing to match.)
    FhogFilterBank mixed = madeUpBank(10, 10, {{0, 1}, {5, 2}}, 3);
    mixed.row_filters[5][1].set_size(7);
    mixed.row_filters[5][1] = dlib::uniform_matrix<float>(7, 1, 0.5f);
    EXPECT_TRUE(sameAsDlib(mixed, feats, scratch, saliency)) << "mixed lengths";
    FeatureImage small;
    randomFeatures(9, 30, Values::uniform, 9, small);
    EXPECT_TRUE(sameAsDlib(faceBanks().banks[3], small, scratch, saliency)) << "9 rows";
    randomFeatures(30, 9, Values::uniform, 10, small);
    EXPECT_TRUE(sameAsDlib(faceBanks().banks[3], small, scratch, saliency)) << "9 columns";
}

TEST(FhogFilters, SecondCallOfASizeKeepsItsMemory)
{
    FeatureImage feats;
    photoFeatures(400, 300, feats);
    FhogFilterScratch scratch;
    dlib::array2d<float> saliency;
    applyFhogFilters(faceBanks().banks[0], feats, saliency, scratch);
    const float* kept[] = {scratch.plane.data(), scratch.rows.data(), scratch.sums.data(),
                           &saliency[0][0]};
    for (const FhogFilterBank& w : faceBanks().banks)
        applyFhogFilters(w, feats, saliency, scratch);
    const float* now[] = {scratch.plane.data(), scratch.rows.data(), scratch.sums.data(),
                          &saliency[0][0]};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(now[k], kept[k]) << "buffer " << k;
}

TEST(FhogFilters, RefusesFeaturesWithoutOnePlanePerFilter)
{
    FeatureImage feats;
    randomFeatures(20, 20, Values::uniform, 11, feats);
    feats.set_size(30);
    FhogFilterScratch scratch;
    dlib::array2d<float> saliency;
    EXPECT_THROW(applyFhogFilters(faceBanks().banks[0], feats, saliency, scratch),
                 std::invalid_argument);
}

} // namespace
