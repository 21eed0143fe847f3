#include "fhog_features.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <dlib/image_transforms/fhog.h>

#include "vector_lanes.h"

// Compiled with -ffp-contract=off (a fused multiply-add would round once
// where dlib rounds twice) and -fno-math-errno (so that square roots run in
// lanes; errno is all it changes), see CMakeLists.txt.

namespace {

// GreyPixels as a dlib image, for dlib's own code.
struct GreyPixelsImage {
    GreyPixels pixels;
};

long num_rows(const GreyPixelsImage& image)
{
    return image.pixels.rows;
}

long num_columns(const GreyPixelsImage& image)
{
    return image.pixels.columns;
}

const void* image_data(const GreyPixelsImage& image)
{
    return image.pixels.data;
}

long width_step(const GreyPixelsImage& image)
{
    return image.pixels.stride;
}

} // namespace

namespace dlib {
template<> struct image_traits<GreyPixelsImage> {
    typedef unsigned char pixel_type;
};
} // namespace dlib

namespace {

constexpr int BINS = 18;   // dlib's contrast-sensitive orientations
constexpr int PLANES = 31; // 18 of them, 9 insensitive, 4 texture
constexpr long MAX_LANES = 16;

// dlib's unit vectors of 9 orientations (doubles it stores as floats).
const double DIRECTIONS[9][2] = {
    {1.0000, 0.0000},  {0.9397, 0.3420},  {0.7660, 0.6428},  {0.500, 0.8660},   {0.1736, 0.9848},
    {-0.1736, 0.9848}, {-0.5000, 0.8660}, {-0.7660, 0.6428}, {-0.9397, 0.3420},
};

// A gradient's components run from -255 to 255; its index in the
// orientation table is gx * GRADIENT_SPAN + gy, from the table's centre.
constexpr int GRADIENT_SPAN = 511;

// dlib's snap of a gradient to one of 18 orientations, as its 8-pixel blocks
// make it. Its scalar code for the columns past the blocks gives the same: the
// same products and sum (a dot product of its 2-vectors is the first product
// plus the second), the same comparisons.
int snap(int gx, int gy)
{
    const float x = float(gx), y = float(gy);
    float best = 0;
    int orientation = 0;
    for (int o = 0; o < 9; ++o) {
        const float dot = x * float(DIRECTIONS[o][0]) + y * float(DIRECTIONS[o][1]);
        if (dot > best) {
            best = dot;
            orientation = o;
        }
        if (-dot > best) {
            best = -dot;
            orientation = o + 9;
        }
    }
    return orientation;
}

// Every gradient's orientation, worked out once: dlib's snap takes 9 dot
// products and 18 comparisons a pixel, most of its time, where the table
// takes one load (the common small gradients share a few cache lines).
const uint8_t* orientationTable()
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(size_t(GRADIENT_SPAN) * GRADIENT_SPAN);
        for (int gx = -255; gx <= 255; ++gx)
            for (int gy = -255; gy <= 255; ++gy)
                t[size_t((gx + 255) * GRADIENT_SPAN + gy + 255)] = uint8_t(snap(gx, gy));
        return t;
    }();
    return table.data() + 255 * GRADIENT_SPAN + 255;
}

template<int L> struct Lanes {
    typedef int32_t I __attribute__((vector_size(4 * L)));
    typedef float F __attribute__((vector_size(4 * L)));
    typedef double D __attribute__((vector_size(4 * L))); // pairs of floats
};

// One pixel row's place in dlib's cells.
struct PixelRow {
    long cellRow;   // dlib's iyp + 1: the upper of the two cell rows the row votes into
    float up, down; // dlib's vy1 and vy0
};

PixelRow pixelRow(long y, int cellSize)
{
    // dlib mixes doubles into these; so do we, to round alike.
    const float yp = float((double(float(y)) + 0.5) / double(float(cellSize)) - 0.5);
    const int iyp = int(std::floor(yp));
    const float vy0 = yp - float(iyp);
    return {iyp + 1, float(1.0 - double(vy0)), vy0};
}

// Lays the buffers out for the image size and cell size, keeping their memory
// when they are large enough. False for an image with no features.
bool layOut(long rows, long columns, int cellSize, FhogFeatureScratch& s)
{
    if (s.rows == rows && s.columns == columns && s.cellSize == cellSize)
        return s.cellRows >= 3 && s.cellColumns >= 3;
    s.rows = rows;
    s.columns = columns;
    s.cellSize = cellSize;
    s.cellRows = long(double(float(rows) / float(cellSize)) + 0.5);
    s.cellColumns = long(double(float(columns) / float(cellSize)) + 0.5);
    if (s.cellRows < 3 || s.cellColumns < 3)
        return false;
    s.visibleRows = std::min(s.cellRows * cellSize, rows) - 1;
    s.visibleColumns = std::min(s.cellColumns * cellSize, columns) - 1;
    long x = 1;
    while (x < s.visibleColumns - 7)
        x += 8;
    s.tailStart = x;

    // Room past every row for the vectors' lanes beyond the last cell.
    s.binStride = roundUpTo(s.cellColumns + 2 + MAX_LANES, MAX_LANES);
    s.cellStride = roundUpTo(s.cellColumns + MAX_LANES, MAX_LANES);
    s.histogram.assign(size_t((s.cellRows + 2) * BINS * s.binStride + MAX_LANES), 0.0f);
    s.cellPairs.assign(size_t(2 * BINS * s.binStride + MAX_LANES), 0.0f);
    s.energy.assign(size_t(s.cellRows * s.cellStride + MAX_LANES), 0.0f);
    s.blockNorm.assign(size_t(s.cellRows * s.cellStride + MAX_LANES), 0.0f);
    s.blockFactor.assign(s.blockNorm.size(), 0.0f);
    s.pixels = columns + 2 * MAX_LANES;
    const size_t pixels = size_t(s.pixels);
    s.gradient.assign(2 * pixels, 0); // two vote slots
    s.votes.assign(8 * pixels, 0.0f);
    s.pixelRows.assign(3 * pixels + 2 * MAX_LANES, 0.0f);

    // Each pixel column's cell and shares: dlib's simd8f arithmetic in its
    // blocks, its double arithmetic past them.
    s.columnCell.assign(pixels, 0);
    s.columnLeft.assign(pixels, 0.0f);
    s.columnRight.assign(pixels, 0.0f);
    for (long c = 1; c < s.visibleColumns; ++c) {
        float xp, vx0, vx1;
        int cell;
        if (c < s.tailStart) {
            xp = (float(c) + 0.5f) / float(cellSize) + 0.5f;
            cell = int(xp);
            vx0 = xp - float(cell);
            vx1 = 1.0f - vx0;
        } else {
            xp = float((double(c) + 0.5) / double(cellSize) - 0.5);
            cell = int(std::floor(xp)) + 1;
            vx0 = xp - float(cell - 1);
            vx1 = float(1.0 - double(vx0));
        }
        s.columnCell[size_t(c)] = cell;
        s.columnLeft[size_t(c)] = vx1;
        s.columnRight[size_t(c)] = vx0;
    }
    s.cellRuns.clear();
    for (long c = 1; c < s.visibleColumns; ++c)
        if (c == 1 || s.columnCell[size_t(c)] != s.columnCell[size_t(c - 1)])
            s.cellRuns.push_back(int32_t(c));
    s.cellRuns.push_back(int32_t(s.visibleColumns));
    return true;
}

// Lanes i and L + i of a and b side by side: a[0], b[0], a[1], b[1], ...
template<class V, size_t... K>
inline __attribute__((always_inline)) void interleave(V& low, V& high, const V& a, const V& b,
                                                      std::index_sequence<K...>)
{
    constexpr size_t L = sizeof...(K);
    low = __builtin_shufflevector(a, b, (K / 2 + (K % 2) * L)...);
    high = __builtin_shufflevector(a, b, (L / 2 + K / 2 + (K % 2) * L)...);
}

// L pixels' gradients (as orientation table indices) and votes, from the
// pixel at column x on, as dlib's blocks compute them: each pixel's votes up
// left, down left, up right and down right side by side.
template<int L>
inline __attribute__((always_inline)) void
pixelLanes(const float* above, const float* at, const float* below, long x, const PixelRow& row,
           int32_t* gradient, float* votes, const FhogFeatureScratch& s)
{
    using V = Lanes<L>;
    using D = typename V::D;
    typename V::F west, east, north, south;
    loadLanes(west, at + x - 1);
    loadLanes(east, at + x + 1);
    loadLanes(north, above + x);
    loadLanes(south, below + x);
    // Differences of bytes, and sums of their squares below 2^24: exact, as
    // in dlib's ints and floats.
    const typename V::F gx = east - west, gy = south - north;
    storeLanes(gradient + x,
               __builtin_convertvector(gx * float(GRADIENT_SPAN) + gy, typename V::I));
    typename V::F v = gx * gx + gy * gy;
    for (int l = 0; l < L; ++l)
        v[l] = __builtin_sqrtf(v[l]);
    typename V::F left, right;
    loadLanes(left, s.columnLeft.data() + x);
    loadLanes(right, s.columnRight.data() + x);
    left *= v;
    right *= v;
    typename V::F leftLow, leftHigh, rightLow, rightHigh;
    interleave(leftLow, leftHigh, typename V::F(row.up * left), typename V::F(row.down * left),
               std::make_index_sequence<L>());
    interleave(rightLow, rightHigh, typename V::F(row.up * right), typename V::F(row.down * right),
               std::make_index_sequence<L>());
    D first, second;
    float* pixel = votes + 4 * x;
    interleave(first, second, D(leftLow), D(rightLow), std::make_index_sequence<L / 2>());
    storeLanes(pixel, first);
    storeLanes(pixel + L, second);
    interleave(first, second, D(leftHigh), D(rightHigh), std::make_index_sequence<L / 2>());
    storeLanes(pixel + 2 * L, first);
    storeLanes(pixel + 3 * L, second);
}

// Image row r as floats.
void floatRow(const GreyPixels& image, long r, float* out)
{
    const uint8_t* p = image.data + r * image.stride;
    for (long c = 0; c < image.columns; ++c)
        out[c] = float(p[c]);
}

// The votes of pixel row y into vote slot `slot`, each pixel's four side by
// side.
template<int L>
inline __attribute__((always_inline)) void pixelRowVotes(const GreyPixels& image, long y, long slot,
                                                         FhogFeatureScratch& s)
{
    const PixelRow row = pixelRow(y, s.cellSize);
    float* rows = s.pixelRows.data() + MAX_LANES;
    const float* above = rows + (y + 2) % 3 * s.pixels;
    const float* at = rows + y % 3 * s.pixels;
    float* below = rows + (y + 1) % 3 * s.pixels;
    floatRow(image, y + 1, below);
    int32_t* gradient = s.gradient.data() + slot * s.pixels;
    float* votes = s.votes.data() + 4 * slot * s.pixels;
    const long visible = s.visibleColumns;
    for (long x = 1; x < visible; x += L)
        pixelLanes<L>(above, at, below, x, row, gradient, votes, s);
    // Past dlib's blocks its scalar code multiplies the shares first.
    for (long x = s.tailStart; x < visible; ++x) {
        const float gx = at[x + 1] - at[x - 1], gy = below[x] - above[x];
        const float v = std::sqrt(gx * gx + gy * gy);
        const float left = s.columnLeft[size_t(x)], right = s.columnRight[size_t(x)];
        float* pixel = votes + 4 * x;
        pixel[0] = row.up * left * v;
        pixel[1] = row.down * left * v;
        pixel[2] = row.up * right * v;
        pixel[3] = row.down * right * v;
    }
}

// s.cellPairs holds the two cell rows a band of pixel rows votes into side
// by side: for each bin, a cell's upper row, its lower row, the next cell's
// upper row, and so on. A pixel's four votes (up and down, into its cell and
// the next) are then one addition of four lanes. Additions at a 16-byte
// boundary let the processor hand a sum straight on to the next addition to
// the same bins, as neighbouring pixels of one orientation need (one that
// half overlaps an earlier one waits for it to reach the cache); so a pixel
// of an odd cell column adds to the two quads around its cells, the other
// lanes zero (a bin is never -0, so adding +0 leaves it as it is).
typedef float Quad __attribute__((vector_size(4 * sizeof(float))));

inline __attribute__((always_inline)) void addQuad(float* bins, const Quad& votes)
{
    Quad sum;
    loadLanes(sum, bins);
    sum += votes;
    storeLanes(bins, sum);
}

// The pixels of one cell column in one pixel row.
struct CellRun {
    const int32_t* gradient;
    const float* votes;
    float* bins; // the cell's quad, or the one before for an odd cell
    long first, end;
    bool odd;
};

inline __attribute__((always_inline)) void addPixelVotes(const CellRun& run, long x,
                                                         const uint8_t* orientations, long binStep)
{
    Quad votes;
    loadLanes(votes, run.votes + 4 * x);
    float* bins = run.bins + orientations[run.gradient[x]] * binStep;
    if (!run.odd) {
        addQuad(bins, votes);
        return;
    }
    const Quad zero = {};
    addQuad(bins, __builtin_shufflevector(zero, votes, 0, 1, 4, 5));
    addQuad(bins + 4, __builtin_shufflevector(votes, zero, 2, 3, 4, 5));
}

void addRunVotes(const CellRun& run, const uint8_t* orientations, long binStep)
{
    for (long x = run.first; x < run.end; ++x)
        addPixelVotes(run, x, orientations, binStep);
}

// Two runs of one length, pixel by pixel: neither waits for the other's sums.
template<bool UpperOdd>
void addTwoRunsVotes(const CellRun& upper, const CellRun& lower, const uint8_t* orientations,
                     long binStep)
{
    CellRun u = upper, l = lower;
    u.odd = UpperOdd;
    l.odd = !UpperOdd;
    for (long k = 0; k < upper.end - upper.first; ++k) {
        addPixelVotes(u, u.first + k, orientations, binStep);
        addPixelVotes(l, l.first + k, orientations, binStep);
    }
}

// The lower of two pixel rows votes this many cell columns behind the upper:
// by then the upper is done with the cells (and quads) the lower adds to.
// Odd, so that side by side one row's cell column is odd, the other's even.
constexpr long ROW_LAG = 3;
static_assert(ROW_LAG % 2 == 1, "rows side by side take cell columns of either parity");

// The votes of the pixel rows in the first `rows` vote slots (one or two rows
// of one band, in order), added in each bin's order. Each row adds its votes
// cell column after cell column, in its pixels' order; two rows go side by
// side, the lower ROW_LAG cell columns behind, so that the additions of one
// row fill the time the other's wait for their sums.
void addVotes(int rows, FhogFeatureScratch& s)
{
    const uint8_t* orientations = orientationTable();
    const long binStep = 2 * s.binStride;
    const long runs = long(s.cellRuns.size()) - 1;
    auto run = [&](long slot, long r) {
        const long first = s.cellRuns[size_t(r)];
        const long cell = s.columnCell[size_t(first)];
        return CellRun {s.gradient.data() + slot * s.pixels,
                        s.votes.data() + 4 * slot * s.pixels,
                        s.cellPairs.data() + 2 * (cell & ~1L),
                        first,
                        s.cellRuns[size_t(r) + 1],
                        (cell & 1) != 0};
    };
    if (rows == 1) {
        for (long r = 0; r < runs; ++r)
            addRunVotes(run(0, r), orientations, binStep);
        return;
    }
    for (long r = 0; r < runs + ROW_LAG; ++r) {
        const bool upper = r < runs, lower = r >= ROW_LAG;
        if (upper && lower) {
            const CellRun u = run(0, r), l = run(1, r - ROW_LAG);
            if (u.end - u.first == l.end - l.first) {
                if (u.odd)
                    addTwoRunsVotes<true>(u, l, orientations, binStep);
                else
                    addTwoRunsVotes<false>(u, l, orientations, binStep);
                continue;
            }
        }
        if (upper)
            addRunVotes(run(0, r), orientations, binStep);
        if (lower)
            addRunVotes(run(1, r - ROW_LAG), orientations, binStep);
    }
}

// Moves the finished upper cell row of s.cellPairs into the histogram, the
// lower into its place, and starts a new lower row.
void finishCellRow(long cellRow, FhogFeatureScratch& s)
{
    float* pairs = s.cellPairs.data();
    float* out = s.histogram.data() + cellRow * BINS * s.binStride;
    const long bins = BINS * s.binStride;
    for (long k = 0; k < bins; ++k) {
        out[k] = pairs[2 * k];
        pairs[2 * k] = pairs[2 * k + 1];
        pairs[2 * k + 1] = 0.0f;
    }
}

// Every pixel's votes, band of pixel rows after band (the rows between two
// cell rows), two rows at a time.
template<int L>
inline __attribute__((always_inline)) void allVotes(const GreyPixels& image, FhogFeatureScratch& s)
{
    std::fill(s.cellPairs.begin(), s.cellPairs.end(), 0.0f);
    floatRow(image, 0, s.pixelRows.data() + MAX_LANES);
    floatRow(image, 1, s.pixelRows.data() + MAX_LANES + s.pixels);
    long cellRow = 0; // the upper of the two rows in s.cellPairs
    for (long y = 1; y < s.visibleRows;) {
        const long band = pixelRow(y, s.cellSize).cellRow;
        for (; cellRow < band; ++cellRow)
            finishCellRow(cellRow, s);
        const int rows =
            y + 1 < s.visibleRows && pixelRow(y + 1, s.cellSize).cellRow == band ? 2 : 1;
        for (int i = 0; i < rows; ++i)
            pixelRowVotes<L>(image, y + i, i, s);
        addVotes(rows, s);
        y += rows;
    }
    for (; cellRow < s.cellRows + 2; ++cellRow)
        finishCellRow(cellRow, s);
}

// Each cell's squared norm, dlib's sum over the 9 orientations.
template<int L> inline __attribute__((always_inline)) void cellEnergy(FhogFeatureScratch& s)
{
    using F = typename Lanes<L>::F;
    const long rowFloats = BINS * s.binStride;
    for (long r = 0; r < s.cellRows; ++r) {
        const float* h = s.histogram.data() + (r + 1) * rowFloats + 1;
        float* out = s.energy.data() + r * s.cellStride;
        for (long c = 0; c < s.cellColumns; c += L) {
            F sum = {};
            for (int o = 0; o < 9; ++o) {
                F a, b;
                loadLanes(a, h + o * s.binStride + c);
                loadLanes(b, h + (o + 9) * s.binStride + c);
                const F both = a + b;
                sum += both * both;
            }
            storeLanes(out + c, sum);
        }
    }
}

// Each 2x2 block of cells' clamp and scale. dlib sums each block in one lane
// of a simd4f for every cell the block touches (four times); the sums are the
// same each time, so once is enough.
template<int L> inline __attribute__((always_inline)) void blockNorms(FhogFeatureScratch& s)
{
    using F = typename Lanes<L>::F;
    const float eps = float(0.0001), clamp = float(0.2), scale = float(0.1);
    for (long a = 0; a + 1 < s.cellRows; ++a) {
        const float* e0 = s.energy.data() + a * s.cellStride;
        const float* e1 = e0 + s.cellStride;
        float* norms = s.blockNorm.data() + a * s.cellStride;
        float* factors = s.blockFactor.data() + a * s.cellStride;
        for (long b = 0; b + 1 < s.cellColumns; b += L) {
            F p, q, r, t;
            loadLanes(p, e0 + b);
            loadLanes(q, e0 + b + 1);
            loadLanes(r, e1 + b);
            loadLanes(t, e1 + b + 1);
            F sum = p + q + r + t + eps;
            for (int l = 0; l < L; ++l)
                sum[l] = __builtin_sqrtf(sum[l]);
            const F norm = clamp * sum;
            storeLanes(norms + b, norm);
            storeLanes(factors + b, scale / norm);
        }
    }
}

// A value's four normalisations (dlib's simd4f lanes, one per block around
// the cell), each clamped and scaled.
template<class F>
inline __attribute__((always_inline)) void normalise(const F& v, const F norm[4], const F factor[4],
                                                     F h[4])
{
    for (int k = 0; k < 4; ++k)
        h[k] = (v < norm[k] ? v : norm[k]) * factor[k];
}

// dlib's sum of a simd4f under SSE2: the two halves added, then their lanes.
template<class F> inline __attribute__((always_inline)) void laneSum(F& sum, const F h[4])
{
    sum = (h[0] + h[2]) + (h[1] + h[3]);
}

template<class F>
inline __attribute__((always_inline)) void putLanes(float* out, const F& v, long count)
{
    if (count >= long(sizeof(F) / sizeof(float)))
        storeLanes(out, v);
    else
        std::memcpy(out, &v, size_t(count) * sizeof(float));
}

// The 31 features of every cell, into the planes inside their zero border.
template<int L>
inline __attribute__((always_inline)) void cellFeatures(const FhogFeatureScratch& s, long hogRows,
                                                        long hogColumns, long rowOffset,
                                                        long columnOffset, FhogFeatureImage& hog)
{
    using F = typename Lanes<L>::F;
    const float texture = float(2 * 0.2357);
    const long rowFloats = BINS * s.binStride, bs = s.binStride;
    float* out[PLANES];
    for (long y = 0; y < hogRows; ++y) {
        for (int p = 0; p < PLANES; ++p)
            out[p] = &hog[size_t(p)][y + rowOffset][columnOffset];
        const float* h = s.histogram.data() + (y + 2) * rowFloats + 2;
        const float* normsAbove = s.blockNorm.data() + y * s.cellStride;
        const float* normsBelow = normsAbove + s.cellStride;
        const float* factorsAbove = s.blockFactor.data() + y * s.cellStride;
        const float* factorsBelow = factorsAbove + s.cellStride;
        for (long x = 0; x < hogColumns; x += L) {
            const long count = hogColumns - x;
            // dlib's lanes: the blocks below right, above right, below left, above left.
            F norm[4], factor[4];
            loadLanes(norm[0], normsBelow + x + 1);
            loadLanes(norm[1], normsAbove + x + 1);
            loadLanes(norm[2], normsBelow + x);
            loadLanes(norm[3], normsAbove + x);
            loadLanes(factor[0], factorsBelow + x + 1);
            loadLanes(factor[1], factorsAbove + x + 1);
            loadLanes(factor[2], factorsBelow + x);
            loadLanes(factor[3], factorsAbove + x);
            F t[4] = {};
            for (int o = 0; o < BINS; o += 3) {
                F part[4];
                for (int j = 0; j < 3; ++j) {
                    F v, e[4], sum;
                    loadLanes(v, h + (o + j) * bs + x);
                    normalise(v, norm, factor, e);
                    laneSum(sum, e);
                    putLanes(out[o + j] + x, sum, count);
                    for (int k = 0; k < 4; ++k)
                        part[k] = j == 0 ? e[k] : part[k] + e[k];
                }
                for (int k = 0; k < 4; ++k)
                    t[k] += part[k];
            }
            for (int o = 0; o < 9; ++o) {
                F a, b, e[4], sum;
                loadLanes(a, h + o * bs + x);
                loadLanes(b, h + (o + 9) * bs + x);
                normalise(F(a + b), norm, factor, e);
                laneSum(sum, e);
                putLanes(out[BINS + o] + x, sum, count);
            }
            for (int k = 0; k < 4; ++k)
                putLanes(out[BINS + 9 + k] + x, F(t[k] * texture), count);
        }
    }
}

struct FeatureLayout {
    long hogRows, hogColumns, rowOffset, columnOffset;
};

template<int L>
inline __attribute__((always_inline)) void features(const GreyPixels& image, FhogFeatureScratch& s,
                                                    const FeatureLayout& g, FhogFeatureImage& hog)
{
    allVotes<L>(image, s);
    cellEnergy<L>(s);
    blockNorms<L>(s);
    cellFeatures<L>(s, g.hogRows, g.hogColumns, g.rowOffset, g.columnOffset, hog);
}

// The features compiled for the baseline instruction set (4 lanes), for AVX2
// (8) and for AVX-512 (16).
void featuresSse2(const GreyPixels& image, FhogFeatureScratch& s, const FeatureLayout& g,
                  FhogFeatureImage& hog)
{
    features<4>(image, s, g, hog);
}

__attribute__((target("avx2"))) void featuresAvx2(const GreyPixels& image, FhogFeatureScratch& s,
                                                  const FeatureLayout& g, FhogFeatureImage& hog)
{
    features<8>(image, s, g, hog);
}

__attribute__((target("avx512f"))) void featuresAvx512(const GreyPixels& image,
                                                       FhogFeatureScratch& s,
                                                       const FeatureLayout& g,
                                                       FhogFeatureImage& hog)
{
    features<16>(image, s, g, hog);
}

InstructionSetChoice& choice()
{
    static InstructionSetChoice chosen(bestInstructionSet());
    return chosen;
}

// dlib's planes: the features inside, zero around them.
void sizePlanes(const FeatureLayout& g, long planeRows, long planeColumns, FhogFeatureImage& hog)
{
    hog.resize(PLANES);
    for (int p = 0; p < PLANES; ++p) {
        dlib::array2d<float>& plane = hog[size_t(p)];
        plane.set_size(planeRows, planeColumns);
        for (long r = 0; r < planeRows; ++r) {
            float* row = &plane[r][0];
            if (r < g.rowOffset || r >= g.rowOffset + g.hogRows) {
                std::fill(row, row + planeColumns, 0.0f);
                continue;
            }
            std::fill(row, row + g.columnOffset, 0.0f);
            std::fill(row + g.columnOffset + g.hogColumns, row + planeColumns, 0.0f);
        }
    }
}

} // namespace

void extractFhogFeatures(const GreyPixels& image, FhogFeatureImage& hog, int cellSize,
                         int filterRowsPadding, int filterColsPadding, FhogFeatureScratch& scratch)
{
    if (cellSize < 1 || filterRowsPadding < 1 || filterColsPadding < 1)
        throw std::invalid_argument("extractFhogFeatures: the cell size and the padding must be "
                                    "at least 1");
    if (image.rows < 0 || image.columns < 0 ||
        (image.rows > 0 && image.columns > 0 &&
         (image.data == nullptr || image.stride < image.columns)))
        throw std::invalid_argument("extractFhogFeatures: the image's size, stride or pixels "
                                    "make no sense");
    if (cellSize == 1) {
        dlib::extract_fhog_features(GreyPixelsImage {image}, hog, 1, filterRowsPadding,
                                    filterColsPadding);
        return;
    }
    if (!layOut(image.rows, image.columns, cellSize, scratch)) {
        // dlib's empty result: 31 planes of no pixels.
        hog.resize(PLANES);
        for (int p = 0; p < PLANES; ++p)
            hog[size_t(p)].set_size(0, 0);
        return;
    }
    FeatureLayout g;
    g.hogRows = scratch.cellRows - 2;
    g.hogColumns = scratch.cellColumns - 2;
    g.rowOffset = (filterRowsPadding - 1) / 2;
    g.columnOffset = (filterColsPadding - 1) / 2;
    sizePlanes(g, g.hogRows + filterRowsPadding - 1, g.hogColumns + filterColsPadding - 1, hog);
    switch (selectedFhogFeatureInstructionSet()) {
    case InstructionSet::avx512:
        featuresAvx512(image, scratch, g, hog);
        break;
    case InstructionSet::avx2:
        featuresAvx2(image, scratch, g, hog);
        break;
    case InstructionSet::sse2:
        featuresSse2(image, scratch, g, hog);
        break;
    }
}

InstructionSet selectedFhogFeatureInstructionSet()
{
    return choice().selected();
}

bool forceFhogFeatureInstructionSet(InstructionSet set)
{
    return choice().force(set);
}
