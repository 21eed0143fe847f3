#include "fhog_filters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <dlib/image_transforms/assign_image.h>

#include "vector_lanes.h"

// Compiled with -ffp-contract=off (see CMakeLists.txt): a fused multiply-add
// would round once where dlib rounds twice.

namespace {

using FeatureImage = dlib::array<dlib::array2d<float>>;

typedef float F4 __attribute__((vector_size(4 * sizeof(float))));
typedef float F8 __attribute__((vector_size(8 * sizeof(float))));
typedef float F16 __attribute__((vector_size(16 * sizeof(float))));

constexpr long BLOCK = 8; // dlib's block: one simd8f

// Where the filters' outputs are valid (dlib's non_border) and how the
// buffers are laid out for it.
struct Layout {
    long nr, nc;             // the feature image
    long rowTaps, colTaps;   // every pair's filter lengths
    long firstRow, firstCol; // the first valid output
    long width, height;      // valid columns and rows
    long blockColumns;       // of them, those in dlib's whole 8-wide blocks
};

// The buffers' rows start on cache lines, so that no load of the column pass
// (nor of the sums) straddles two of them.
constexpr long LINE = 64 / sizeof(float);

float* lineStart(std::vector<float>& buffer)
{
    const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
    return buffer.data() + (64 - address % 64) % 64 / sizeof(float);
}

template<class V> constexpr long lanesOf()
{
    return long(sizeof(V) / sizeof(float));
}

// One filter's taps. With a length known when compiling, each tap is spread
// over the lanes once and stays in a register for the whole pass (read from
// memory at every use, they would take as many loads as the pixels do).
template<class V, long TAPS> struct Taps {
    V k[TAPS];
    Taps(const float* f, long)
    {
        for (long n = 0; n < TAPS; ++n)
            for (long l = 0; l < lanesOf<V>(); ++l)
                k[n][l] = f[n];
    }
    long count() const { return TAPS; }
    void multiply(V& p, long n) const { p *= k[n]; }
};

template<class V> struct Taps<V, 0> {
    const float* f;
    long taps;
    Taps(const float* filter, long length)
        : f(filter)
        , taps(length)
    {
    }
    long count() const { return taps; }
    void multiply(V& p, long n) const { p *= f[n]; }
};

// x[n * step] times tap n: into s, or added to it.
template<class V, long TAPS>
inline __attribute__((always_inline)) void firstTap(V& s, const float* x, long n, long step,
                                                    const Taps<V, TAPS>& k)
{
    loadLanes(s, x + n * step);
    k.multiply(s, n);
}

template<class V, long TAPS>
inline __attribute__((always_inline)) void addTap(V& s, const float* x, long n, long step,
                                                  const Taps<V, TAPS>& k)
{
    V p;
    firstTap(p, x, n, step, k);
    s += p;
}

// dlib starts each of its sums at +0. Started at the first product instead, a
// sum has the same bits but for the sign of a zero (a rounded sum is -0 only
// when both terms are), and that sign never reaches the saliency: a zero
// times a tap is a zero, a zero added to a number leaves it, and the
// saliency, which starts at +0 and so is never -0, stays +0 whichever zero is
// added to it. So the passes sum from the first product: ten adds a tap
// window where dlib has twelve, about a sixth off the time on the detector's
// smallest features.

// One filter over the lanes' windows, as dlib's blocks sum it: x[n * step]
// times tap n into three sums by n mod 3 (the taps past the last whole three
// into the first; all into the first below three taps), then the first plus
// the sum of the other two.
template<class V, long TAPS>
inline __attribute__((always_inline)) void blockSum(V& sum, const float* x, long step,
                                                    const Taps<V, TAPS>& k)
{
    const long taps = k.count();
    firstTap(sum, x, 0, step, k);
    if (taps < 3) {
        for (long n = 1; n < taps; ++n)
            addTap(sum, x, n, step, k);
        return;
    }
    V s1, s2;
    firstTap(s1, x, 1, step, k);
    firstTap(s2, x, 2, step, k);
    long n = 3;
    for (; n < taps - 2; n += 3) {
        addTap(sum, x, n, step, k);
        addTap(s1, x, n + 1, step, k);
        addTap(s2, x, n + 2, step, k);
    }
    for (; n < taps; ++n)
        addTap(sum, x, n, step, k);
    sum += s1 + s2;
}

// The same filter as dlib's columns past the last block sum it: one running sum.
template<class V, long TAPS>
inline __attribute__((always_inline)) void tailSum(V& sum, const float* x, long step,
                                                   const Taps<V, TAPS>& k)
{
    firstTap(sum, x, 0, step, k);
    for (long n = 1; n < k.count(); ++n)
        addTap(sum, x, n, step, k);
}

// The columns of one pass, as dlib splits them: whole blocks in vectors of V
// (one or more blocks, or half of one), the blocks V leaves over in vectors of
// W, and the columns past the last block in vectors of W, whose lanes past the
// valid width read the buffers' padding and are never used. `put` stores or
// adds each vector of sums: put(column, sums).
template<class V, class W, long TAPS, class Put>
inline __attribute__((always_inline)) void passRow(const float* in, long step,
                                                   const Taps<V, TAPS>& kv, const Taps<W, TAPS>& kw,
                                                   long blockColumns, long width, Put put)
{
    long c = 0;
    V t;
    W u;
    for (; c + lanesOf<V>() <= blockColumns; c += lanesOf<V>()) {
        blockSum(t, in + c, step, kv);
        put(c, t);
    }
    for (; c < blockColumns; c += lanesOf<W>()) {
        blockSum(u, in + c, step, kw);
        put(c, u);
    }
    for (; c < width; c += lanesOf<W>()) {
        tailSum(u, in + c, step, kw);
        put(c, u);
    }
}

struct StoreRow {
    float* out;
    template<class V> inline __attribute__((always_inline)) void operator()(long c, V& t) const
    {
        storeLanes(out + c, t);
    }
};

struct AddToSums {
    float* out;
    template<class V> inline __attribute__((always_inline)) void operator()(long c, V& t) const
    {
        V o;
        loadLanes(o, out + c);
        o += t;
        storeLanes(out + c, o);
    }
};

// Every row of the plane through the row filter: output column k (of the
// valid ones) is the window starting at plane column k.
template<class V, class W, long TAPS>
inline __attribute__((always_inline)) void rowPass(const float* plane, long planeStride,
                                                   const float* f, float* rows, long stride,
                                                   const Layout& g)
{
    const Taps<V, TAPS> kv(f, g.rowTaps);
    const Taps<W, TAPS> kw(f, g.rowTaps);
    const long nr = g.nr, blockColumns = g.blockColumns, width = g.width;
    for (long r = 0; r < nr; ++r) {
        float* out = rows + r * stride;
        passRow(plane + r * planeStride, 1, kv, kw, blockColumns, width, StoreRow {out});
    }
}

// The row pass down the column filter, added to the sums.
template<class V, class W, long TAPS>
inline __attribute__((always_inline)) void colPass(const float* rows, long stride, const float* f,
                                                   float* sums, const Layout& g)
{
    const Taps<V, TAPS> kv(f, g.colTaps);
    const Taps<W, TAPS> kw(f, g.colTaps);
    const long height = g.height, blockColumns = g.blockColumns, width = g.width;
    for (long r = 0; r < height; ++r) {
        float* out = sums + r * stride;
        passRow(rows + r * stride, stride, kv, kw, blockColumns, width, AddToSums {out});
    }
}

// Every separable pair of the bank, plane after plane, added to scratch.sums.
template<class V, class W, long ROW_TAPS, long COL_TAPS>
inline __attribute__((always_inline)) void filterBank(const FhogFilterBank& w,
                                                      const FeatureImage& feats,
                                                      FhogFilterScratch& s, const Layout& g)
{
    float* plane = lineStart(s.plane);
    float* rows = lineStart(s.rows);
    float* sums = lineStart(s.sums);
    for (size_t i = 0; i < w.row_filters.size(); ++i) {
        if (w.row_filters[i].empty())
            continue;
        for (long r = 0; r < g.nr; ++r)
            std::memcpy(plane + r * s.planeStride, &feats[i][r][0], size_t(g.nc) * sizeof(float));
        for (size_t j = 0; j < w.row_filters[i].size(); ++j) {
            rowPass<V, W, ROW_TAPS>(plane, s.planeStride, &w.row_filters[i][j](0), rows, s.stride,
                                    g);
            colPass<V, W, COL_TAPS>(rows, s.stride, &w.col_filters[i][j](0), sums, g);
        }
    }
}

// The bank compiled for the baseline instruction set (half a block a
// register), for AVX2 (a block a register) and for AVX-512 (two blocks a
// register, where there are two: below, setting up the wider taps costs more
// than they save); the detector's 10 x 10 filters get their taps unrolled.
template<class V, class W>
inline __attribute__((always_inline)) void filterBankOfLength(const FhogFilterBank& w,
                                                              const FeatureImage& feats,
                                                              FhogFilterScratch& s, const Layout& g)
{
    if (g.rowTaps == 10 && g.colTaps == 10)
        filterBank<V, W, 10, 10>(w, feats, s, g);
    else
        filterBank<V, W, 0, 0>(w, feats, s, g);
}

void filterBankSse2(const FhogFilterBank& w, const FeatureImage& feats, FhogFilterScratch& s,
                    const Layout& g)
{
    filterBankOfLength<F4, F4>(w, feats, s, g);
}

__attribute__((target("avx2"))) void filterBankAvx2(const FhogFilterBank& w,
                                                    const FeatureImage& feats, FhogFilterScratch& s,
                                                    const Layout& g)
{
    filterBankOfLength<F8, F8>(w, feats, s, g);
}

__attribute__((target("avx512f"))) void filterBankAvx512(const FhogFilterBank& w,
                                                         const FeatureImage& feats,
                                                         FhogFilterScratch& s, const Layout& g)
{
    if (g.blockColumns >= 2 * BLOCK)
        filterBankOfLength<F16, F8>(w, feats, s, g);
    else
        filterBankOfLength<F8, F8>(w, feats, s, g);
}

InstructionSetChoice& choice()
{
    static InstructionSetChoice chosen(bestInstructionSet());
    return chosen;
}

// The layout when every plane has one size and every pair the same lengths,
// and the filters fit in the image; otherwise dlib's own code decides.
bool uniformLayout(const FhogFilterBank& w, const FeatureImage& feats, Layout& g)
{
    g.nr = feats[0].nr();
    g.nc = feats[0].nc();
    g.rowTaps = g.colTaps = -1;
    for (size_t i = 0; i < feats.size(); ++i) {
        if (feats[i].nr() != g.nr || feats[i].nc() != g.nc)
            return false;
        for (size_t j = 0; j < w.row_filters[i].size(); ++j) {
            const long rowTaps = w.row_filters[i][j].size(), colTaps = w.col_filters[i][j].size();
            if (g.rowTaps < 0) {
                g.rowTaps = rowTaps;
                g.colTaps = colTaps;
            }
            if (rowTaps != g.rowTaps || colTaps != g.colTaps)
                return false;
        }
    }
    if (g.rowTaps < 1 || g.colTaps < 1)
        return false;
    g.firstRow = g.colTaps / 2;
    g.firstCol = g.rowTaps / 2;
    g.width = g.nc - (g.rowTaps - 1) / 2 - g.firstCol;
    g.height = g.nr - (g.colTaps - 1) / 2 - g.firstRow;
    g.blockColumns = g.width / BLOCK * BLOCK;
    return g.width >= 1 && g.height >= 1;
}

// Lays the buffers out for g, keeping their memory when they are large enough.
// The plane's padding stays zero: rows are copied into their first columns only.
void layOut(const Layout& g, FhogFilterScratch& s)
{
    if (s.nr == g.nr && s.nc == g.nc && s.rowTaps == g.rowTaps && s.colTaps == g.colTaps)
        return;
    s.stride = roundUpTo(g.width, LINE);
    s.planeStride = roundUpTo(s.stride + g.rowTaps - 1, LINE);
    s.plane.assign(size_t(g.nr * s.planeStride + LINE), 0.0f);
    s.rows.assign(size_t(g.nr * s.stride + LINE), 0.0f);
    s.sums.assign(size_t(g.height * s.stride + LINE), 0.0f);
    s.nr = g.nr;
    s.nc = g.nc;
    s.rowTaps = g.rowTaps;
    s.colTaps = g.colTaps;
}

// The sums inside the valid area, zero around it (dlib zeroes the border with
// the first pair and never writes it again).
void writeSaliency(const Layout& g, FhogFilterScratch& s, dlib::array2d<float>& saliency)
{
    const float* sums = lineStart(s.sums);
    saliency.set_size(g.nr, g.nc);
    for (long r = 0; r < g.nr; ++r) {
        float* out = &saliency[r][0];
        const long inside = r - g.firstRow;
        if (inside < 0 || inside >= g.height) {
            std::fill(out, out + g.nc, 0.0f);
            continue;
        }
        std::fill(out, out + g.firstCol, 0.0f);
        std::memcpy(out + g.firstCol, sums + inside * s.stride, size_t(g.width) * sizeof(float));
        std::fill(out + g.firstCol + g.width, out + g.nc, 0.0f);
    }
}

} // namespace

dlib::rectangle applyFhogFilters(const FhogFilterBank& w, const FeatureImage& feats,
                                 dlib::array2d<float>& saliency, FhogFilterScratch& scratch)
{
    const size_t planes = w.filters.size();
    if (planes == 0 || w.row_filters.size() != planes || w.col_filters.size() != planes ||
        feats.size() != planes)
        throw std::invalid_argument("applyFhogFilters: the bank and the features differ in planes");
    for (size_t i = 0; i < planes; ++i)
        if (w.row_filters[i].size() != w.col_filters[i].size())
            throw std::invalid_argument("applyFhogFilters: a plane's row and column filters "
                                        "differ in number");

    // dlib's own choice of whole filters, taken where whole filters are cheaper.
    const unsigned long separable = w.num_separable_filters();
    if (separable > w.filters.size() * std::min(w.filters[0].nr(), w.filters[0].nc()) / 3.0)
        return dlib::impl::apply_filters_to_fhog(w, feats, saliency);
    if (separable == 0) {
        saliency.set_size(feats[0].nr(), feats[0].nc());
        dlib::assign_all_pixels(saliency, 0);
        return dlib::rectangle();
    }
    Layout g;
    if (!uniformLayout(w, feats, g))
        return dlib::impl::apply_filters_to_fhog(w, feats, saliency);

    layOut(g, scratch);
    std::fill(scratch.sums.begin(), scratch.sums.end(), 0.0f); // +0, never -0 (see above)
    switch (selectedFhogInstructionSet()) {
    case InstructionSet::avx512:
        filterBankAvx512(w, feats, scratch, g);
        break;
    case InstructionSet::avx2:
        filterBankAvx2(w, feats, scratch, g);
        break;
    case InstructionSet::sse2:
        filterBankSse2(w, feats, scratch, g);
        break;
    }
    writeSaliency(g, scratch, saliency);
    return dlib::rectangle(g.firstCol, g.firstRow, g.firstCol + g.width - 1,
                           g.firstRow + g.height - 1);
}

InstructionSet selectedFhogInstructionSet()
{
    return choice().selected();
}

bool forceFhogInstructionSet(InstructionSet set)
{
    return choice().force(set);
}
