#pragma once

#include <vector>

#include "unit_records.h"

// The states and costs that one trellis step joins: the previous frame's
// states (database positions) with their accumulated costs, and the current
// frame's states with their target costs.
struct TransitionFrames {
    const DatabaseFrame* database = nullptr;
    const int* previousStates = nullptr;
    const double* previousCosts = nullptr;
    int previousCount = 0;
    const int* currentStates = nullptr;
    const double* currentTargetCosts = nullptr;
    int currentCount = 0;
};

// Previous states whose join distances are summed side by side (for each of
// the few current states scanned together).
constexpr int TRANSITION_LANES = 8;

// A previous state under its recording key, for finding the continuation and
// repetition predecessors of a current state without scanning them all.
struct RecordingKey {
    double name;
    double index;
    int position;
};

struct CostAndPosition {
    double cost;
    int position;
};

// Orders of the previous states, built once per step and shared (read only)
// by every current state. Sized for the largest state list of the search.
struct TransitionScratch {
    std::vector<int> byCost;              // by (accumulated cost, position), NaN last
    std::vector<CostAndPosition> ordered; // sorting room for byCost
    std::vector<RecordingKey> byFrame;    // by (name, index, position), NaN keys left out
    // The previous states in byCost order, in groups of TRANSITION_LANES
    // scanned side by side (the last group padded with states that never
    // win): accumulated cost, position, name, index, and the join features
    // interleaved (feature i of the group's lane l at (group * count + i) *
    // TRANSITION_LANES + l).
    std::vector<double> costs, names, indices, features;
    std::vector<int> positions;
    std::vector<long long> skipped; // all bits set: j = 0 or padding (not scanned)
    // A lower bound of the join distances (see join_directions.h), used when
    // directions > 0: the previous states' projections in the same groups
    // (direction k of the group's lane l at (group * JOIN_DIRECTIONS + k) *
    // TRANSITION_LANES + l) and their radii; the current states' projections
    // (JOIN_DIRECTIONS per state, in frame order) and radii.
    int directions = 0;
    std::vector<double> projections, radii, currentProjections, currentRadii;
    std::vector<double> basis, meanRoom;
    std::vector<const double*> samples;
};

void prepareTransition(const TransitionFrames& frames, int joinFeatureCount,
                       const double* joinWeights, TransitionScratch& scratch);

// For current states first .. end-1: the best previous state by the join
// rules (strictly smaller wins, lower position on ties) into backPointers,
// and the new accumulated cost into currentCosts. joinWeights == nullptr
// means all 1.0. Current states are independent of one another: disjoint
// ranges may run side by side after one prepareTransition.
void transitionStates(const TransitionFrames& frames, const UnitSearchSettings& settings,
                      const double* joinWeights, const TransitionScratch& scratch, int first,
                      int end, double* currentCosts, int* backPointers);

// One whole step: prepareTransition, then every current state.
void transitionStep(const TransitionFrames& frames, const UnitSearchSettings& settings,
                    const double* joinWeights, TransitionScratch& scratch, double* currentCosts,
                    int* backPointers);
