#pragma once

#include <vector>

#include "unit_records.h"

// The Viterbi search over the states drawn from each source frame's nearest
// cluster (all members, or with settings.nBest > 0 the nBest of lowest target
// cost, nBest already limited by limitNBest). Relies on the caller for: T >= 1,
// every chosen cluster non-empty with valid database positions, and feature
// vectors at least as long as the distances read.
UnitSearchResult viterbiSearch(const SourceFrames& source, const UnitCluster* clusters,
                               const DatabaseFrame* database, const std::vector<int>& nearest,
                               const UnitSearchSettings& settings);
