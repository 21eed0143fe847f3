#include "transition_step.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "instruction_set.h"
#include "join_cost.h"
#include "join_directions.h"

// The step gives, for each current state, exactly the previous state that a
// scan of j = 0, 1, 2, ... with "strictly smaller replaces" would keep. That
// scan keeps j = 0 when its total is NaN (nothing compares smaller than NaN);
// otherwise it keeps the lowest position among the smallest non-NaN totals.
// The second form does not depend on the order of visiting, so after j = 0
// the candidates are visited cheapest-first and a candidate that cannot beat
// the running best under "(total, position) smaller" is dropped:
//  - a total is at least the previous state's accumulated cost (distances are
//    >= 0 and rounding is monotone), except a repetition whose total is fixed;
//    repetitions are looked up by recording key (only when the best is not
//    below their fixed total), so the cost-ordered visit stops at the first
//    accumulated cost that cannot win;
//  - a partial sum of squares only grows, and sqrt and the rounded addition
//    are monotone, so accumulated + sqrt(partial sum) bounds the total from
//    below: once that bound exceeds the best (tested with a safe margin, see
//    scanGroup), the distance is abandoned. The running best only improves,
//    so a bound tested against an earlier best stays valid.
//  - on steps between two regions apart, a projection onto the direction
//    between them bounds each distance from below before any term is summed
//    (see join_directions.h); the bound is shrunk past its rounding and
//    tested against the same margin, so it drops only what the partial sums
//    would have dropped.
// Each distance that is completed keeps its own summation order (increasing
// component, one lane per distance), so every total compared is bit for bit
// the one the plain scan computes.
//
// A few current states (a tile) share one visit of the groups: each group's
// features are loaded once for all of them, and their sums are independent
// chains the processor overlaps. On a source that changes cluster at every
// frame there are hardly any continuations, the cost order ends little early
// and most distances run to two thirds of their terms or more: there the
// arithmetic is the cost, and the tile takes about a fifth off it. On smooth
// sources the tile costs nothing measurable. Which states share a tile does
// not change any state's result.

namespace {

constexpr int L = TRANSITION_LANES;
constexpr int BLOCK = 8; // terms between two tests for giving a group up
typedef double Lanes __attribute__((vector_size(L * sizeof(double))));
typedef long long LaneMask __attribute__((vector_size(L * sizeof(long long))));
// Loads from the feature rows, which are only aligned as doubles.
typedef double LanesInMemory __attribute__((vector_size(L * sizeof(double)), aligned(8)));
typedef long long MaskInMemory __attribute__((vector_size(L * sizeof(long long)), aligned(8)));

bool keyLess(const RecordingKey& a, const RecordingKey& b)
{
    if (a.name != b.name)
        return a.name < b.name;
    if (a.index != b.index)
        return a.index < b.index;
    return a.position < b.position;
}

// The running best of one current state.
struct Best {
    double total;
    int position;
    bool beatenBy(double candidate, int j) const
    {
        return candidate < total || (candidate == total && j < position);
    }
    void offer(double candidate, int j)
    {
        if (beatenBy(candidate, j)) {
            total = candidate;
            position = j;
        }
    }
};

// Offers every previous state with the recording key (name, index).
void offerKey(const std::vector<RecordingKey>& byFrame, double name, double index,
              double fixedTotal, bool useFixedTotal, const double* previousCosts, Best& best)
{
    if (std::isnan(name) || std::isnan(index))
        return;
    const RecordingKey probe {name, index, std::numeric_limits<int>::min()};
    auto it = std::lower_bound(byFrame.begin(), byFrame.end(), probe, keyLess);
    for (; it != byFrame.end() && it->name == name && it->index == index; ++it)
        best.offer(useFixedTotal ? fixedTotal : previousCosts[it->position], it->position);
}

bool allSet(LaneMask m)
{
    bool all = true;
    for (int l = 0; l < L; ++l)
        all = all && m[l] != 0;
    return all;
}

// One group of L previous states against Q current states: sums the join
// distances side by side (Q x L pairs, one lane each, every sum in its own
// order), gives the group up as soon as no lane of any state can beat that
// state's best, and offers the completed totals in lane (= cost) order.
// The previous states' features are loaded once for all Q current states,
// and the Q sums are independent chains the processor overlaps.
// The lower bound of the join distances that a few projections give (see
// join_directions.h) for Q current states against one group: lanes whose
// bound already passes beyond are added to out. Returns whether every lane of
// every state is out.
template<int Q>
inline __attribute__((always_inline)) bool
boundGroup(const double* projections, Lanes radii, const double* const* currentProjections,
           const double* currentRadii, const Lanes* beyond, LaneMask* out)
{
    bool done = true;
    for (int s = 0; s < Q; ++s) {
        if (allSet(out[s]))
            continue;
        const Lanes reach = radii + currentRadii[s];
        Lanes bound = Lanes {};
        for (int k = 0; k < JOIN_DIRECTIONS; ++k) {
            const Lanes p = *reinterpret_cast<const LanesInMemory*>(projections + k * L);
            const Lanes d = p - currentProjections[s][k];
            const Lanes apart = (d < 0 ? -d : d) - reach;
            const Lanes kept = apart > 0 ? apart : Lanes {}; // NaN: 0
            bound += kept * kept;
        }
        // The bound is at most (1 + 1e-8) times the exact squared distance
        // and the completed sum at least (1 - 1e-14) times it: shrunk by
        // 4e-8, a bound above beyond means a completed sum above it too.
        out[s] |= bound * (1.0 - 4e-8) > beyond[s];
        done = done && allSet(out[s]);
    }
    return done;
}

template<bool Weighted, int Q>
inline __attribute__((always_inline)) void
scanGroup(const double* rows, const double* const* q, const double* w, int count, Lanes a,
          const int* js, const LaneMask* lanesOut, Best* best, const double* projections,
          Lanes radii, const double* const* currentProjections, const double* currentRadii)
{
    // The exact test of a lane is accumulated + sqrt(partial sum) against
    // best. Cheaper and sufficient: partial sum > reach^2 (1 + 1e-6), with
    // reach = best - accumulated rounded; the margin (far above the few
    // roundings between the two tests) makes the bound exceed best strictly,
    // so no tie is lost. Lanes whose reach is tiny next to best, or too small
    // to square, are never given up early: they are completed and compared.
    // A lane whose accumulated cost alone exceeds best is given up at once.
    Lanes beyond[Q], sum[Q];
    for (int s = 0; s < Q; ++s) {
        const Lanes reach = best[s].total - a;
        const double smallest = std::max(best[s].total * 1e-6, 1e-150);
        const Lanes squared = reach * reach * (1.0 + 1e-6);
        const Lanes never = Lanes {} + std::numeric_limits<double>::infinity();
        const Lanes lost = Lanes {} - 1.0; // accumulated cost already above best
        beyond[s] = a > best[s].total ? lost : reach > smallest ? squared : never;
        sum[s] = Lanes {};
    }
    LaneMask out[Q];
    for (int s = 0; s < Q; ++s)
        out[s] = lanesOut[s];
    if (projections &&
        boundGroup<Q>(projections, radii, currentProjections, currentRadii, beyond, out))
        return;
    int i = 0;
    for (; i + BLOCK <= count; i += BLOCK) {
        for (int k = i; k < i + BLOCK; ++k) {
            const Lanes row = *reinterpret_cast<const LanesInMemory*>(rows + size_t(k) * L);
            for (int s = 0; s < Q; ++s) {
                Lanes d = row - q[s][k];
                if (Weighted)
                    d *= w[k];
                sum[s] += d * d;
            }
        }
        bool done = true;
        for (int s = 0; s < Q; ++s)
            done = done && allSet(out[s] | (sum[s] > beyond[s]));
        if (done)
            return;
    }
    for (; i < count; ++i) {
        const Lanes row = *reinterpret_cast<const LanesInMemory*>(rows + size_t(i) * L);
        for (int s = 0; s < Q; ++s) {
            Lanes d = row - q[s][i];
            if (Weighted)
                d *= w[i];
            sum[s] += d * d;
        }
    }
    for (int s = 0; s < Q; ++s)
        for (int l = 0; l < L; ++l)
            if (!out[s][l])
                best[s].offer(a[l] + std::sqrt(sum[s][l]), js[l]);
}

// Current states first .. first+Q-1 against every previous state. A state
// drops out of the shared visit when the next group's cheapest cannot beat
// it (the groups are in cost order, so nothing later can), and the visit
// ends when every state has dropped out.
template<bool Weighted, int Q>
inline __attribute__((always_inline)) void
scanTile(const TransitionFrames& f, const UnitSearchSettings& settings, const double* w,
         const TransitionScratch& scratch, int first, double* currentCosts, int* backPointers)
{
    const DatabaseFrame* db = f.database;
    const double* A = f.previousCosts;
    const int count = settings.joinFeatureCount;
    const int groups = (f.previousCount + L - 1) / L;
    const long long repeat = settings.repeatRule ? -1 : 0;
    const LaneMask none = LaneMask {} - 1; // every lane out
    const DatabaseFrame* q[Q];
    const double* features[Q];
    const bool bounded = scratch.directions > 0;
    const double* currentProjections[Q] = {};
    double currentRadii[Q] = {};
    double before[Q];
    Best best[Q];
    bool active[Q];
    for (int s = 0; s < Q; ++s) {
        q[s] = &db[f.currentStates[first + s]];
        features[s] = q[s]->mfcc;
        if (bounded) {
            currentProjections[s] =
                scratch.currentProjections.data() + size_t(first + s) * JOIN_DIRECTIONS;
            currentRadii[s] = scratch.currentRadii[size_t(first + s)];
        }
        before[s] = q[s]->index - 1.0;
        best[s] = {joinCost(db[f.previousStates[0]], *q[s], A[0], settings, w), 0};
        active[s] = !std::isnan(best[s].total);
        // Continuations first: they cost nothing to join and are often
        // best, and a low best early lets the scan drop more.
        if (active[s])
            offerKey(scratch.byFrame, q[s]->name, before[s], 0.0, false, A, best[s]);
    }
    for (int g = 0; g < groups; ++g) {
        const size_t at = size_t(g) * L;
        const int* js = scratch.positions.data() + at;
        bool any = false;
        for (int s = 0; s < Q; ++s) {
            active[s] = active[s] && best[s].beatenBy(scratch.costs[at], js[0]);
            any = any || active[s];
        }
        if (!any)
            break;
        // j = 0, padding, and continuations and repetitions (offered apart).
        const Lanes a = *reinterpret_cast<const LanesInMemory*>(scratch.costs.data() + at);
        const Lanes names = *reinterpret_cast<const LanesInMemory*>(scratch.names.data() + at);
        const Lanes indices = *reinterpret_cast<const LanesInMemory*>(scratch.indices.data() + at);
        const LaneMask skipped =
            *reinterpret_cast<const MaskInMemory*>(scratch.skipped.data() + at);
        LaneMask out[Q];
        bool allOut = true;
        for (int s = 0; s < Q; ++s) {
            const LaneMask joined =
                skipped | ((names == q[s]->name) &
                           ((indices == before[s]) | ((indices == q[s]->index) & repeat)));
            out[s] = active[s] ? joined : none;
            allOut = allOut && allSet(out[s]);
        }
        if (allOut)
            continue;
        const double* projections =
            bounded ? scratch.projections.data() + at * JOIN_DIRECTIONS : nullptr;
        const Lanes radii =
            bounded ? *reinterpret_cast<const LanesInMemory*>(scratch.radii.data() + at) : a;
        scanGroup<Weighted, Q>(scratch.features.data() + at * size_t(count), features, w, count, a,
                               js, out, best, projections, radii, currentProjections, currentRadii);
    }
    for (int s = 0; s < Q; ++s) {
        // Repetitions have the fixed total whatever their accumulated
        // cost: they matter only when the best is not below it.
        if (settings.repeatRule && !std::isnan(best[s].total) && before[s] != q[s]->index &&
            !(best[s].total < REPETITION_TOTAL))
            offerKey(scratch.byFrame, q[s]->name, q[s]->index, REPETITION_TOTAL, true, A, best[s]);
        const int i = first + s;
        backPointers[i] = best[s].position;
        currentCosts[i] =
            settings.stepTargetCost ? best[s].total + f.currentTargetCosts[i] : best[s].total;
    }
}

template<bool Weighted, int Q>
inline __attribute__((always_inline)) void
scanStates(const TransitionFrames& f, const UnitSearchSettings& settings, const double* w,
           const TransitionScratch& scratch, int first, int end, double* currentCosts,
           int* backPointers)
{
    int i = first;
    for (; i + Q <= end; i += Q)
        scanTile<Weighted, Q>(f, settings, w, scratch, i, currentCosts, backPointers);
    for (; i < end; ++i)
        scanTile<Weighted, 1>(f, settings, w, scratch, i, currentCosts, backPointers);
}

#define SCAN_ARGS                                                                                  \
    const TransitionFrames &f, const UnitSearchSettings &settings, const double *w,                \
        const TransitionScratch &scratch, int first, int end, double *currentCosts,                \
        int *backPointers
#define SCAN_PASS f, settings, w, scratch, first, end, currentCosts, backPointers

// The same scan compiled for the baseline instruction set, for AVX2 and for
// AVX-512 (the lanes in fewer registers; no fused multiply-add, as everywhere),
// each with the number of current states per tile that measured fastest on
// both smooth and changing sources (more sums than the registers hold spill).
#define SCAN_VARIANT(NAME, TARGET, WEIGHTED, TILE)                                                 \
    TARGET void NAME(SCAN_ARGS)                                                                    \
    {                                                                                              \
        scanStates<WEIGHTED, TILE>(SCAN_PASS);                                                     \
    }
SCAN_VARIANT(scanWeighted, , true, 2)
SCAN_VARIANT(scanUnweighted, , false, 2)
SCAN_VARIANT(scanWeightedAvx2, __attribute__((target("avx2"))), true, 4)
SCAN_VARIANT(scanUnweightedAvx2, __attribute__((target("avx2"))), false, 4)
SCAN_VARIANT(scanWeightedAvx512, __attribute__((target("avx512f"))), true, 2)
SCAN_VARIANT(scanUnweightedAvx512, __attribute__((target("avx512f"))), false, 2)

} // namespace

namespace {

// Steps with fewer pairs than this scan without the projection bound: finding
// the directions costs about as much as scanning a few thousand pairs.
constexpr double BOUND_STEP_PAIRS = 20000;
// States (previous and current, each) whose means give the direction.
constexpr int DIRECTION_SAMPLES = 48;
// The bound is used when the means of the previous and the current states
// are further apart (squared) than this many times their mean squared spread:
// then most of every join distance lies along the direction between them.
constexpr double DIRECTION_APART = 6.0;

void prepareBound(const TransitionFrames& f, int count, const double* w, TransitionScratch& scratch)
{
    scratch.directions = 0;
    if (double(f.previousCount) * f.currentCount < BOUND_STEP_PAIRS || count < 2)
        return;
    const size_t n = size_t(count);
    scratch.samples.clear();
    const auto sample = [&](const int* states, int size) {
        const int taken = std::min(size, DIRECTION_SAMPLES);
        for (int k = 0; k < taken; ++k)
            scratch.samples.push_back(
                f.database[states[size_t(k) * size_t(size) / size_t(taken)]].mfcc);
        return taken;
    };
    const int previousTaken = sample(f.previousStates, f.previousCount);
    const int currentTaken = sample(f.currentStates, f.currentCount);
    scratch.basis.resize(JOIN_DIRECTIONS * n);
    scratch.meanRoom.resize(n);
    if (!joinDirection(scratch.samples.data(), previousTaken,
                       scratch.samples.data() + previousTaken, currentTaken, w, count,
                       DIRECTION_APART, scratch.meanRoom.data(), scratch.basis.data()))
        return;
    scratch.directions = JOIN_DIRECTIONS;

    const size_t padded = scratch.costs.size();
    scratch.projections.assign(padded * JOIN_DIRECTIONS, 0.0);
    scratch.radii.assign(padded, std::numeric_limits<double>::infinity());
    double p[JOIN_DIRECTIONS];
    for (size_t k = 0; k < size_t(f.previousCount); ++k) {
        const DatabaseFrame& d = f.database[f.previousStates[scratch.byCost[k]]];
        scratch.radii[k] = projectJoinFeatures(scratch.basis.data(), d.mfcc, w, count, p);
        double* group = scratch.projections.data() + (k / L) * JOIN_DIRECTIONS * L + k % L;
        for (int i = 0; i < JOIN_DIRECTIONS; ++i)
            group[size_t(i) * L] = p[i];
    }
    scratch.currentProjections.resize(size_t(f.currentCount) * JOIN_DIRECTIONS);
    scratch.currentRadii.resize(size_t(f.currentCount));
    for (size_t i = 0; i < size_t(f.currentCount); ++i)
        scratch.currentRadii[i] =
            projectJoinFeatures(scratch.basis.data(), f.database[f.currentStates[i]].mfcc, w, count,
                                scratch.currentProjections.data() + i * JOIN_DIRECTIONS);
}

} // namespace

void prepareTransition(const TransitionFrames& f, int joinFeatureCount, const double* joinWeights,
                       TransitionScratch& scratch)
{
    const size_t n = size_t(f.previousCount), count = size_t(joinFeatureCount);
    const size_t padded = (n + L - 1) / L * L;
    // NaN costs go last in position order; the others by (cost, position).
    const double* A = f.previousCosts;
    scratch.ordered.clear();
    scratch.byCost.clear();
    for (int j = 0; j < f.previousCount; ++j)
        if (!std::isnan(A[j]))
            scratch.ordered.push_back({A[j], j});
    std::sort(scratch.ordered.begin(), scratch.ordered.end(),
              [](const CostAndPosition& x, const CostAndPosition& y) {
                  return x.cost < y.cost || (x.cost == y.cost && x.position < y.position);
              });
    for (const CostAndPosition& c : scratch.ordered)
        scratch.byCost.push_back(c.position);
    for (int j = 0; j < f.previousCount; ++j)
        if (std::isnan(A[j]))
            scratch.byCost.push_back(j);

    // Padding lanes have position -1 (never scanned) and a NaN cost.
    scratch.costs.assign(padded, std::numeric_limits<double>::quiet_NaN());
    scratch.positions.assign(padded, -1);
    scratch.skipped.assign(padded, -1);
    scratch.names.assign(padded, 0.0);
    scratch.indices.assign(padded, 0.0);
    scratch.features.assign(padded * count, 0.0);
    for (size_t k = 0; k < n; ++k) {
        const int j = scratch.byCost[k];
        const DatabaseFrame& p = f.database[f.previousStates[j]];
        scratch.costs[k] = A[j];
        scratch.positions[k] = j;
        scratch.skipped[k] = j == 0 ? -1 : 0;
        scratch.names[k] = p.name;
        scratch.indices[k] = p.index;
        double* group = scratch.features.data() + (k / L) * count * L + k % L;
        for (size_t i = 0; i < count; ++i)
            group[i * L] = p.mfcc[i];
    }

    scratch.byFrame.clear();
    for (int j = 0; j < f.previousCount; ++j) {
        const DatabaseFrame& p = f.database[f.previousStates[j]];
        if (std::isnan(p.name) || std::isnan(p.index))
            continue; // equal to nothing
        scratch.byFrame.push_back({p.name, p.index, j});
    }
    std::sort(scratch.byFrame.begin(), scratch.byFrame.end(), keyLess);
    prepareBound(f, joinFeatureCount, joinWeights, scratch);
}

void transitionStates(const TransitionFrames& frames, const UnitSearchSettings& settings,
                      const double* joinWeights, const TransitionScratch& scratch, int first,
                      int end, double* currentCosts, int* backPointers)
{
    const bool weighted = joinWeights != nullptr;
    auto scan = weighted ? scanWeighted : scanUnweighted;
    switch (selectedInstructionSet()) {
    case InstructionSet::avx512:
        scan = weighted ? scanWeightedAvx512 : scanUnweightedAvx512;
        break;
    case InstructionSet::avx2:
        scan = weighted ? scanWeightedAvx2 : scanUnweightedAvx2;
        break;
    case InstructionSet::sse2:
        break;
    }
    scan(frames, settings, joinWeights, scratch, first, end, currentCosts, backPointers);
}

void transitionStep(const TransitionFrames& frames, const UnitSearchSettings& settings,
                    const double* joinWeights, TransitionScratch& scratch, double* currentCosts,
                    int* backPointers)
{
    prepareTransition(frames, settings.joinFeatureCount, joinWeights, scratch);
    transitionStates(frames, settings, joinWeights, scratch, 0, frames.currentCount, currentCosts,
                     backPointers);
}
