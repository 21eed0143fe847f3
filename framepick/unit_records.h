#pragma once

#include <cstddef>
#include <vector>

// The plain records of one unit selection search. Feature vectors are not
// owned: they point at the caller's storage (the host's arrays, in the gateway).

// T source frames of numberOfFeatures doubles each, frame t at
// features + t * numberOfFeatures.
struct SourceFrames {
    const double* features = nullptr;
    int numberOfFeatures = 0;
    int numberOfFrames = 0;
};

// One database frame, addressed by its 0-based position in the database.
// name identifies the recording and index the frame's place in it; the search
// only tests them for equality (and index for "one less than").
struct DatabaseFrame {
    const double* mfcc = nullptr;
    double name = 0.0;
    double index = 0.0;
};

// One cluster: its centre and the 0-based database positions of its members,
// of which the first size are used. Member order decides ties.
struct UnitCluster {
    const double* center = nullptr;
    const int* frames = nullptr;
    int size = 0;
};

// What distinguishes the two deliverables, plus the weights of this call.
// targetWeights has numberOfFeatures values, joinWeights joinFeatureCount.
struct UnitSearchSettings {
    const double* targetWeights = nullptr;
    const double* joinWeights = nullptr;
    int joinFeatureCount = 0;
    int nBest = 0;              // 0: plain search; else states per frame
    bool repeatRule = true;     // same frame of the same recording costs 1e7
    bool stepTargetCost = true; // add the target cost at every step
    bool helperThread = true;   // false: the calling thread alone (for comparison)
};

struct UnitSearchResult {
    std::vector<int> stateSequence; // 1-based database frame per source frame
    int transitionCount = 0;
};
