#pragma once

#include <vector>

#include "unit_records.h"

// For every source frame, the number of the cluster whose centre is nearest
// (weighted distance over numberOfFeatures components); ties go to the lowest
// cluster number. targetWeights == nullptr means all 1.0.
std::vector<int> nearestClusters(const SourceFrames& source, const UnitCluster* clusters,
                                 int numberOfClusters, const double* targetWeights);
