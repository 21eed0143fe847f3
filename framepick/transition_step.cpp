#include "transition_step.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "join_cost.h"

// The step gives, for each current state, exactly the previous state that a
// scan of j = 0, 1, 2, ... with "strictly smaller replaces" would keep. That
// scan keeps j = 0 when its total is NaN (nothing compares smaller than NaN);
// otherwise it keeps the lowest position among the smallest non-NaN totals.
// The second form does not depend on the order of visiting, so after j = 0
// the candidates are visited cheapest-first and a candidate that cannot beat
// the running best under "(total, position) smaller" is dropped:
//  - a total is at least the previous state's accumulated cost (distances are
//    >= 0 and rounding is monotone), except a repetition whose total is fixed;
//    repetitions are looked up by recording key instead, so the cost-ordered
//    visit stops at the first accumulated cost that cannot win;
//  - a partial sum of squares only grows, and sqrt and the rounded addition
//    are monotone, so accumulated + sqrt(partial sum) bounds the total from
//    below: once that bound cannot win, the distance is abandoned.
// Each distance that is completed keeps its own summation order, so every
// total compared is bit for bit the one the plain scan computes.

namespace {

bool byCostFirst(const double *costs, int x, int y) {
    const bool xNaN = std::isnan(costs[x]), yNaN = std::isnan(costs[y]);
    if (xNaN != yNaN) return yNaN;
    if (xNaN) return x < y;
    return costs[x] < costs[y] || (costs[x] == costs[y] && x < y);
}

bool keyLess(const RecordingKey &a, const RecordingKey &b) {
    if (a.name != b.name) return a.name < b.name;
    if (a.index != b.index) return a.index < b.index;
    return a.position < b.position;
}

// The running best of one current state.
struct Best {
    double total;
    int position;
    bool beatenBy(double candidate, int j) const {
        return candidate < total || (candidate == total && j < position);
    }
    void offer(double candidate, int j) {
        if (beatenBy(candidate, j)) {
            total = candidate;
            position = j;
        }
    }
};

// Weighted join distance from p to q added to accumulated, abandoned as soon
// as its lower bound cannot beat best. Returns false when abandoned (or when
// the completed total does not beat best); true with the total otherwise.
template <bool Weighted>
bool joinTotalBeats(const double *p, const double *q, const double *w, int count,
                    double accumulated, const Best &best, int j, double &total) {
    // A cheap trigger for the exact bound test: sqrt(sum) can reach
    // best - accumulated only when sum is near its square or beyond.
    const double reach = best.total - accumulated;
    const double trigger = reach * reach * (1.0 - 1e-9);
    double sum = 0.0;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        for (int k = i; k < i + 4; ++k) {
            const double d = Weighted ? (p[k] - q[k]) * w[k] : p[k] - q[k];
            sum += d * d;
        }
        if (sum > trigger && !best.beatenBy(accumulated + std::sqrt(sum), j)) return false;
    }
    for (; i < count; ++i) {
        const double d = Weighted ? (p[i] - q[i]) * w[i] : p[i] - q[i];
        sum += d * d;
    }
    total = accumulated + std::sqrt(sum);
    return best.beatenBy(total, j);
}

// Offers every previous state with the recording key (name, index).
void offerKey(const std::vector<RecordingKey> &byFrame, double name, double index,
              double fixedTotal, bool useFixedTotal, const double *previousCosts, Best &best) {
    if (std::isnan(name) || std::isnan(index)) return;
    const RecordingKey probe{name, index, std::numeric_limits<int>::min()};
    auto it = std::lower_bound(byFrame.begin(), byFrame.end(), probe, keyLess);
    for (; it != byFrame.end() && it->name == name && it->index == index; ++it)
        best.offer(useFixedTotal ? fixedTotal : previousCosts[it->position], it->position);
}

template <bool Weighted>
void runStates(const TransitionFrames &f, const UnitSearchSettings &settings, const double *w,
               const TransitionScratch &scratch, int first, int end, double *currentCosts,
               int *backPointers) {
    const DatabaseFrame *db = f.database;
    const double *A = f.previousCosts;
    const int count = settings.joinFeatureCount;
    for (int i = first; i < end; ++i) {
        const DatabaseFrame &q = db[f.currentStates[i]];
        Best best{joinCost(db[f.previousStates[0]], q, A[0], settings, w), 0};
        if (!std::isnan(best.total)) {
            // Continuations and repetitions first: they are cheap and often best.
            const double before = q.index - 1.0;
            offerKey(scratch.byFrame, q.name, before, 0.0, false, A, best);
            if (settings.repeatRule && before != q.index)
                offerKey(scratch.byFrame, q.name, q.index, REPETITION_TOTAL, true, A, best);
            for (int k = 0; k < f.previousCount; ++k) {
                const int j = scratch.byCost[size_t(k)];
                if (!best.beatenBy(A[j], j)) break;  // nor can any later one
                if (j == 0) continue;
                const DatabaseFrame &p = db[f.previousStates[j]];
                if (joinRule(p, q, settings.repeatRule) != JoinRule::distance) continue;
                double total;
                if (joinTotalBeats<Weighted>(p.mfcc, q.mfcc, w, count, A[j], best, j, total)) {
                    best.total = total;
                    best.position = j;
                }
            }
        }
        backPointers[i] = best.position;
        currentCosts[i] =
            settings.stepTargetCost ? best.total + f.currentTargetCosts[i] : best.total;
    }
}

}  // namespace

void prepareTransition(const TransitionFrames &f, TransitionScratch &scratch) {
    scratch.byCost.resize(size_t(f.previousCount));
    for (int j = 0; j < f.previousCount; ++j) scratch.byCost[size_t(j)] = j;
    const double *A = f.previousCosts;
    std::sort(scratch.byCost.begin(), scratch.byCost.end(),
              [A](int x, int y) { return byCostFirst(A, x, y); });

    scratch.byFrame.clear();
    for (int j = 0; j < f.previousCount; ++j) {
        const DatabaseFrame &p = f.database[f.previousStates[j]];
        if (std::isnan(p.name) || std::isnan(p.index)) continue;  // equal to nothing
        scratch.byFrame.push_back({p.name, p.index, j});
    }
    std::sort(scratch.byFrame.begin(), scratch.byFrame.end(), keyLess);
}

void transitionStates(const TransitionFrames &frames, const UnitSearchSettings &settings,
                      const double *joinWeights, const TransitionScratch &scratch, int first,
                      int end, double *currentCosts, int *backPointers) {
    if (joinWeights)
        runStates<true>(frames, settings, joinWeights, scratch, first, end, currentCosts,
                        backPointers);
    else
        runStates<false>(frames, settings, nullptr, scratch, first, end, currentCosts,
                         backPointers);
}

void transitionStep(const TransitionFrames &frames, const UnitSearchSettings &settings,
                    const double *joinWeights, TransitionScratch &scratch, double *currentCosts,
                    int *backPointers) {
    prepareTransition(frames, scratch);
    transitionStates(frames, settings, joinWeights, scratch, 0, frames.currentCount,
                     currentCosts, backPointers);
}
