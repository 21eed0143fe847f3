/*
 * Forms chosen rectangles of the levels of an image pyramid, each level five sixths the size of
 * the one above, with the sums dlib's resize loop uses. layOutPyramid works out once per picture
 * size which input columns and rows each output pixel samples, and with what weights.
 * computePyramidRegions needs that layout: it goes from the deepest level up to find what each
 * level must hold, then from the picture down to form the pixels, each level from the one before.
 * heldPixels then gives views into the result. The SSE2 and AVX2 paths must agree bit for bit, so
 * the order and precision of the arithmetic matter throughout.
 */
#include "pyramid_region.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <immintrin.h>

namespace {

// dlib::pyramid_down<6>'s size for the level below one of `size` pixels.
long shrunk(long size)
{
    // The division drops the remainder: 640 gives 533, then 444, then 370. A size of 1 gives 0, so
    // a deep enough level is empty.
    return (5 * size) / 6;
}

// Where dlib::resize_image's bilinear loops sample the input for each
// output column and row (its grey-image overload, in this build's SSE2
// lanes): the same sums in the same precision, so the same positions.
void layOutStep(long rowsIn, long columnsIn, PyramidStep& step)
{
    // The caller sets step.rows and step.columns first; every table is sized from them.
    const long rows = step.rows, columns = step.columns;
    step.left.assign(size_t(columns), 0);
    step.right.assign(size_t(columns), 0);
    step.across.assign(size_t(columns), 0.0f);
    step.top.assign(size_t(rows), 0);
    step.bottom.assign(size_t(rows), 0);
    step.down.assign(size_t(rows), 0.0);
    step.vectorColumns = 0;
    // With no pixels to place, the zero-filled tables stand.
    if (rows == 0 || columns == 0 || rowsIn == 0 || columnsIn == 0)
        return;
    // The scale maps the first column to the first and the last to the last: 12 columns into 10
    // give 11/9, about 1.222. The max keeps a level of a single column or row from dividing by
    // zero.
    const double xScale = (columnsIn - 1) / double(std::max<long>(columns - 1, 1));
    const double yScale = (rowsIn - 1) / double(std::max<long>(rows - 1, 1));

    // Starts one step early because the loop adds before it uses the value, so row 0 lands on 0.
    // The position is summed up rather than computed as r * yScale: the rounding of each addition
    // is part of the result to match.
    double y = -yScale;
    for (long r = 0; r < rows; ++r) {
        y += yScale;
        const long top = long(std::floor(y));
        step.top[size_t(r)] = int32_t(top);
        // The last row falls on the last input row, which has no row below it, so both samples are
        // then the same row.
        step.bottom[size_t(r)] = int32_t(std::min(top + 1, rowsIn - 1));
        step.down[size_t(r)] = y - top;
    }

    // Four lanes, each starting at its own column and stepped by four
    // columns in single precision, until a group's last lane would read
    // past the row.
    const double x = -4 * xScale;
    // For 12 columns into 10 the lanes start near -4.89, -3.67, -2.44 and -1.22; the first step
    // brings them to 0, 1.22, 2.44 and 3.67.
    float lane[4] = {float(x), float(x + xScale), float(x + 2 * xScale), float(x + 3 * xScale)};
    const float laneStep = float(4 * xScale);
    long c = 0;
    for (;; c += 4) {
        int32_t left[4];
        float across[4];
        for (int j = 0; j < 4; ++j) {
            lane[j] += laneStep;
            left[j] = int32_t(lane[j]); // truncation, as the lanes convert
            across[j] = lane[j] - float(left[j]);
        }
        // The whole group is given up when its last lane has no right neighbour, even if its first
        // lanes would fit. For 12 columns into 10, the group at column 8 has its last lane near
        // 13.4, so the lanes cover columns 0 to 7 and columns 8 and 9 go to the loop below.
        if (left[3] + 1 >= columnsIn)
            break;
        for (int j = 0; j < 4 && c + j < columns; ++j) {
            step.left[size_t(c + j)] = left[j];
            step.right[size_t(c + j)] = left[j] + 1;
            step.across[size_t(c + j)] = across[j];
        }
    }
    // formPixels splits each row here: columns before this one are rounded to nearest from float
    // sums, those from it on follow the other formula and are truncated.
    step.vectorColumns = std::min(c, columns);

    // The columns after it, one at a time in double precision.
    double xd = -xScale + double(c) * xScale;
    // In the same example column 8 lies near 9.78, so it samples columns 9 and 10 with weight
    // 0.78.
    for (long cc = c; cc < columns; ++cc) {
        xd += xScale;
        const long left = long(std::floor(xd));
        step.left[size_t(cc)] = int32_t(left);
        step.right[size_t(cc)] = int32_t(std::min(left + 1, columnsIn - 1));
        step.across[size_t(cc)] = float(xd - left);
    }
}

// Right and bottom are exclusive. A region wholly outside the level would come out with crossed
// edges, so it is replaced by the plain empty one.
PixelRegion clipped(const PixelRegion& r, long rows, long columns)
{
    PixelRegion c {std::max(r.left, 0L), std::max(r.top, 0L), std::min(r.right, columns),
                   std::min(r.bottom, rows)};
    if (c.empty())
        return PixelRegion {};
    return c;
}

// The result is the bounding box, so it may hold pixels in neither region: {10, 10, 20, 20} and
// {30, 5, 40, 15} give {10, 5, 40, 20}. Empty regions are set aside first, or their edges would
// stretch the box.
PixelRegion joined(const PixelRegion& a, const PixelRegion& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The part of the level above that `region` of this level samples.
PixelRegion sampled(const PyramidStep& step, const PixelRegion& region)
{
    if (region.empty())
        return PixelRegion {};
    // Sample positions rise along a row and down a column, so the first left and top and the last
    // right and bottom bound them all. The tables hold inclusive indexes; the + 1 makes the edges
    // exclusive. The region must already be clipped to the level, as it indexes the tables.
    return {step.left[size_t(region.left)], step.top[size_t(region.top)],
            step.right[size_t(region.right - 1)] + 1L, step.bottom[size_t(region.bottom - 1)] + 1L};
}

// One choice for the whole process, made on first use.
InstructionSetChoice& pyramidChoice()
{
    static InstructionSetChoice choice(bestInstructionSet());
    return choice;
}

// The groups of eight columns from `first` (up to `end`) whose inputs lie
// in 16 bytes of a row that starts `available` bytes before the row's end:
// a start of -1 marks a group left to the four-lane loop.
void layOutGroups(const PyramidStep& step, const PixelRegion& above, long first, long end,
                  PyramidRegions& scratch)
{
    // Only whole groups of eight count; formPixels handles the columns that remain.
    const long groups = std::max(0L, (end - first) / 8);
    scratch.groupStart.resize(size_t(groups));
    scratch.groupShuffles.resize(size_t(groups) * 32);
    const long available = above.right - above.left;
    scratch.groupsLeft.clear();
    for (long g = 0; g < groups; ++g) {
        const long c = first + 8 * g;
        const long start = step.left[size_t(c)] - above.left;
        const long span = step.right[size_t(c) + 7] - above.left - start;
        // Both tests guard the 16-byte load. With 40 bytes held per row, a group starting at byte
        // 24 just fits, while one at 25 would read past the row and, on the last row, past the
        // buffer.
        if (span > 15 || start + 16 > available) {
            scratch.groupStart[size_t(g)] = -1;
            scratch.groupsLeft.push_back(int32_t(g));
            continue;
        }
        scratch.groupStart[size_t(g)] = int32_t(start);
        unsigned char* shuffle = scratch.groupShuffles.data() + 32 * g;
        for (int j = 0; j < 16; ++j) {
            // The first 16 bytes pick the left samples and the next 16 the right ones, as offsets
            // from the group's start. An index of 0x80 makes the byte shuffle write zero, which
            // leaves the upper eight bytes clear.
            shuffle[j] = j < 8 ? (unsigned char)(step.left[size_t(c + j)] - above.left - start) : 0x80;
            shuffle[16 + j] =
                j < 8 ? (unsigned char)(step.right[size_t(c + j)] - above.left - start) : 0x80;
        }
    }
}

// Eight columns of a row: the bilinear sums of dlib's four-lane loop, lane
// for lane, in eight lanes.
__attribute__((target("avx2"))) void formGroupsAvx2(const unsigned char* topRow,
                                                    const unsigned char* bottomRow,
                                                    const float* across, const int32_t* starts,
                                                    const unsigned char* shuffles, long groups,
                                                    float tbf, float inverseTb, unsigned char* out)
{
    const __m256 tb8 = _mm256_set1_ps(tbf), inverseTb8 = _mm256_set1_ps(inverseTb);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256d half = _mm256_set1_pd(0.5);
    for (long g = 0; g < groups; ++g) {
        const long start = starts[g];
        // The output bytes of this group stay unwritten here; formPixels fills them through
        // groupsLeft.
        if (start < 0)
            continue;
        const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(topRow + start));
        const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottomRow + start));
        const __m128i pickLeft = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles + 32 * g));
        const __m128i pickRight =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles + 32 * g + 16));
        const __m256 tl = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_shuffle_epi8(top, pickLeft)));
        const __m256 tr = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_shuffle_epi8(top, pickRight)));
        const __m256 bl =
            _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_shuffle_epi8(bottom, pickLeft)));
        const __m256 br =
            _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_shuffle_epi8(bottom, pickRight)));
        const __m256 lr = _mm256_loadu_ps(across + 8 * g);
        const __m256 inverseLr = _mm256_sub_ps(one, lr);
        const __m256 tlf = _mm256_mul_ps(inverseTb8, inverseLr), trf = _mm256_mul_ps(inverseTb8, lr);
        const __m256 blf = _mm256_mul_ps(tb8, inverseLr), brf = _mm256_mul_ps(tb8, lr);
        // The order of the additions, top left, top right, bottom left, bottom right, is the same
        // in the four-lane and single-column loops. Regrouping them or fusing a multiply with an
        // add would round differently and could change a pixel.
        const __m256 value = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(tlf, tl), _mm256_mul_ps(trf, tr)),
                          _mm256_mul_ps(blf, bl)),
            _mm256_mul_ps(brf, br));
        // static_cast<unsigned char>(value + 0.5), the sum in double.
        const __m128i low =
            _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(value)), half));
        const __m128i high =
            _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(value, 1)), half));
        const __m128i bytes =
            _mm_packus_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128());
        // Stores eight bytes only, so neither the next group nor memory past the row's end is
        // touched.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * g), bytes);
    }
}

// Level pixels of `region` from the level above (its part `above`, held
// at `source` with `stride`), each as dlib's loop for its column forms it.
void formPixels(const PyramidStep& step, const unsigned char* source, long stride,
                const PixelRegion& above, const PixelRegion& region, unsigned char* out,
                PyramidRegions& scratch)
{
    const long width = region.right - region.left;
    // Clamped into the region: for columns 20 to 60 and vectorColumns 50 it is 50, while for
    // columns 52 to 60 it is 52 and the lane loops have nothing to do.
    const long vectorEnd = std::min(region.right, std::max(region.left, step.vectorColumns));
    // Any choice other than sse2 takes the AVX2 loop.
    const bool eight = pyramidChoice().selected() != InstructionSet::sse2;
    long groups = 0;
    // The scratch is shared between levels and calls; without the eight-lane path, groups left
    // from an earlier region would otherwise be formed again here.
    scratch.groupsLeft.clear();
    // The groups depend on columns alone, so one layout serves every row of the region.
    if (eight) {
        layOutGroups(step, above, region.left, vectorEnd, scratch);
        groups = long(scratch.groupStart.size());
    }
    for (long r = region.top; r < region.bottom; ++r) {
        const double tb = step.down[size_t(r)];
        // The source holds just the part `above`, so the level's row and column numbers are
        // shifted by its top and left edges before use.
        const unsigned char* topRow = source + (step.top[size_t(r)] - above.top) * stride;
        const unsigned char* bottomRow = source + (step.bottom[size_t(r)] - above.top) * stride;
        unsigned char* row = out + (r - region.top) * width;
        // The complement is taken in double and then rounded; 1 - tbf in float could differ in the
        // last bit.
        const float tbf = float(tb), inverseTb = float(1 - tb);
        if (groups > 0)
            formGroupsAvx2(topRow, bottomRow, step.across.data() + region.left,
                           scratch.groupStart.data(), scratch.groupShuffles.data(), groups, tbf,
                           inverseTb, row);
        // Four columns at a time in SSE2 lanes, as dlib forms them: each lane
        // on its own, so any four columns give the same bits. These take the
        // groups the eight-lane loop left and the columns after the groups.
        const __m128 tb4 = _mm_set1_ps(tbf), inverseTb4 = _mm_set1_ps(inverseTb);
        const __m128 one = _mm_set1_ps(1.0f);
        const int32_t* lefts = step.left.data();
        const int32_t* rights = step.right.data();
        const auto four = [&](long c) {
            const __m128 lr = _mm_loadu_ps(step.across.data() + c);
            const __m128 inverseLr = _mm_sub_ps(one, lr);
            const __m128 tlf = _mm_mul_ps(inverseTb4, inverseLr), trf = _mm_mul_ps(inverseTb4, lr);
            const __m128 blf = _mm_mul_ps(tb4, inverseLr), brf = _mm_mul_ps(tb4, lr);
            const long l0 = lefts[c] - above.left, l1 = lefts[c + 1] - above.left,
                       l2 = lefts[c + 2] - above.left, l3 = lefts[c + 3] - above.left;
            const long r0 = rights[c] - above.left, r1 = rights[c + 1] - above.left,
                       r2 = rights[c + 2] - above.left, r3 = rights[c + 3] - above.left;
            const __m128 tl = _mm_setr_ps(topRow[l0], topRow[l1], topRow[l2], topRow[l3]);
            const __m128 tr = _mm_setr_ps(topRow[r0], topRow[r1], topRow[r2], topRow[r3]);
            const __m128 bl = _mm_setr_ps(bottomRow[l0], bottomRow[l1], bottomRow[l2], bottomRow[l3]);
            const __m128 br = _mm_setr_ps(bottomRow[r0], bottomRow[r1], bottomRow[r2], bottomRow[r3]);
            const __m128 value = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(tlf, tl), _mm_mul_ps(trf, tr)), _mm_mul_ps(blf, bl)),
                _mm_mul_ps(brf, br));
            float v[4];
            _mm_storeu_ps(v, value);
            for (int j = 0; j < 4; ++j)
                row[c + j - region.left] = static_cast<unsigned char>(v[j] + 0.5);
        };
        // Each group left over is eight columns, hence two calls of four.
        for (const int32_t g : scratch.groupsLeft) {
            four(region.left + 8 * g);
            four(region.left + 8 * g + 4);
        }
        // Starts after all groups, including those just redone; without the eight-lane path that
        // is the region's left edge.
        long c = region.left + 8 * groups;
        for (; c + 4 <= vectorEnd; c += 4)
            four(c);
        // One to three columns can remain because a region may end anywhere. They use the same
        // float sums and the same rounding as a lane, so a pixel's value does not depend on where
        // the region was cut.
        for (; c < vectorEnd; ++c) {
            const long l = step.left[size_t(c)] - above.left, rr = step.right[size_t(c)] - above.left;
            const float lr = step.across[size_t(c)];
            const float inverseLr = 1.0f - lr;
            const float tlf = inverseTb * inverseLr, trf = inverseTb * lr;
            const float blf = tbf * inverseLr, brf = tbf * lr;
            const float value = tlf * float(topRow[l]) + trf * float(topRow[rr]) +
                                blf * float(bottomRow[l]) + brf * float(bottomRow[rr]);
            row[c - region.left] = static_cast<unsigned char>(value + 0.5);
        }
        // These columns are blended across first and then down, the last blend in double because
        // tb is one. The result is truncated, not rounded: 99.7 gives 99 here but 100 in the loops
        // above.
        for (long c = std::max(region.left, vectorEnd); c < region.right; ++c) {
            const long l = step.left[size_t(c)] - above.left, rr = step.right[size_t(c)] - above.left;
            const float lr = step.across[size_t(c)];
            const float upper = (1 - lr) * float(topRow[l]) + lr * float(topRow[rr]);
            const float lower = (1 - lr) * float(bottomRow[l]) + lr * float(bottomRow[rr]);
            const float value = (1 - tb) * upper + tb * lower;
            // dlib's assign_pixel: clamped, then truncated.
            row[c - region.left] = value <= 255.0f ? (value >= 0.0f ? static_cast<unsigned char>(value) : 0)
                                                   : 255;
        }
    }
}

} // namespace

// Must run before computePyramidRegions, and again whenever the picture's size changes.
void layOutPyramid(long rows, long columns, int levels, PyramidLayout& layout)
{
    if (rows < 0 || columns < 0 || levels < 0)
        throw std::invalid_argument("layOutPyramid: negative size or level count");
    // A deeper layout for the same size also serves fewer levels, so calling this for every frame
    // costs next to nothing while the size stays the same.
    if (layout.rows == rows && layout.columns == columns &&
        layout.steps.size() >= size_t(levels))
        return;
    layout.rows = rows;
    layout.columns = columns;
    layout.steps.resize(size_t(levels));
    long r = rows, c = columns;
    // Each level is laid out from the rounded size of the one above: 640 x 480 gives 533 x 400,
    // then 444 x 333, then 370 x 277.
    for (int k = 0; k < levels; ++k) {
        PyramidStep& step = layout.steps[size_t(k)];
        step.rows = shrunk(r);
        step.columns = shrunk(c);
        layOutStep(r, c, step);
        r = step.rows;
        c = step.columns;
    }
}

// Level 0 is the picture itself, and level k is described by steps[k - 1]. A negative level or one
// deeper than the layout throws std::out_of_range.
long levelRows(const PyramidLayout& layout, int level)
{
    return level == 0 ? layout.rows : layout.steps.at(size_t(level) - 1).rows;
}

long levelColumns(const PyramidLayout& layout, int level)
{
    return level == 0 ? layout.columns : layout.steps.at(size_t(level) - 1).columns;
}

// `wanted` is indexed by level, in that level's own pixels. Entry 0 is not looked at, since the
// picture is already there; an empty list forms nothing.
void computePyramidRegions(const PyramidLayout& layout, const GreyPixels& picture,
                           const std::vector<PixelRegion>& wanted, PyramidRegions& regions)
{
    if (picture.rows != layout.rows || picture.columns != layout.columns)
        throw std::invalid_argument("computePyramidRegions: the layout is for another size");
    const int deepest = int(wanted.size()) - 1;
    if (deepest > int(layout.steps.size()))
        throw std::invalid_argument("computePyramidRegions: deeper than the layout");
    // Every level starts as empty, so nothing from an earlier call counts as held, while the pixel
    // buffers of levels still in use keep their memory.
    regions.held.assign(size_t(std::max(deepest + 1, 1)), PixelRegion {});
    regions.pixels.resize(regions.held.size());
    // From the deepest level up: each level holds what is wanted of it and
    // what the level below samples.
    PixelRegion below;
    for (int k = deepest; k >= 1; --k) {
        const PyramidStep& step = layout.steps[size_t(k) - 1];
        // steps[k - 1] forms level k, and steps[k] forms the level below from it. The deepest
        // level has none below, and steps[k] might not exist for it.
        const PixelRegion need =
            joined(clipped(wanted[size_t(k)], step.rows, step.columns),
                   k < deepest ? sampled(layout.steps[size_t(k)], below) : PixelRegion {});
        regions.held[size_t(k)] = need;
        below = need;
    }
    // From the top down this time, as each level reads pixels formed in the round before.
    for (int k = 1; k <= deepest; ++k) {
        const PixelRegion& region = regions.held[size_t(k)];
        // Every deeper level is then empty too, since a region there would have needed samples
        // from this one.
        if (region.empty())
            continue;
        const PyramidStep& step = layout.steps[size_t(k) - 1];
        std::vector<unsigned char>& out = regions.pixels[size_t(k)];
        // Rows are packed without padding, so the held width is also the stride.
        out.resize(size_t((region.right - region.left) * (region.bottom - region.top)));
        if (k == 1) {
            // Level 1 reads straight from the caller's picture, with the picture's own stride.
            const PixelRegion whole {0, 0, picture.columns, picture.rows};
            formPixels(step, picture.data, picture.stride, whole, region, out.data(), regions);
        } else {
            const PixelRegion& above = regions.held[size_t(k) - 1];
            formPixels(step, regions.pixels[size_t(k) - 1].data(), above.right - above.left,
                       above, region, out.data(), regions);
        }
    }
}

// Returns a view, not a copy: it holds until `regions` is computed again or destroyed. `region` is
// in the level's coordinates. With {10, 5, 40, 20} held, asking for {12, 7, 20, 10} gives stride
// 30, an offset of 2 * 30 + 2 = 62 bytes, 3 rows and 8 columns. An empty region is refused like
// one that is not held.
GreyPixels heldPixels(const PyramidRegions& regions, int level, const PixelRegion& region)
{
    const PixelRegion& held = regions.held.at(size_t(level));
    if (region.left < held.left || region.top < held.top || region.right > held.right ||
        region.bottom > held.bottom || region.empty())
        throw std::invalid_argument("heldPixels: the region is not held");
    GreyPixels p;
    p.stride = held.right - held.left;
    p.data = regions.pixels[size_t(level)].data() + (region.top - held.top) * p.stride +
             (region.left - held.left);
    p.rows = region.bottom - region.top;
    p.columns = region.right - region.left;
    return p;
}

InstructionSet selectedPyramidInstructionSet()
{
    return pyramidChoice().selected();
}

// formPixels asks for the choice each time it forms a level, so a change counts from the next
// level on, for every pyramid in the process.
bool forcePyramidInstructionSet(InstructionSet set)
{
    return pyramidChoice().force(set);
}
