#include "unit_selection_run.h"

#include <chrono>
#include <vector>

#include "limit_n_best.h"
#include "nearest_clusters.h"
#include "viterbi_search.h"

UnitSelectionRun runUnitSelection(const SourceFrames& source, const UnitCluster* clusters,
                                  int numberOfClusters, const DatabaseFrame* database,
                                  int requestedNBest, UnitSearchSettings settings)
{
    UnitSelectionRun run;
    const std::vector<int> nearest =
        nearestClusters(source, clusters, numberOfClusters, settings.targetWeights);
    for (int t = 0; t < source.numberOfFrames; ++t)
        if (clusters[nearest[size_t(t)]].size < 1) {
            run.emptyCluster = nearest[size_t(t)];
            run.emptyFrame = t;
            return run;
        }
    settings.nBest = requestedNBest > 0 ? limitNBest(requestedNBest, clusters, nearest) : 0;
    run.nBest = settings.nBest;
    const auto start = std::chrono::steady_clock::now();
    run.result = viterbiSearch(source, clusters, database, nearest, settings);
    const auto stop = std::chrono::steady_clock::now();
    run.searchSeconds = std::chrono::duration<double>(stop - start).count();
    return run;
}
