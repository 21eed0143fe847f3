#pragma once

#include <string>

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

// The lines framepick and framepick2 print about a call (framepick2 also
// names the join features): the sizes, printed before the search...
std::string unitSelectionSizeLines(bool framepick2, int numberOfFeatures, int numberOfMFCC,
                                   int numberOfFrames, int numberOfClusters,
                                   int numberOfFramesInDatabase);
// ...and after it: the N-best count when one was used, the search time
// against the utterance's length at 8 ms a frame, the transition count.
std::string unitSelectionRunLines(const UnitSelectionRun& run, int numberOfFrames);
