/*
 * Builds both integral images in one pass down the picture: each value is a running sum along the
 * row plus the value above it. Row 1 adds to row 0, so the zeros must be written before the loop.
 * layout.oddStart picks the column order: 0 keeps the columns in sequence, otherwise even columns
 * lie from the row's start and odd ones from oddStart on.
 */
#include "haar_integral.h"

#include <algorithm>

namespace {

// Row 0 and column 0 are zero.
void zeroFirstRow(int width, const HaarLayout& layout, uint32_t* sums, uint32_t* squares)
{
    if (layout.oddStart == 0) {
        std::fill(sums, sums + width + 1, 0u);
        std::fill(squares, squares + width + 1, 0u);
        return;
    }
    // Columns 0 to width hold width / 2 + 1 even and (width + 1) / 2 odd ones: for width 4, three
    // (0, 2, 4) and two (1, 3).
    std::fill(sums, sums + width / 2 + 1, 0u);
    std::fill(squares, squares + width / 2 + 1, 0u);
    std::fill(sums + layout.oddStart, sums + layout.oddStart + (width + 1) / 2, 0u);
    std::fill(squares + layout.oddStart, squares + layout.oddStart + (width + 1) / 2, 0u);
}

void plainRow(const uint8_t* pixels, int width, const uint32_t* sumsAbove,
              const uint32_t* squaresAbove, uint32_t* sums, uint32_t* squares)
{
    uint32_t s = 0, q = 0;
    sums[0] = squares[0] = 0;
    for (int x = 0; x < width; ++x) {
        const uint32_t p = pixels[x];
        s += p;
        q += p * p;
        sums[x + 1] = sumsAbove[x + 1] + s;
        squares[x + 1] = squaresAbove[x + 1] + q;
    }
}

// Column c = x + 1 of pixel x: the odd columns come from the even pixels.
void splitRow(const uint8_t* pixels, int width, int oddStart, const uint32_t* sumsAbove,
              const uint32_t* squaresAbove, uint32_t* sums, uint32_t* squares)
{
    uint32_t s = 0, q = 0;
    sums[0] = squares[0] = 0;
    const uint32_t* oddSumsAbove = sumsAbove + oddStart;
    const uint32_t* oddSquaresAbove = squaresAbove + oddStart;
    uint32_t* oddSums = sums + oddStart;
    uint32_t* oddSquares = squares + oddStart;
    int x = 0;
    // Pixel 2j completes column 2j + 1, odd slot j; pixel 2j + 1 completes column 2j + 2, even
    // slot j + 1. At x = 4 these are columns 5 and 6, in slots 2 and 3.
    for (; x + 1 < width; x += 2) {
        const int j = x / 2;
        const uint32_t p0 = pixels[x], p1 = pixels[x + 1];
        s += p0;
        q += p0 * p0;
        oddSums[j] = oddSumsAbove[j] + s;
        oddSquares[j] = oddSquaresAbove[j] + q;
        s += p1;
        q += p1 * p1;
        sums[j + 1] = sumsAbove[j + 1] + s;
        squares[j + 1] = squaresAbove[j + 1] + q;
    }
    // An odd width leaves one pixel, which completes an odd column only: for width 5, column 5 in
    // slot 2.
    if (x < width) {
        const int j = x / 2;
        const uint32_t p0 = pixels[x];
        s += p0;
        q += p0 * p0;
        oddSums[j] = oddSumsAbove[j] + s;
        oddSquares[j] = oddSquaresAbove[j] + q;
    }
}

} // namespace

void haarIntegral(const cv::Mat& picture, const HaarLayout& layout, uint32_t* sums,
                  uint32_t* squares)
{
    CV_Assert(picture.type() == CV_8UC1);
    const int width = picture.cols;
    zeroFirstRow(width, layout, sums, squares);
    for (int y = 0; y < picture.rows; ++y) {
        const uint8_t* pixels = picture.ptr<uint8_t>(y);
        // Widened before multiplying, so that a large picture's row offset cannot overflow int.
        const uint32_t* sumsAbove = sums + size_t(y) * layout.stride;
        const uint32_t* squaresAbove = squares + size_t(y) * layout.stride;
        uint32_t* sumsRow = sums + size_t(y + 1) * layout.stride;
        uint32_t* squaresRow = squares + size_t(y + 1) * layout.stride;
        if (layout.oddStart == 0)
            plainRow(pixels, width, sumsAbove, squaresAbove, sumsRow, squaresRow);
        else
            splitRow(pixels, width, layout.oddStart, sumsAbove, squaresAbove, sumsRow, squaresRow);
    }
}
