/*
 * Finds the database frame for each source frame by the plainest possible loops, to serve as the
 * reference that faster searches are compared with. Each source frame first gets its nearest
 * cluster, whose members, or the cheapest nBest of them, become its states. A forward pass then
 * keeps the cheapest way into each state and remembers where it came from, and a walk back from
 * the cheapest last state yields the sequence. Equal costs go to the earlier candidate throughout,
 * and results depend on that.
 */
#include "literal_search.h"

#include <cmath>
#include <vector>

double literalSquare(double d)
{
    return std::pow(d, 2.0);
}

namespace {

// The difference is weighted before it is squared, so a weight of 3 counts ninefold in the sum. w
// is read for each component and must hold count values.
double distance(const double* a, const double* b, const double* w, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += literalSquare((a[i] - b[i]) * w[i]);
    return std::sqrt(sum);
}

// Returns the whole cost of reaching q through p, not just the addition. A continuation, such as
// index 10 to 11 under one name, passes accumulated on unchanged. A repeat under repeatRule gives
// a flat 1e7 without accumulated.
double join(const DatabaseFrame& p, const DatabaseFrame& q, double accumulated,
            const UnitSearchSettings& s)
{
    if (p.name == q.name && p.index == q.index - 1)
        return accumulated;
    if (s.repeatRule && p.name == q.name && p.index == q.index)
        return 1e7;
    return accumulated + distance(p.mfcc, q.mfcc, s.joinWeights, s.joinFeatureCount);
}

} // namespace

UnitSearchResult literalUnitSelection(const SourceFrames& source, const UnitCluster* clusters,
                                      int numberOfClusters, const DatabaseFrame* database,
                                      const UnitSearchSettings& settings)
{
    const int T = source.numberOfFrames, n = source.numberOfFeatures;
    auto frame = [&](int t) { return source.features + t * n; };

    std::vector<int> nearest(T);
    for (int t = 0; t < T; ++t) {
        double best = distance(clusters[0].center, frame(t), settings.targetWeights, n);
        nearest[t] = 0;
        for (int k = 1; k < numberOfClusters; ++k) {
            double d = distance(clusters[k].center, frame(t), settings.targetWeights, n);
            if (d < best) {
                best = d;
                nearest[t] = k;
            }
        }
    }

    // Lowered to the smallest nearest cluster of the whole utterance, so that all source frames
    // keep equally many states.
    int nBest = settings.nBest;
    if (nBest > 0)
        for (int t = 0; t < T; ++t)
            if (nBest > clusters[nearest[t]].size)
                nBest = clusters[nearest[t]].size;

    std::vector<std::vector<int>> states(T);
    std::vector<std::vector<double>> targets(T);
    for (int t = 0; t < T; ++t) {
        const UnitCluster& c = clusters[nearest[t]];
        std::vector<double> costs(c.size);
        for (int s = 0; s < c.size; ++s)
            costs[s] = distance(frame(t), database[c.frames[s]].mfcc, settings.targetWeights, n);
        if (nBest == 0) {
            states[t].assign(c.frames, c.frames + c.size);
            targets[t] = costs;
            continue;
        }
        // Picks members by rising cost, so the states are ordered by cost and no longer by their
        // place in the cluster. Costs 5, 4, 0 with nBest 2 give the third member, then the second.
        std::vector<bool> taken(c.size, false);
        for (int r = 0; r < nBest; ++r) {
            int best = -1;
            for (int s = 0; s < c.size; ++s)
                if (!taken[s] && (best < 0 || costs[s] < costs[best]))
                    best = s;
            taken[best] = true;
            states[t].push_back(c.frames[best]);
            targets[t].push_back(costs[best]);
        }
    }

    UnitSearchResult result;
    // A holds the cheapest cost of a path ending in each state of the current frame. The target
    // costs of the first frame always count; those of later frames only with stepTargetCost.
    std::vector<double> A = targets[0];
    std::vector<std::vector<int>> back(T);
    for (int t = 1; t < T; ++t) {
        std::vector<double> next(states[t].size());
        back[t].resize(states[t].size());
        for (size_t i = 0; i < states[t].size(); ++i) {
            const DatabaseFrame& q = database[states[t][i]];
            double best = join(database[states[t - 1][0]], q, A[0], settings);
            int from = 0;
            for (size_t j = 1; j < states[t - 1].size(); ++j) {
                double c = join(database[states[t - 1][j]], q, A[j], settings);
                if (c < best) {
                    best = c;
                    from = int(j);
                }
            }
            back[t][i] = from;
            next[i] = settings.stepTargetCost ? best + targets[t][i] : best;
        }
        A = next;
        ++result.transitionCount;
    }

    int last = 0;
    for (size_t i = 1; i < A.size(); ++i)
        if (A[i] < A[last])
            last = int(i);
    std::vector<int> chosen(T);
    chosen[T - 1] = last;
    // back[t + 1] is indexed by the state chosen at t + 1, so the walk has to run from the end.
    for (int t = T - 2; t >= 0; --t)
        chosen[t] = back[t + 1][chosen[t + 1]];
    for (int t = 0; t < T; ++t)
        result.stateSequence.push_back(states[t][chosen[t]] + 1);
    return result;
}
