/*
 * Turns 8-bit BGR pictures into grey ones with integer weights, row by row, leaving other image
 * types to OpenCV. One process-wide choice of instruction set, read once per picture, decides
 * between the eight-pixel and the one-pixel row routine. The wide routine hands the end of each
 * row to the plain one, so both must keep the same arithmetic.
 */
#include "grey_of_bgr.h"

#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include <opencv2/imgproc.hpp>

namespace {

// The weights add up to 32768 = 1 << kShift, so white stays 255 and no result needs clamping. Each
// also fits a signed 16-bit word, as the multiply-adds require.
constexpr int kBlue = 3735, kGreen = 19235, kRed = 9798, kShift = 15;

void greyRowPlain(const uchar* bgr, uchar* grey, int from, int width)
{
    for (int x = from; x < width; ++x) {
        const uchar* p = bgr + 3 * x;
        // Adding half of 32768 rounds to nearest: (10, 200, 90) gives 4782554 >> 15 = 145.
        grey[x] = uchar((p[0] * kBlue + p[1] * kGreen + p[2] * kRed + (1 << (kShift - 1))) >> kShift);
    }
}

// Eight pixels at a time: each 128-bit lane takes four pixels (12 bytes),
// shuffled into 16-bit pairs (b, g) and (r, 1), whose products with
// (blue, green) and (red, half) two multiply-adds sum in 32 bits.
__attribute__((target("avx2"))) void greyRowAvx2(const uchar* bgr, uchar* grey, int width)
{
    const __m256i pickBlueGreen = _mm256_setr_epi8(
        0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1,
        0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
    const __m256i pickRed = _mm256_setr_epi8(
        2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,
        2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    // The 1 sits in the upper word of each pair, beside red, so the multiply-add brings in the
    // rounding half.
    const __m256i one = _mm256_set1_epi32(1 << 16);
    const __m256i blueGreen = _mm256_set1_epi32((kGreen << 16) | kBlue);
    const __m256i redHalf = _mm256_set1_epi32(((1 << (kShift - 1)) << 16) | kRed);
    int x = 0;
    // Each lane loads 16 bytes for its 12: the last group stops 4 bytes
    // short of the row's end.
    for (; 3 * (x + 8) + 4 <= 3 * width; x += 8) {
        const uchar* p = bgr + 3 * x;
        const __m256i pixels = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
        const __m256i bg = _mm256_shuffle_epi8(pixels, pickBlueGreen);
        const __m256i r1 = _mm256_or_si256(_mm256_shuffle_epi8(pixels, pickRed), one);
        const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(bg, blueGreen),
                                             _mm256_madd_epi16(r1, redHalf));
        const __m256i y = _mm256_srli_epi32(sum, kShift);
        // Packing works within each lane, so pixels 0 to 3 end in 32-bit element 0 and pixels 4 to
        // 7 in element 4.
        const __m256i words = _mm256_packs_epi32(y, y);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const std::uint32_t low = std::uint32_t(_mm256_cvtsi256_si32(bytes));
        const std::uint32_t high = std::uint32_t(_mm256_extract_epi32(bytes, 4));
        std::memcpy(grey + x, &low, 4);
        std::memcpy(grey + x + 4, &high, 4);
    }
    greyRowPlain(bgr, grey, x, width);
}

InstructionSetChoice& greyChoice()
{
    static InstructionSetChoice chosen(bestInstructionSet());
    return chosen;
}

} // namespace

void greyOfBgr(const cv::Mat& bgr, cv::Mat& grey)
{
    if (bgr.type() != CV_8UC3 || bgr.dims != 2 || bgr.empty()) {
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        return;
    }
    // create() keeps a buffer that already fits, so a shared one must be let go first.
    if (grey.u && grey.u == bgr.u)
        grey.release(); // never write over the picture being read
    grey.create(bgr.rows, bgr.cols, CV_8UC1);
    // AVX-512 also counts as wide and runs the AVX2 routine.
    const bool wide = greyChoice().selected() != InstructionSet::sse2;
    for (int y = 0; y < bgr.rows; ++y) {
        if (wide)
            greyRowAvx2(bgr.ptr<uchar>(y), grey.ptr<uchar>(y), bgr.cols);
        else
            greyRowPlain(bgr.ptr<uchar>(y), grey.ptr<uchar>(y), 0, bgr.cols);
    }
}

InstructionSet selectedGreyInstructionSet()
{
    return greyChoice().selected();
}

bool forceGreyInstructionSet(InstructionSet set)
{
    return greyChoice().force(set);
}
