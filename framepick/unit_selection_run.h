#pragma once

#include "unit_records.h"

// One unit selection once the caller has read its arguments, as both the
// Octave gateway and the Python binding run it: the nearest cluster of every
// source frame, the N-best count limited to the chosen clusters, and the
// search, timed alone on a monotonic clock. Prints nothing.
struct UnitSelectionRun {
    UnitSearchResult result;
    double searchSeconds = 0.0;
    int nBest = 0; // the N-best count the search used (0: plain search)
    // When the nearest cluster of a source frame has no members, nothing is
    // searched: emptyCluster is that cluster and emptyFrame the first such
    // frame (both 0-based); otherwise both are -1.
    int emptyCluster = -1;
    int emptyFrame = -1;
};

// settings.targetWeights also weigh the preselection; settings.nBest is
// replaced by the limited requestedNBest (0 or less: the plain search).
UnitSelectionRun runUnitSelection(const SourceFrames& source, const UnitCluster* clusters,
                                  int numberOfClusters, const DatabaseFrame* database,
                                  int requestedNBest, UnitSearchSettings settings);
