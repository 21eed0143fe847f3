#include "area_shrink.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include <emmintrin.h>

#include <opencv2/imgproc.hpp>

// Compiled with -ffp-contract=off (see CMakeLists.txt): a fused multiply-add
// would round once where OpenCV rounds twice.

namespace {

// OpenCV's table of one direction (computeResizeAreaTab): for each output
// pixel in turn, the partly covered source pixel before its span, the whole
// ones inside, the partly covered one after, each with its share of the span.
void areaTaps(int sourceSize, int targetSize, double scale, std::vector<AreaTap>& taps)
{
    taps.clear();
    for (int d = 0; d < targetSize; ++d) {
        const double from = d * scale, to = from + scale;
        const double span = std::min(scale, sourceSize - from);
        int first = static_cast<int>(std::ceil(from)), last = static_cast<int>(std::floor(to));
        last = std::min(last, sourceSize - 1);
        first = std::min(first, last);
        if (first - from > 1e-3)
            taps.push_back({d, first - 1, static_cast<float>((first - from) / span)});
        for (int s = first; s < last; ++s)
            taps.push_back({d, s, static_cast<float>(1.0 / span)});
        if (to - last > 1e-3)
            taps.push_back(
                {d, last, static_cast<float>(std::min(std::min(to - last, 1.), span) / span)});
    }
}

void layOut(const cv::Mat& src, int dstWidth, int dstHeight, double scale, AreaShrinkScratch& s)
{
    // Each new box gives a new scale, so this runs nearly every frame: the
    // lists keep their memory from call to call.
    const double step = 1. / scale;
    std::vector<AreaTap>& taps = s.taps;

    // The columns' taps side by side: tap m of every column in one run, a
    // short column padded with zero weights (adding a zero product leaves a
    // sum of non-negative products as it is).
    areaTaps(src.cols, dstWidth, step, taps);
    std::vector<int>& count = s.tapCount;
    count.assign(size_t(dstWidth), 0);
    for (const AreaTap& t : taps)
        ++count[size_t(t.target)];
    s.columnTaps = *std::max_element(count.begin(), count.end());
    s.columnSource.assign(size_t(s.columnTaps) * size_t(dstWidth), 0);
    s.columnWeight.assign(size_t(s.columnTaps) * size_t(dstWidth), 0.f);
    std::fill(count.begin(), count.end(), 0);
    for (const AreaTap& t : taps) {
        const size_t at = size_t(count[size_t(t.target)]++) * size_t(dstWidth) + size_t(t.target);
        s.columnSource[at] = t.source;
        s.columnWeight[at] = t.weight;
    }
    for (int x = 0; x < dstWidth; ++x)
        for (int m = count[size_t(x)]; m < s.columnTaps; ++m)
            s.columnSource[size_t(m) * size_t(dstWidth) + size_t(x)] = s.columnSource[size_t(x)];

    areaTaps(src.rows, dstHeight, step, taps);
    s.rowFirst.assign(size_t(dstHeight) + 1, 0);
    s.rowSource.clear();
    s.rowWeight.clear();
    for (const AreaTap& t : taps) {
        ++s.rowFirst[size_t(t.target) + 1];
        s.rowSource.push_back(t.source);
        s.rowWeight.push_back(t.weight);
    }
    for (int y = 0; y < dstHeight; ++y)
        s.rowFirst[size_t(y) + 1] += s.rowFirst[size_t(y)];

    s.rowSums.resize(size_t(src.rows) * size_t(dstWidth)); // every row is written before it is read
    s.outputRow.resize(size_t(dstWidth));
    s.srcWidth = src.cols;
    s.srcHeight = src.rows;
    s.scale = scale;
    s.dstWidth = dstWidth;
}

// The column sums of one source row, a column at a time, its sum in a
// register; with the tap count known when compiling, the loop over the
// columns runs without branches. (Gathering the taps of 8 or 16 columns in
// vector lanes measured no faster.)
template<int TAPS>
void rowSumsOf(const uchar* __restrict pixels, const AreaShrinkScratch& s, float* __restrict sums)
{
    const size_t width = size_t(s.dstWidth);
    const int taps = TAPS > 0 ? TAPS : s.columnTaps;
    const int* __restrict from = s.columnSource.data();
    const float* __restrict weight = s.columnWeight.data();
    for (size_t c = 0; c < width; ++c) {
        float sum = static_cast<float>(pixels[from[c]]) * weight[c];
        for (int m = 1; m < taps; ++m)
            sum += static_cast<float>(pixels[from[size_t(m) * width + c]]) *
                   weight[size_t(m) * width + c];
        sums[c] = sum;
    }
}

void rowSums(const uchar* pixels, const AreaShrinkScratch& s, float* sums)
{
    switch (s.columnTaps) {
    case 2:
        rowSumsOf<2>(pixels, s, sums);
        break;
    case 3:
        rowSumsOf<3>(pixels, s, sums);
        break;
    case 4:
        rowSumsOf<4>(pixels, s, sums);
        break;
    default:
        rowSumsOf<0>(pixels, s, sums);
    }
}

// The sums of each eight pixels of `rows` rows from row `top`, at column x:
// 16 columns (two sums, one per 64-bit lane) or, not Wide, 8 (one sum).
template<bool Wide>
__m128i eightPixelSums(const cv::Mat& src, int top, int rows, int x)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    for (int r = 0; r < rows; ++r) {
        const auto* p = reinterpret_cast<const __m128i*>(src.ptr<uchar>(top + r) + x);
        sum = _mm_add_epi64(sum, _mm_sad_epu8(Wide ? _mm_loadu_si128(p) : _mm_loadl_epi64(p), zero));
    }
    return sum;
}

// OpenCV's average over whole blocks (its fast area method) for a whole
// ratio k above 2: an output pixel whose k x k block lies inside the source
// is the block's sum times float(1 / k^2); one whose block the right or
// bottom edge cuts is the mean of its pixels inside, float(sum) / count.
// Both rounded half to even. Each block's sum is an integer, so the order of
// the additions is free: each output row's k source rows are added column by
// column first (16 columns at a time, in 16-bit lanes while k * 255 fits),
// then each block's k columns; for a ratio of eights, each eight pixels of a
// row at once (the sum of absolute differences from zero).
void shrinkByBlocks(const cv::Mat& src, int k, int width, int height, cv::Mat& dst,
                    AreaShrinkScratch& s)
{
    const int wholeColumns = src.cols / k;
    const float scale = 1.f / float(k * k);
    const bool lanes = k <= 65535 / 255;
    // A ratio of eights (the thumbnail's 8): the whole blocks of a row of
    // whole blocks are sums of eight-pixel sums, one instruction each.
    const int eights = k % 8 == 0 ? k / 8 : 0;
    const int eightsEnd = eights ? std::min(wholeColumns, width) * k : 0;
    s.blockColumns.resize(size_t(src.cols));
    s.blockEights.resize(size_t(eightsEnd / 8));
    std::uint32_t* columns = s.blockColumns.data();
    for (int y = 0; y < height; ++y) {
        const int top = y * k, rows = std::min(k, src.rows - top);
        uchar* target = dst.ptr<uchar>(y);
        int x = 0;
        int wholeDone = 0; // output pixels already written
        if (eights && rows == k) {
            std::uint32_t* groups = s.blockEights.data();
            for (; x + 16 <= eightsEnd; x += 16) {
                const __m128i sum = eightPixelSums<true>(src, top, rows, x);
                groups[x / 8] = std::uint32_t(_mm_cvtsi128_si32(sum));
                groups[x / 8 + 1] = std::uint32_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sum, sum)));
            }
            if (x < eightsEnd) {
                groups[x / 8] = std::uint32_t(_mm_cvtsi128_si32(eightPixelSums<false>(src, top, rows, x)));
                x += 8;
            }
            wholeDone = eightsEnd / k;
            for (int c = 0; c < wholeDone; ++c) {
                std::uint32_t sum = 0;
                for (int j = 0; j < eights; ++j)
                    sum += groups[c * eights + j];
                target[c] = cv::saturate_cast<uchar>(float(int(sum)) * scale);
            }
        }
        if (lanes) {
            const __m128i zero = _mm_setzero_si128();
            for (; x + 16 <= src.cols; x += 16) {
                __m128i low = zero, high = zero;
                for (int r = 0; r < rows; ++r) {
                    const __m128i p =
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src.ptr<uchar>(top + r) + x));
                    low = _mm_add_epi16(low, _mm_unpacklo_epi8(p, zero));
                    high = _mm_add_epi16(high, _mm_unpackhi_epi8(p, zero));
                }
                alignas(16) std::uint16_t sums[16];
                _mm_store_si128(reinterpret_cast<__m128i*>(sums), low);
                _mm_store_si128(reinterpret_cast<__m128i*>(sums + 8), high);
                for (int j = 0; j < 16; ++j)
                    columns[x + j] = sums[j];
            }
        }
        for (; x < src.cols; ++x) {
            std::uint32_t sum = 0;
            for (int r = 0; r < rows; ++r)
                sum += src.ptr<uchar>(top + r)[x];
            columns[x] = sum;
        }
        const int whole = rows == k ? std::min(wholeColumns, width) : 0;
        for (int c = wholeDone; c < width; ++c) {
            const int left = c * k, count = std::min(k, src.cols - left);
            std::uint32_t sum = 0;
            for (int j = 0; j < count; ++j)
                sum += columns[left + j];
            target[c] = c < whole ? cv::saturate_cast<uchar>(float(int(sum)) * scale)
                                  : cv::saturate_cast<uchar>(float(int(sum)) / float(count * rows));
        }
    }
}

} // namespace

void shrinkByArea(const cv::Mat& src, double scale, cv::Mat& dst, AreaShrinkScratch& s)
{
    // The sizes and the choice of method as cv::resize makes them.
    const bool covered =
        src.type() == CV_8UC1 && src.dims == 2 && !src.empty() && scale >= DBL_EPSILON && scale < 1;
    const int width = covered ? cv::saturate_cast<int>(src.cols * scale) : 0;
    const int height = covered ? cv::saturate_cast<int>(src.rows * scale) : 0;
    const double step = covered ? 1. / scale : 0;
    const bool wholeRatio = std::abs(step - cv::saturate_cast<int>(step)) < DBL_EPSILON;
    // OpenCV averages 2 x 2 blocks in vector lanes that round halves up.
    if (!covered || width <= 0 || height <= 0 || (width == src.cols && height == src.rows) ||
        (wholeRatio && cv::saturate_cast<int>(step) <= 2)) {
        cv::resize(src, dst, cv::Size(), scale, scale, cv::INTER_AREA);
        return;
    }
    if (dst.u && dst.u == src.u)
        dst.release(); // never write over the image being read
    dst.create(height, width, CV_8UC1);
    if (wholeRatio) {
        shrinkByBlocks(src, cv::saturate_cast<int>(step), width, height, dst, s);
        return;
    }
    if (s.srcWidth != src.cols || s.srcHeight != src.rows || s.scale != scale)
        layOut(src, width, height, scale, s);

    // Each source row's column sums, once, in OpenCV's order.
    for (int y = 0; y < src.rows; ++y)
        rowSums(src.ptr<uchar>(y), s, s.rowSums.data() + size_t(y) * size_t(width));

    // Down the rows, then rounded as saturate_cast<uchar>(float) rounds.
    float* line = s.outputRow.data();
    for (int y = 0; y < height; ++y) {
        const int first = s.rowFirst[size_t(y)], end = s.rowFirst[size_t(y) + 1];
        const float* sums = s.rowSums.data() + size_t(s.rowSource[size_t(first)]) * size_t(width);
        const float beta = s.rowWeight[size_t(first)];
        for (int x = 0; x < width; ++x)
            line[x] = beta * sums[x];
        for (int j = first + 1; j < end; ++j) {
            const float* more = s.rowSums.data() + size_t(s.rowSource[size_t(j)]) * size_t(width);
            const float b = s.rowWeight[size_t(j)];
            for (int x = 0; x < width; ++x)
                line[x] += b * more[x];
        }
        uchar* target = dst.ptr<uchar>(y);
        for (int x = 0; x < width; ++x)
            target[x] = cv::saturate_cast<uchar>(line[x]);
    }
}
