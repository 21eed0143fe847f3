#pragma once
// dlib's FHOG features of an 8-bit grey image (dlib::extract_fhog_features,
// which the face detector's default_fhog_feature_extractor calls) with the
// same result bit for bit, in less time: the same 31 planes of the same size,
// the same zero border around the features, the same empty planes for an
// image too small to have any.
//
// Every float is formed as dlib forms it in this build (its SSE2 simd8f and
// simd4f, and its scalar code for the columns past the last 8-pixel block):
// the same products and sums in the same order, nothing fused, and each
// orientation bin receives the same votes in the same order (the pixels'
// raster order), so that its sum rounds alike. What changes is how: a
// pixel's gradient, length and four votes are computed several pixels at a
// time in vector lanes from the image rows; its orientation comes from a
// table of dlib's snap for every possible gradient; its four votes go into
// the bins in one addition of four lanes; two pixel rows add their votes
// side by side, the lower a few cells behind; and the cells' norms and
// features run across cells in vector lanes, into buffers of the caller's
// that are kept, so that an image allocates nothing after the first of its
// size.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <dlib/array.h>
#include <dlib/array2d.h>
#include <dlib/image_processing/generic_image.h>

#include "instruction_sets.h"

using FhogFeatureImage = dlib::array<dlib::array2d<float>>;

// An 8-bit grey image in memory: `rows` rows of `columns` bytes, each row
// `stride` bytes after the one before.
struct GreyPixels {
    const unsigned char* data = nullptr;
    long stride = 0;
    long rows = 0, columns = 0;
};

// Reusable buffers, laid out for one image size and cell size and kept.
struct FhogFeatureScratch {
    long rows = -1, columns = -1; // the image size the layout is for
    int cellSize = 0;
    long cellRows = 0, cellColumns = 0; // dlib's cells, without its one-cell margin
    long visibleRows = 0, visibleColumns = 0;
    long binStride = 0;  // floats from one bin's cells to the next bin's, in a cell row
    long cellStride = 0; // floats from one row of norms to the next
    long tailStart = 0;  // the first column dlib takes past its 8-pixel blocks
    long pixels = 0;     // floats in a row buffer, with room past either end

    // The 18 bins of each cell row (dlib's margin included), bin after bin.
    std::vector<float> histogram;
    // The two cell rows a band of pixel rows votes into, side by side.
    std::vector<float> cellPairs;
    std::vector<float> energy;                  // each cell's squared norm
    std::vector<float> blockNorm, blockFactor;  // each 2x2 block's clamp and scale
    std::vector<int32_t> columnCell;            // the cell column a pixel column votes left into
    std::vector<float> columnLeft, columnRight; // its share of the vote to either side
    std::vector<int32_t> cellRuns;              // the first pixel column of each cell column
    std::vector<float> pixelRows;               // three image rows as floats, in turn
    // Two pixel rows' gradients (as indices into the orientation table) and
    // votes, four a pixel.
    std::vector<int32_t> gradient;
    std::vector<float> votes;
};

// The features of `image` with dlib's cell size and filter padding:
// dlib::extract_fhog_features(image, hog, cellSize, filterRowsPadding,
// filterColsPadding) bit for bit. A cell size of 1 (which dlib computes
// another way) goes to dlib's own code. Throws std::invalid_argument for a
// cell size or padding below 1, or an image whose size, stride or pixels
// make no sense.
void extractFhogFeatures(const GreyPixels& image, FhogFeatureImage& hog, int cellSize,
                         int filterRowsPadding, int filterColsPadding, FhogFeatureScratch& scratch);

// The same for any dlib image of 8-bit grey pixels (dlib::cv_image<unsigned
// char>, dlib::array2d<unsigned char>).
template<class Image>
void extractFhogFeatures(const Image& image, FhogFeatureImage& hog, int cellSize,
                         int filterRowsPadding, int filterColsPadding, FhogFeatureScratch& scratch)
{
    static_assert(
        std::is_same<typename dlib::image_traits<Image>::pixel_type, unsigned char>::value,
        "extractFhogFeatures takes 8-bit grey images");
    GreyPixels pixels;
    pixels.data = static_cast<const unsigned char*>(dlib::image_data(image));
    pixels.stride = dlib::width_step(image);
    pixels.rows = dlib::num_rows(image);
    pixels.columns = dlib::num_columns(image);
    extractFhogFeatures(pixels, hog, cellSize, filterRowsPadding, filterColsPadding, scratch);
}

// The variant extractFhogFeatures uses (instruction_sets.h): the best the
// processor has, unless forceFhogFeatureInstructionSet chose another. Every
// variant gives the same bits; they differ only in speed.
InstructionSet selectedFhogFeatureInstructionSet();

// For tests and benchmarks: makes extractFhogFeatures use `set` from now on.
// Returns false, changing nothing, when the processor lacks it.
bool forceFhogFeatureInstructionSet(InstructionSet set);
