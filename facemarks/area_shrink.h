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
// adds them into memory through a table, one product at a time; here each
// row's sums are computed once, output column by output column, each
// column's sum kept in a register, its taps laid out side by side with those
// of the other columns.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

// One source pixel's share of one output pixel, along one direction.
struct AreaTap {
    int target, source;
    float weight;
};

// The taps and row sums of the last size, kept for the next image.
struct AreaShrinkScratch {
    int srcWidth = -1, srcHeight = -1; // the size and scale the layout is for
    double scale = 0;
    int dstWidth = 0;
    int columnTaps = 0;              // taps per output column (short ones padded)
    std::vector<int> columnSource;   // [tap * dstWidth + column]: a source column
    std::vector<float> columnWeight; // the same: its covered fraction (0 for padding)
    std::vector<int> rowFirst;       // per output row: its first entry in rowSource
    std::vector<int> rowSource;      // source rows, output row by output row
    std::vector<float> rowWeight;    // their covered fractions
    std::vector<float> rowSums;      // [source row * dstWidth + column]
    std::vector<float> outputRow;    // one output row's sums before rounding
    std::vector<AreaTap> taps;       // while laying out: one direction's taps
    std::vector<int> tapCount;       // and each column's count of them
    std::vector<std::uint32_t> blockColumns; // whole ratios: one output row's column sums
    std::vector<std::uint32_t> blockEights;  // ratios of eights: one output row's eight-pixel sums
};

// `src` (8-bit, one channel) shrunk by `scale` into `dst`, as
// cv::resize(src, dst, cv::Size(), scale, scale, cv::INTER_AREA) gives it.
// A whole-number ratio above 2 is OpenCV's average over whole blocks (an
// integer sum per output pixel), also bit for bit. A scale this routine does
// not cover (not below 1, a ratio of 2, which OpenCV averages in vector lanes
// that round otherwise, an output of the input's size or of no pixels) and
// other image types go to cv::resize itself, which also reports what it
// refuses.
void shrinkByArea(const cv::Mat& src, double scale, cv::Mat& dst, AreaShrinkScratch& scratch);
