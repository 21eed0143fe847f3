#pragma once

#include <random>
#include <string>
#include <vector>

#include "unit_records.h"

// A complete unit selection problem that owns its data; bind() points the
// records at it (call again after copying or moving).
struct UnitProblem {
    int numberOfFeatures = 0;
    int numberOfMFCC = 0; // length of the database vectors (>= numberOfFeatures)
    int numberOfFrames = 0;
    std::vector<double> source;               // numberOfFeatures x numberOfFrames
    std::vector<std::vector<double>> mfcc;    // one vector per database frame
    std::vector<double> names, indices;       // per database frame
    std::vector<std::vector<double>> centers; // per cluster
    std::vector<std::vector<int>> members;    // 0-based positions per cluster
    std::vector<int> sizes;                   // per cluster, <= members size
    std::vector<double> targetWeights;        // numberOfFeatures
    std::vector<double> joinWeights;          // numberOfMFCC

    std::vector<DatabaseFrame> database;
    std::vector<UnitCluster> clusters;
    SourceFrames frames;

    void bind();
    // Settings of a variant (2: separate join weights over numberOfMFCC, no
    // repetition rule, target cost only at the start).
    UnitSearchSettings settings(int variant, int nBest) const;
};

// Small problems built for ties: features from a few integers, duplicated
// vectors, few recordings with short index ranges (continuations and
// repetitions everywhere), equal cluster centres, weights of 1 or a few
// values; with nonFinite, some feature values are NaN or infinite and some
// names and indices NaN or infinite.
UnitProblem tieHeavyProblem(std::mt19937_64& random, bool longerDatabaseVectors, bool nonFinite);

// A realistic problem: recordings as smooth trajectories that move between
// cluster regions, clusters of the members generated near each centre, and a
// source utterance generated the same way.
UnitProblem realisticProblem(unsigned seed, int databaseFrames, int features, int recordings,
                             int clusters, int sourceFrames);

// The same database and clusters as realisticProblem, but a source that
// changes cluster at every frame: each frame lies near the centre of a
// cluster drawn at random, never the previous frame's. Consecutive state
// lists then share no members and hardly any continuations.
UnitProblem changingSourceProblem(unsigned seed, int databaseFrames, int features, int recordings,
                                  int clusters, int sourceFrames);

// File-name text of a recording number ("a0082.wav").
std::string recordingFileName(double name);
