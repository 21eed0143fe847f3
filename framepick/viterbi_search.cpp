#include "viterbi_search.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "choose_n_best.h"
#include "first_minimum.h"
#include "step_workers.h"
#include "target_costs.h"
#include "transition_step.h"
#include "weighted_distance.h"

namespace {
// Previous x current states from which a step is split between two threads.
constexpr double PARALLEL_STEP_PAIRS = 64.0 * 64.0;
} // namespace

UnitSearchResult viterbiSearch(const SourceFrames& source, const UnitCluster* clusters,
                               const DatabaseFrame* database, const std::vector<int>& nearest,
                               const UnitSearchSettings& settings)
{
    const int T = source.numberOfFrames;
    const int n = source.numberOfFeatures;
    const bool nBest = settings.nBest > 0;

    // Unit weights skip the multiplications; the decision is made per call.
    const double* targetWeights =
        allWeightsOne(settings.targetWeights, n) ? nullptr : settings.targetWeights;
    const double* joinWeights = allWeightsOne(settings.joinWeights, settings.joinFeatureCount)
                                    ? nullptr
                                    : settings.joinWeights;

    // State lists: the cluster's member list itself, or N chosen members per
    // frame; back-pointers for every frame after the first.
    std::vector<const int*> states(static_cast<size_t>(T));
    std::vector<int> counts(static_cast<size_t>(T));
    std::vector<size_t> offsets(size_t(T) + 1, 0);
    int widest = 0, largestCluster = 0;
    for (int t = 0; t < T; ++t) {
        const UnitCluster& c = clusters[nearest[size_t(t)]];
        counts[size_t(t)] = nBest ? settings.nBest : c.size;
        offsets[size_t(t) + 1] = offsets[size_t(t)] + size_t(counts[size_t(t)]);
        widest = std::max(widest, counts[size_t(t)]);
        largestCluster = std::max(largestCluster, c.size);
    }
    std::vector<int> chosenLists(nBest ? offsets[size_t(T)] : 0);
    std::vector<int> backPointers(offsets[size_t(T)]);

    const size_t width = size_t(widest);
    std::vector<double> previous(width), current(width), memberCosts(size_t(largestCluster) + 0),
        chosenCosts(nBest ? width : 0);
    std::vector<int> picks(nBest ? width : 0);
    TransitionScratch scratch;
    scratch.byCost.reserve(size_t(widest));
    scratch.byFrame.reserve(size_t(widest));
    scratch.ordered.reserve(size_t(widest));

    // Fills states[t] and returns the target costs of its states, in list order.
    auto buildFrame = [&](int t) -> const double* {
        const UnitCluster& c = clusters[nearest[size_t(t)]];
        const double* frame = source.features + size_t(t) * size_t(n);
        targetCosts(frame, n, c.frames, c.size, database, targetWeights, memberCosts.data());
        if (!nBest) {
            states[size_t(t)] = c.frames;
            return memberCosts.data();
        }
        chooseNBest(memberCosts.data(), c.size, settings.nBest, picks.data());
        int* list = chosenLists.data() + offsets[size_t(t)];
        for (int s = 0; s < settings.nBest; ++s) {
            list[s] = c.frames[picks[size_t(s)]];
            chosenCosts[size_t(s)] = memberCosts[size_t(picks[size_t(s)])];
        }
        states[size_t(t)] = list;
        return chosenCosts.data();
    };

    // A helper thread pays off only for wide steps (the plain search over
    // large clusters); narrow ones run on the calling thread alone, and so
    // does the whole search when no thread can be had.
    std::unique_ptr<StepWorkers> workers;
    if (settings.helperThread && double(widest) * double(widest) >= PARALLEL_STEP_PAIRS) {
        try {
            workers = std::make_unique<StepWorkers>();
        } catch (const std::system_error&) {
        }
    }

    UnitSearchResult result;
    const double* targets0 = buildFrame(0);
    std::copy(targets0, targets0 + counts[0], previous.begin());

    for (int t = 1; t < T; ++t) {
        TransitionFrames frames;
        frames.database = database;
        frames.previousStates = states[size_t(t) - 1];
        frames.previousCosts = previous.data();
        frames.previousCount = counts[size_t(t) - 1];
        frames.currentTargetCosts = buildFrame(t); // fills states[t]
        frames.currentStates = states[size_t(t)];
        frames.currentCount = counts[size_t(t)];
        int* pointers = backPointers.data() + offsets[size_t(t)];
        if (workers && double(frames.previousCount) * frames.currentCount >= PARALLEL_STEP_PAIRS) {
            prepareTransition(frames, settings.joinFeatureCount, joinWeights, scratch);
            workers->run(frames, settings, joinWeights, scratch, current.data(), pointers);
        } else {
            transitionStep(frames, settings, joinWeights, scratch, current.data(), pointers);
        }
        ++result.transitionCount;
        std::swap(previous, current);
    }

    // Termination at the first minimum, then back along the pointers.
    std::vector<int> chosen(static_cast<size_t>(T));
    chosen[size_t(T) - 1] = firstMinimum(previous.data(), counts[size_t(T) - 1]);
    for (int t = T - 2; t >= 0; --t)
        chosen[size_t(t)] = backPointers[offsets[size_t(t) + 1] + size_t(chosen[size_t(t) + 1])];

    result.stateSequence.resize(size_t(T));
    for (int t = 0; t < T; ++t)
        result.stateSequence[size_t(t)] = states[size_t(t)][chosen[size_t(t)]] + 1;
    return result;
}
