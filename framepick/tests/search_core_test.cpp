// The search core against hand-worked cases and the rules' own edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "choose_n_best.h"
#include "first_minimum.h"
#include "limit_n_best.h"
#include "nearest_clusters.h"
#include "target_costs.h"
#include "viterbi_search.h"
#include "weighted_distance.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// A one-feature problem written inline: db values, names, indices, clusters.
struct Small {
    std::vector<double> values, names, indices, source;
    std::vector<std::vector<double>> centers;
    std::vector<std::vector<int>> members;
    std::vector<double> ones {1.0};
    std::vector<DatabaseFrame> db;
    std::vector<UnitCluster> clusters;

    UnitSearchResult run(int variant, int nBest = 0)
    {
        db.clear();
        for (size_t i = 0; i < values.size(); ++i)
            db.push_back({&values[i], names[i], indices[i]});
        clusters.clear();
        for (size_t k = 0; k < centers.size(); ++k)
            clusters.push_back({centers[k].data(), members[k].data(), int(members[k].size())});
        SourceFrames s {source.data(), 1, int(source.size())};
        UnitSearchSettings settings;
        settings.targetWeights = ones.data();
        settings.joinWeights = ones.data();
        settings.joinFeatureCount = 1;
        settings.repeatRule = variant == 1;
        settings.stepTargetCost = variant == 1;
        auto nearest = nearestClusters(s, clusters.data(), int(clusters.size()), ones.data());
        settings.nBest = nBest ? limitNBest(nBest, clusters.data(), nearest) : 0;
        return viterbiSearch(s, clusters.data(), db.data(), nearest, settings);
    }
};

Small workedExample()
{
    Small p;
    p.values = {0.0, 1.0, 5.0};
    p.names = {1, 1, 2};
    p.indices = {10, 11, 3};
    p.centers = {{0.0}};
    p.members = {{0, 1, 2}};
    p.source = {0.0, 5.0};
    return p;
}

TEST(SearchCore, WorkedExampleBothVariants)
{
    Small p = workedExample();
    auto first = p.run(1);
    EXPECT_EQ(first.stateSequence, (std::vector<int> {1, 2}));
    EXPECT_EQ(first.transitionCount, 1);
    auto second = p.run(2);
    EXPECT_EQ(second.stateSequence, (std::vector<int> {1, 1}));
    EXPECT_EQ(second.transitionCount, 1);
}

TEST(SearchCore, SingleFrameTakesBestMemberWithoutTransitions)
{
    Small p = workedExample();
    p.source = {4.0}; // costs 4, 3, 1: the third member
    auto r = p.run(1);
    EXPECT_EQ(r.stateSequence, std::vector<int> {3});
    EXPECT_EQ(r.transitionCount, 0);
    p.source = {3.0}; // costs 3, 2, 2: a tie, the earlier member ends the path
    EXPECT_EQ(p.run(2).stateSequence, std::vector<int> {2});
}

TEST(SearchCore, ContinuationCostsNothingEvenFarAway)
{
    // Frame 1 (value 100) follows frame 0 in its recording: joining it costs 0,
    // while the near frame 2 (value 1) of another recording costs 1.
    Small p;
    p.values = {0.0, 100.0, 1.0};
    p.names = {7, 7, 8};
    p.indices = {4, 5, 5};
    p.centers = {{0.0}, {100.0}};
    p.members = {{0}, {1, 2}};
    p.source = {0.0, 100.0};
    // Variant 2 has no target cost after the first frame: only joins count.
    EXPECT_EQ(p.run(2).stateSequence, (std::vector<int> {1, 2}));
    p.source = {0.0, 60.0}; // same clusters chosen, nearer the far member
    EXPECT_EQ(p.run(2).stateSequence, (std::vector<int> {1, 2}));
    // Consecutive indices of different recordings are an ordinary join.
    p.names = {7, 9, 8};
    EXPECT_EQ(p.run(2).stateSequence, (std::vector<int> {1, 3}));
}

TEST(SearchCore, RepetitionCostsFixedTotalOnlyInFirstVariant)
{
    // Two database positions hold the same frame of the same recording.
    Small p;
    p.values = {0.0, 0.0, 3.0};
    p.names = {1, 1, 2};
    p.indices = {5, 5, 1};
    p.centers = {{0.0}, {0.5}};
    p.members = {{0}, {1, 2}};
    p.source = {0.0, 0.4};
    // Variant 1: 0 -> 1 is a repetition (1e7), 0 -> 2 costs 3 + 2.6.
    EXPECT_EQ(p.run(1).stateSequence, (std::vector<int> {1, 3}));
    // Variant 2: the same move is an ordinary join of distance 0.
    EXPECT_EQ(p.run(2).stateSequence, (std::vector<int> {1, 2}));
}

TEST(SearchCore, RepetitionTotalTiesGoToLowerPosition)
{
    // Frame 2's only state q (position 4) can be reached from z (far away),
    // from r (the same frame as q: total 1e7) and from c (q's predecessor in
    // its recording, whose own accumulated cost is exactly 1e7 because c
    // repeats a). r and c tie at 1e7: r, earlier in the list, wins.
    Small p;
    p.values = {-100.0, 2e7, 0.0, 0.0, 100.0}; // a, z, r, c, q
    p.names = {1, 3, 1, 1, 1};
    p.indices = {4, 1, 5, 4, 5};
    p.centers = {{-100.0}, {0.0}, {100.0}};
    p.members = {{0}, {1, 2, 3}, {4}};
    p.source = {-100.0, 0.0, 100.0};
    EXPECT_EQ(p.run(1).stateSequence, (std::vector<int> {1, 3, 5}));
}

TEST(SearchCore, EqualClusterDistancesPickLowerCluster)
{
    Small p;
    p.values = {1.0, 3.0};
    p.names = {1, 2};
    p.indices = {1, 1};
    p.centers = {{1.0}, {3.0}};
    p.members = {{0}, {1}};
    p.source = {2.0};
    EXPECT_EQ(p.run(1).stateSequence, std::vector<int> {1});
    std::swap(p.centers[0], p.centers[1]);
    EXPECT_EQ(p.run(1).stateSequence, std::vector<int> {1}); // cluster 0 again, now {3.0}
}

TEST(SearchCore, NBestKeepsSmallestCountAndOrdersByCost)
{
    // Cluster 0 has 3 members, cluster 1 only 2: N-best 5 becomes 2.
    Small p;
    p.values = {4.0, 2.0, 2.0, 10.0, 11.0};
    p.names = {1, 2, 3, 4, 5};
    p.indices = {1, 1, 1, 1, 1};
    p.centers = {{2.0}, {10.0}};
    p.members = {{0, 1, 2}, {3, 4}};
    p.source = {2.0, 10.0};
    std::vector<double> costs {2.0, 0.0, 0.0};
    int picks[3];
    chooseNBest(costs.data(), 3, 3, picks);
    EXPECT_EQ(std::vector<int>(picks, picks + 3), (std::vector<int> {1, 2, 0}));
    p.source = {2.0, 10.0};
    auto nearest = std::vector<int> {0, 1};
    p.run(1); // binds the records
    EXPECT_EQ(limitNBest(5, p.clusters.data(), nearest), 2);
    EXPECT_EQ(limitNBest(1, p.clusters.data(), nearest), 1);
    // With 1 state per frame the path is each frame's best member.
    EXPECT_EQ(p.run(1, 1).stateSequence, (std::vector<int> {2, 4}));
}

// The picks are n rounds of a first-minimum scan over what is left, on costs
// full of ties (a few distinct values), with and without NaN, for every n.
TEST(SearchCore, NBestPicksAreRepeatedFirstMinimumScans)
{
    std::mt19937 random(11);
    for (int trial = 0; trial < 300; ++trial) {
        const int count = 1 + int(random() % 60);
        std::vector<double> costs(size_t(count), 0.0);
        for (double& c : costs)
            c = double(random() % 5);
        if (trial % 3 == 0)
            costs[random() % size_t(count)] = NaN;
        if (trial % 7 == 0)
            costs[random() % size_t(count)] = std::numeric_limits<double>::infinity();
        const int n = 1 + int(random() % size_t(count));
        std::vector<int> picks(static_cast<size_t>(n)), expected;
        chooseNBest(costs.data(), count, n, picks.data());
        std::vector<double> left = costs;
        std::vector<int> position(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            position[size_t(i)] = i;
        for (int r = 0; r < n; ++r) {
            const int best = firstMinimum(left.data(), int(left.size()));
            expected.push_back(position[size_t(best)]);
            left.erase(left.begin() + best);
            position.erase(position.begin() + best);
        }
        ASSERT_EQ(picks, expected) << "trial " << trial << ", " << count << " costs, n " << n;
    }
}

// Members taken four at a time give each the cost weightedDistance gives it,
// to the bit, weighted or not, whatever the count.
TEST(SearchCore, TargetCostsAreEachMembersWeightedDistance)
{
    std::mt19937 random(5);
    std::normal_distribution<double> value(0.0, 3.0);
    const int features = 13;
    std::vector<std::vector<double>> mfcc(40, std::vector<double>(features));
    std::vector<DatabaseFrame> database(40);
    for (size_t f = 0; f < mfcc.size(); ++f) {
        for (double& v : mfcc[f])
            v = value(random);
        database[f].mfcc = mfcc[f].data();
    }
    std::vector<double> source(features), weights(features);
    for (double& v : source)
        v = value(random);
    for (double& w : weights)
        w = std::fabs(value(random));
    for (const double* w : std::vector<const double*> {nullptr, weights.data()})
        for (int count : {0, 1, 3, 4, 5, 8, 11, 39}) {
            std::vector<int> states(static_cast<size_t>(count));
            for (int& s : states)
                s = int(random() % database.size());
            std::vector<double> costs(static_cast<size_t>(count));
            targetCosts(source.data(), features, states.data(), count, database.data(), w,
                        costs.data());
            for (int s = 0; s < count; ++s)
                EXPECT_EQ(costs[size_t(s)],
                          weightedDistance(source.data(), database[size_t(states[size_t(s)])].mfcc,
                                           w, features))
                    << count << " members, member " << s << (w ? ", weighted" : "");
        }
}

TEST(SearchCore, FirstMinimumAndNaNNeverWins)
{
    const std::vector<std::pair<std::vector<double>, int>> cases = {
        {{3, 1, 1, 2}, 1}, {{1, 1}, 0},
        {{2, NaN, 1}, 2},  {{NaN, 0, -1}, 0}, // nothing is smaller than a NaN at position 0
        {{5}, 0},
    };
    for (auto& [values, expected] : cases)
        EXPECT_EQ(firstMinimum(values.data(), int(values.size())), expected);
}

TEST(SearchCore, WeightMultipliesDifferenceBeforeSquaring)
{
    const double a[] = {1.0, 2.0, 5.0}, b[] = {0.0, 0.0, 1.0}, w[] = {2.0, 1.0, 0.5};
    EXPECT_EQ(weightedDistance(a, b, w, 3), std::sqrt(4.0 + 4.0 + 4.0));
    EXPECT_EQ(weightedDistance(a, b, nullptr, 3), std::sqrt(1.0 + 4.0 + 16.0));
    EXPECT_EQ(weightedDistance(a, b, w, 0), 0.0);
    const double ones[] = {1.0, 1.0, 1.0};
    EXPECT_TRUE(allWeightsOne(ones, 3));
    EXPECT_FALSE(allWeightsOne(w, 3));
}

} // namespace
