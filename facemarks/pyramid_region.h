#pragma once
// Parts of the pictures of dlib's face detector pyramid (dlib::pyramid_down<6>,
// each level 5/6 the size of the one above, resampled bilinearly by
// dlib::resize_image), computed only where a search needs them, with the
// pixels of the whole levels bit for bit.
//
// dlib computes a level's pixels in two ways: four columns at a time, in
// single-precision lanes whose sample positions are summed lane by lane
// from the left edge, up to the first group that would read past the row;
// the columns after it one at a time, in double precision, with another
// rounding. Where each column and row samples the level above depends only
// on the two levels' sizes, so it is laid out once per picture size; a pixel
// is then formed with the arithmetic of the loop that dlib uses for its
// column, whatever part of the level is asked for.
#include <cstdint>
#include <vector>

#include "fhog_features.h"
#include "instruction_sets.h"

// A rectangle of a level's pixels: columns [left, right), rows [top, bottom).
struct PixelRegion {
    long left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};

// How one level samples the level above it.
struct PyramidStep {
    long rows = 0, columns = 0; // this level's size
    long vectorColumns = 0;     // columns dlib forms four at a time; the rest one by one
    std::vector<int32_t> left, right; // per column: the input columns
    std::vector<float> across;        // ... and the weight of the right one
    std::vector<int32_t> top, bottom; // per row: the input rows
    std::vector<double> down;         // ... and the weight of the lower one
};

// Every level's sampling for pictures of one size; level 0 is the picture.
struct PyramidLayout {
    long rows = -1, columns = -1;
    std::vector<PyramidStep> steps; // steps[k - 1] makes level k
};

// Lays out `levels` levels below a picture of `rows` x `columns` pixels
// (kept when it is already laid out for that size and at least as deep).
void layOutPyramid(long rows, long columns, int levels, PyramidLayout& layout);

// Level k's size (level 0: the picture's).
long levelRows(const PyramidLayout& layout, int level);
long levelColumns(const PyramidLayout& layout, int level);

// The parts of levels 1 .. wanted.size() - 1 that a search asked for
// (wanted[k], clipped to the level; wanted[0] is ignored), and the parts of
// the levels above them that they are computed from. Kept from call to call.
struct PyramidRegions {
    std::vector<PixelRegion> held;                // the part of each level held
    std::vector<std::vector<unsigned char>> pixels; // its pixels, row after row
    // Eight columns at a time (AVX2): each group's first input column and the
    // byte shuffles that pick its left and right inputs from there.
    std::vector<int32_t> groupStart;
    std::vector<unsigned char> groupShuffles;
    std::vector<int32_t> groupsLeft; // the groups whose inputs do not fit: four lanes
};

// Computes the wanted parts of the levels below `picture` (laid out for its
// size) as dlib's whole levels hold them.
void computePyramidRegions(const PyramidLayout& layout, const GreyPixels& picture,
                           const std::vector<PixelRegion>& wanted, PyramidRegions& regions);

// The held part of level k (k >= 1) as a picture, from `region`'s corner:
// `region` must lie inside the held part.
GreyPixels heldPixels(const PyramidRegions& regions, int level, const PixelRegion& region);

// The variant computePyramidRegions uses for the columns dlib forms four at
// a time (instruction_sets.h): AVX2 where the processor has it (eight
// columns at a time, their inputs picked by byte shuffles), SSE2 otherwise,
// unless forcePyramidInstructionSet chose. Every variant gives the same bits.
InstructionSet selectedPyramidInstructionSet();

// For tests and benchmarks: makes computePyramidRegions use `set` (AVX-512
// runs the AVX2 variant). Returns false, changing nothing, when the
// processor lacks it.
bool forcePyramidInstructionSet(InstructionSet set);
