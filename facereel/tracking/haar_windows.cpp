#include "haar_windows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "vector_lanes.h"

// Compiled with -ffp-contract=off (a fused multiply-add would round once
// where the classifier rounds twice) and -fno-math-errno (so that square
// roots run in lanes; errno is all it changes), see CMakeLists.txt.

namespace {

// The vectors of L windows: int and float lanes in one register, doubles in
// two (D holds half the windows, W all of them before they are split).
template<int L> struct Lanes {
    typedef int32_t I __attribute__((vector_size(4 * L)));
    typedef uint32_t U __attribute__((vector_size(4 * L)));
    typedef float F __attribute__((vector_size(4 * L)));
    typedef double D __attribute__((vector_size(4 * L)));
    typedef int64_t M __attribute__((vector_size(4 * L))); // a comparison of D
    typedef int32_t H __attribute__((vector_size(2 * L))); // M narrowed to int
    typedef double W __attribute__((vector_size(8 * L)));
};

// s in every lane (0 + s: an addition that turns a -0 into +0, which no
// comparison and no sum the rows make can tell apart).
template<class V, class S> inline __attribute__((always_inline)) void broadcast(V& v, S s)
{
    v = V {} + s;
}

// Lanes First .. First + count of w, and two vectors joined: whole-register
// conversions and these shuffles compile to single instructions, where a
// conversion of a half register does not.
template<size_t First, class Piece, class Whole, size_t... K>
inline __attribute__((always_inline)) void takeLanes(Piece& p, const Whole& w,
                                                     std::index_sequence<K...>)
{
    p = __builtin_shufflevector(w, w, (First + K)...);
}

template<class Whole, class Piece, size_t... K>
inline __attribute__((always_inline)) void joinLanes(Whole& w, const Piece& a, const Piece& b,
                                                     std::index_sequence<K...>)
{
    w = __builtin_shufflevector(a, b, K...);
}

template<int L>
inline __attribute__((always_inline)) void
splitDoubles(typename Lanes<L>::D& low, typename Lanes<L>::D& high, const typename Lanes<L>::W& w)
{
    takeLanes<0>(low, w, std::make_index_sequence<L / 2>());
    takeLanes<L / 2>(high, w, std::make_index_sequence<L / 2>());
}

// Two comparisons of doubles as one int mask of all the windows.
template<int L>
inline __attribute__((always_inline)) void joinMasks(typename Lanes<L>::I& mask,
                                                     const typename Lanes<L>::M& low,
                                                     const typename Lanes<L>::M& high)
{
    using H = typename Lanes<L>::H;
    joinLanes(mask, __builtin_convertvector(low, H), __builtin_convertvector(high, H),
              std::make_index_sequence<L>());
}

template<int L> inline __attribute__((always_inline)) bool anyLane(const typename Lanes<L>::I& m)
{
    const typename Lanes<L>::M p = (typename Lanes<L>::M)m;
    int64_t any = 0;
    for (int i = 0; i < L / 2; ++i)
        any |= p[i];
    return any != 0;
}

// p[c0] - p[c1] - p[c2] + p[c3] of every window, wrapping as the
// classifier's int sums do (the integral values themselves wrap).
template<class U>
inline __attribute__((always_inline)) void rectangleSum(U& sum, const uint32_t* p, const int* c)
{
    U a, b, d, e;
    loadLanes(a, p + c[0]);
    loadLanes(b, p + c[1]);
    loadLanes(d, p + c[2]);
    loadLanes(e, p + c[3]);
    sum = a - b - d + e;
}

// Which windows the variance lets through: those whose n = area * squares -
// sum * sum reaches the cascade's least accepted n (see leastAcceptedSpread).
template<int L>
inline __attribute__((always_inline)) void
varianceSpread(const HaarWindowCascade& c, const uint32_t* sums, const uint32_t* squares,
               typename Lanes<L>::D spread[2], typename Lanes<L>::I& ok)
{
    using V = Lanes<L>;
    typename V::U s, q;
    rectangleSum(s, sums, c.normCorners);
    rectangleSum(q, squares, c.normCorners);
    // The sum as an int, the squared sum as an unsigned: each exact in
    // double (an unsigned is its int with the top bit moved, plus 2^31).
    const typename V::W sumW = __builtin_convertvector((typename V::I)s, typename V::W);
    const typename V::W squaresW =
        __builtin_convertvector((typename V::I)(q ^ 0x80000000u), typename V::W) + 2147483648.0;
    typename V::D sum[2], square[2];
    typename V::M reaches[2];
    splitDoubles<L>(sum[0], sum[1], sumW);
    splitDoubles<L>(square[0], square[1], squaresW);
    for (int h = 0; h < 2; ++h) {
        spread[h] = c.area * square[h] - sum[h] * sum[h];
        reaches[h] = spread[h] >= c.leastSpread;
    }
    joinMasks<L>(ok, reaches[0], reaches[1]);
}

// The factor 1 / sqrt(n) as a float, for the windows the variance lets
// through. The others' factors are never used; those with n below 1 take the
// root of 1, so that no lane takes the root of a negative.
template<int L>
inline __attribute__((always_inline)) void varianceFactors(const typename Lanes<L>::D spread[2],
                                                           typename Lanes<L>::F& factor)
{
    using V = Lanes<L>;
    typename V::D inverse[2];
    for (int h = 0; h < 2; ++h) {
        typename V::D one;
        broadcast(one, 1.0);
        const typename V::D n = spread[h] >= one ? spread[h] : one;
        typename V::D root;
        for (int i = 0; i < L / 2; ++i)
            root[i] = __builtin_sqrt(n[i]);
        inverse[h] = 1.0 / root;
    }
    typename V::W inverseW;
    joinLanes(inverseW, inverse[0], inverse[1], std::make_index_sequence<L>());
    factor = __builtin_convertvector(inverseW, typename V::F);
}

// One stage over the windows: which of them it accepts.
template<int L>
inline __attribute__((always_inline)) void
stagePasses(const HaarWindowCascade& c, const HaarStage& stage, const uint32_t* sums,
            const typename Lanes<L>::F& factor, typename Lanes<L>::I& pass)
{
    using V = Lanes<L>;
    typename V::D total[2] = {};
    const HaarWindowStump* stumps = c.stumps.data() + stage.first;
    for (int i = 0; i < stage.count; ++i) {
        const HaarWindowStump& t = stumps[i];
        typename V::U r0, r1;
        rectangleSum(r0, sums, t.corners[0]);
        rectangleSum(r1, sums, t.corners[1]);
        typename V::F value =
            t.weights[0] * __builtin_convertvector((typename V::I)r0, typename V::F) +
            t.weights[1] * __builtin_convertvector((typename V::I)r1, typename V::F);
        if (t.weights[2] != 0.0f) {
            typename V::U r2;
            rectangleSum(r2, sums, t.corners[2]);
            value += t.weights[2] * __builtin_convertvector((typename V::I)r2, typename V::F);
        }
        value *= factor;
        typename V::F threshold, left, right;
        broadcast(threshold, t.threshold);
        broadcast(left, t.left);
        broadcast(right, t.right);
        const typename V::F leaf = value < threshold ? left : right;
        typename V::D low, high;
        splitDoubles<L>(low, high, __builtin_convertvector(leaf, typename V::W));
        total[0] += low;
        total[1] += high;
    }
    const double threshold = stage.threshold;
    joinMasks<L>(pass, total[0] < threshold, total[1] < threshold);
    pass = ~pass;
}

// Variance of every window of the row, and the first stage of each group of
// L windows with any the variance lets through: work.states, and the
// factors of those groups.
template<int L>
inline __attribute__((always_inline)) void firstStage(const HaarWindowCascade& c,
                                                      const uint32_t* sums, const uint32_t* squares,
                                                      int windows, HaarRowWork& work)
{
    using V = Lanes<L>;
    for (int k = 0; k < windows; k += L) {
        typename V::D spread[2];
        typename V::F factor;
        typename V::I ok, pass;
        varianceSpread<L>(c, sums + k, squares + k, spread, ok);
        if (!anyLane<L>(ok)) {
            storeLanes(work.states.data() + k, ok);
            continue;
        }
        varianceFactors<L>(spread, factor);
        stagePasses<L>(c, c.stages[0], sums + k, factor, pass);
        const typename V::I state = (ok & 1) + (ok & pass & 1);
        storeLanes(work.factors.data() + k, factor);
        storeLanes(work.states.data() + k, state);
    }
}

// The classifier's walk: after a window the first stage rejects it skips one.
// work.visited marks the windows it visits that pass the first stage; the
// lanes past the row's end stay unmarked.
void walkRow(int windows, HaarRowWork& work)
{
    const int32_t* state = work.states.data();
    int32_t* visited = work.visited.data();
    bool skip = false;
    for (int k = 0; k < windows; ++k) {
        visited[k] = !skip && state[k] == 2 ? -1 : 0;
        skip = !skip && state[k] == 1;
    }
    std::fill(visited + windows, visited + windows + kHaarRowOverrun, 0);
}

// The later stages, L neighbouring windows at a time while any is left.
template<int L>
inline __attribute__((always_inline)) int
laterStages(const HaarWindowCascade& c, const uint32_t* sums, int windows, HaarRowWork& work)
{
    using V = Lanes<L>;
    const int stages = (int)c.stages.size();
    int accepted = 0;
    for (int k = 0; k < windows; k += L) {
        typename V::I alive;
        loadLanes(alive, work.visited.data() + k);
        if (!anyLane<L>(alive))
            continue;
        typename V::F factor;
        loadLanes(factor, work.factors.data() + k);
        for (int s = 1; s < stages && anyLane<L>(alive); ++s) {
            typename V::I pass;
            stagePasses<L>(c, c.stages[s], sums + k, factor, pass);
            alive &= pass;
        }
        for (int i = 0; i < L; ++i)
            if (alive[i] != 0)
                work.accepted[accepted++] = k + i;
    }
    return accepted;
}

template<int FirstLanes, int LaterLanes>
inline __attribute__((always_inline)) int classifyRow(const HaarWindowCascade& c,
                                                      const uint32_t* sums, const uint32_t* squares,
                                                      int windows, HaarRowWork& work)
{
    firstStage<FirstLanes>(c, sums, squares, windows, work);
    walkRow(windows, work);
    return laterStages<LaterLanes>(c, sums, windows, work);
}

// The row compiled for the baseline instruction set (4 windows a register),
// for AVX2 (8) and for AVX-512 (16 in the first stage; the later stages,
// where few neighbours are left, in groups of 8, which measured faster).
int classifyRowSse2(const HaarWindowCascade& c, const uint32_t* sums, const uint32_t* squares,
                    int windows, HaarRowWork& work)
{
    return classifyRow<4, 4>(c, sums, squares, windows, work);
}

__attribute__((target("avx2"))) int classifyRowAvx2(const HaarWindowCascade& c,
                                                    const uint32_t* sums, const uint32_t* squares,
                                                    int windows, HaarRowWork& work)
{
    return classifyRow<8, 8>(c, sums, squares, windows, work);
}

__attribute__((target("avx512f"))) int classifyRowAvx512(const HaarWindowCascade& c,
                                                         const uint32_t* sums,
                                                         const uint32_t* squares, int windows,
                                                         HaarRowWork& work)
{
    return classifyRow<16, 8>(c, sums, squares, windows, work);
}

InstructionSetChoice& choice()
{
    static InstructionSetChoice chosen(bestInstructionSet());
    return chosen;
}

// The classifier's variance test on n = area * squares - sum * sum.
bool varianceAccepts(double area, double n)
{
    if (!(n > 0.))
        return false;
    const float factor = float(1. / std::sqrt(n));
    return area * factor < 1e-1;
}

// Every step of the test is monotonic in n (a correctly rounded root,
// quotient, conversion or product never reverses an order), so it accepts
// every n from a least one on: found by bisection over the positive doubles,
// whose bit patterns are in the same order, with the test's own steps. The
// rows compare n with it and take roots only for windows that pass.
double leastAcceptedSpread(double area)
{
    uint64_t rejected = 0;                   // +0
    uint64_t accepted = 0x7ff0000000000000u; // +infinity: a factor of 0
    while (accepted - rejected > 1) {
        const uint64_t middle = rejected + (accepted - rejected) / 2;
        double n;
        std::memcpy(&n, &middle, sizeof n);
        (varianceAccepts(area, n) ? accepted : rejected) = middle;
    }
    double least;
    std::memcpy(&least, &accepted, sizeof least);
    return least;
}

void cornersOf(const HaarRect& r, const HaarLayout& layout, int corners[4])
{
    corners[0] = haarOffset(layout, r.x, r.y);
    corners[1] = haarOffset(layout, r.x + r.width, r.y);
    corners[2] = haarOffset(layout, r.x, r.y + r.height);
    corners[3] = haarOffset(layout, r.x + r.width, r.y + r.height);
}

} // namespace

void layOutHaarCascade(const HaarCascade& cascade, const HaarLayout& layout,
                       HaarWindowCascade& laidOut)
{
    laidOut.stages = cascade.stages;
    laidOut.stumps.resize(cascade.stumps.size());
    for (size_t i = 0; i < cascade.stumps.size(); ++i) {
        const HaarStump& s = cascade.stumps[i];
        const HaarFeature& f = cascade.features[size_t(s.feature)];
        HaarWindowStump& t = laidOut.stumps[i];
        for (int r = 0; r < 3; ++r) {
            cornersOf(f.rects[r], layout, t.corners[r]);
            t.weights[r] = f.rects[r].weight;
        }
        t.threshold = s.threshold;
        t.left = s.left;
        t.right = s.right;
    }
    const HaarRect norm {1, 1, cascade.window.width - 2, cascade.window.height - 2, 0};
    cornersOf(norm, layout, laidOut.normCorners);
    laidOut.area = double(norm.width * norm.height);
    laidOut.leastSpread = leastAcceptedSpread(laidOut.area);
}

void reserveHaarRow(HaarRowWork& work, int windows)
{
    const size_t size = size_t(windows) + kHaarRowOverrun;
    if (work.factors.size() >= size)
        return;
    work.factors.resize(size);
    work.states.resize(size);
    work.visited.resize(size);
    work.accepted.resize(size);
}

int classifyHaarRow(const HaarWindowCascade& cascade, const uint32_t* sums, const uint32_t* squares,
                    int windows, HaarRowWork& work)
{
    if (windows <= 0)
        return 0;
    switch (selectedHaarInstructionSet()) {
    case InstructionSet::avx512:
        return classifyRowAvx512(cascade, sums, squares, windows, work);
    case InstructionSet::avx2:
        return classifyRowAvx2(cascade, sums, squares, windows, work);
    case InstructionSet::sse2:
        break;
    }
    return classifyRowSse2(cascade, sums, squares, windows, work);
}

InstructionSet selectedHaarInstructionSet()
{
    return choice().selected();
}

bool forceHaarInstructionSet(InstructionSet set)
{
    return choice().force(set);
}
