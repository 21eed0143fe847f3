#pragma once
// A grey image shrunk by averaging over areas, as
// cv::resize(src, dst, cv::Size(), scale, scale, cv::INTER_AREA) shrinks it,
// bit for bit, in less time. Each output pixel is OpenCV's sum: along each
// source row, the pixels under the output pixel's span times their covered
// fractions, added in column order; then down the rows, each row's sum times
// its covered fraction, added in row order; rounded half to even and clipped
// to 0..255. Every product and sum is a float rounding on its own, as in
// OpenCV's code. OpenCV computes the row sums of a source row once for each
// output row it reaches (twice at the boundaries between output rows) and
// scatters them through a table; here each row's sums are computed once,
// output column by output column, with every column's taps laid out side
// by side, and in vector lanes (a lane-wise IEEE product or sum rounds as
// the scalar one does; nothing is fused).
#include <vector>

#include <opencv2/core.hpp>

#include "instruction_sets.h"

// The taps and row sums of the last size, kept for the next image.
struct AreaShrinkScratch {
    int srcWidth = -1, srcHeight = -1, dstWidth = -1, dstHeight = -1;
    double scale = 0;
    int columnTaps = 0;              // taps per output column (short ones padded)
    std::vector<int> columnSource;   // [tap * dstWidth + column]: a source column
    std::vector<float> columnWeight; // the same: its covered fraction (0 for padding)
    std::vector<int> rowFirst;       // per output row: its first entry in rowSource
    std::vector<int> rowSource;      // source rows, output row by output row
    std::vector<float> rowWeight;    // their covered fractions
    std::vector<float> rowSums;      // [source row * dstWidth + column]
    std::vector<float> rowPixels;    // one source row widened to floats
};

// `src` (8-bit, one channel) shrunk by `scale` into `dst`, as
// cv::resize(src, dst, cv::Size(), scale, scale, cv::INTER_AREA) gives it.
// A scale this routine does not cover (not below 1, a whole-number ratio,
// which OpenCV averages by another method, an output of the input's size or
// of no pixels) and other image types go to cv::resize itself, which also
// reports what it refuses.
void shrinkByArea(const cv::Mat& src, double scale, cv::Mat& dst, AreaShrinkScratch& scratch);

// The variant shrinkByArea uses (instruction_sets.h): the best the processor
// has, unless forceAreaShrinkInstructionSet chose another. Every variant gives
// the same bits; they differ only in speed.
InstructionSet selectedAreaShrinkInstructionSet();

// For tests and benchmarks: makes shrinkByArea use `set` from now on.
// Returns false, changing nothing, when the processor lacks it.
bool forceAreaShrinkInstructionSet(InstructionSet set);
