#pragma once

#include <vector>

#include "unit_records.h"

// The N-best count the search really uses: the requested value, lowered to
// the size of every cluster chosen for the utterance.
int limitNBest(int requested, const UnitCluster* clusters, const std::vector<int>& nearest);
