/*
 * Scans all centres for each source frame; the resulting list has one entry per frame, in frame
 * order.
 */
#include "nearest_clusters.h"

#include <cstddef>

#include "weighted_distance.h"

std::vector<int> nearestClusters(const SourceFrames& source, const UnitCluster* clusters,
                                 int numberOfClusters, const double* targetWeights)
{
    const int n = source.numberOfFeatures;
    std::vector<int> nearest(size_t(source.numberOfFrames), 0);
    for (int t = 0; t < source.numberOfFrames; ++t) {
        const double* frame = source.features + size_t(t) * size_t(n);
        int best = 0;
        // Cluster 0 is read unconditionally, so a source with frames needs at least one cluster.
        // If this distance is NaN, no later one compares smaller and 0 stays.
        double bestDistance = weightedDistance(clusters[0].center, frame, targetWeights, n);
        for (int k = 1; k < numberOfClusters; ++k) {
            const double d = weightedDistance(clusters[k].center, frame, targetWeights, n);
            if (d < bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        nearest[size_t(t)] = best;
    }
    return nearest;
}
