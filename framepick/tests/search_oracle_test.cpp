// The fast search against the straightforward one: identical state sequences on
// many small problems built to be full of ties, in both variants, plain and
// N-best, with and without weights, NaN and infinities; and every
// instruction-set variant of the scan that this processor can run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "instruction_set.h"
#include "limit_n_best.h"
#include "literal_search.h"
#include "nearest_clusters.h"
#include "unit_problems.h"
#include "viterbi_search.h"

namespace {

UnitSearchResult fastSearch(const UnitProblem& p, UnitSearchSettings s)
{
    auto nearest =
        nearestClusters(p.frames, p.clusters.data(), int(p.clusters.size()), s.targetWeights);
    if (s.nBest > 0)
        s.nBest = limitNBest(s.nBest, p.clusters.data(), nearest);
    return viterbiSearch(p.frames, p.clusters.data(), p.database.data(), nearest, s);
}

// Both variants of the plain search against the literal rules.
void expectBothVariantsMatchLiteralRules(const UnitProblem& p, InstructionSet set, const char* what)
{
    for (int variant : {1, 2}) {
        const UnitSearchSettings s = p.settings(variant, 0);
        EXPECT_EQ(fastSearch(p, s).stateSequence,
                  literalUnitSelection(p.frames, p.clusters.data(), int(p.clusters.size()),
                                       p.database.data(), s)
                      .stateSequence)
            << instructionSetName(set) << ": " << what << ", variant " << variant;
    }
}

struct OracleCase {
    const char* what;
    int variant;
    bool nonFinite; // NaN and infinite feature values
    unsigned seed;
    int problems;
};

class SearchMatchesLiteralRules : public ::testing::TestWithParam<OracleCase> { };

TEST_P(SearchMatchesLiteralRules, OnTieHeavyProblems)
{
    const OracleCase c = GetParam();
    std::mt19937_64 random(c.seed);
    for (int n = 0; n < c.problems; ++n) {
        UnitProblem p = tieHeavyProblem(random, c.variant == 2, c.nonFinite);
        int largest = 0;
        for (int s : p.sizes)
            largest = std::max(largest, s);
        for (int nBest : {0, 1, 2, largest + 1}) {
            const UnitSearchSettings s = p.settings(c.variant, nBest);
            const UnitSearchResult expected = literalUnitSelection(
                p.frames, p.clusters.data(), int(p.clusters.size()), p.database.data(), s);
            const UnitSearchResult actual = fastSearch(p, s);
            ASSERT_EQ(actual.stateSequence, expected.stateSequence)
                << c.what << ": problem " << n << ", N-best " << nBest;
            ASSERT_EQ(actual.transitionCount, p.numberOfFrames - 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothVariants, SearchMatchesLiteralRules,
    ::testing::Values(OracleCase {"framepick", 1, false, 11, 400},
                      OracleCase {"framepick2", 2, false, 12, 400},
                      OracleCase {"framepick with NaN and infinities", 1, true, 13, 300},
                      OracleCase {"framepick2 with NaN and infinities", 2, true, 14, 300}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(SearchMatchesLiteralRules, OnRealisticProblemsWithWeights)
{
    // Larger clusters and long utterances exercise the pruning for real.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        UnitProblem p = realisticProblem(seed, 3000, 12, 20, 8, 60);
        std::mt19937_64 random(seed);
        if (seed > 1)
            for (double& w : p.targetWeights)
                w = 0.5 + double(random() % 4) * 0.25;
        for (int variant : {1, 2})
            for (int nBest : {0, 20}) {
                const UnitSearchSettings s = p.settings(variant, nBest);
                EXPECT_EQ(fastSearch(p, s).stateSequence,
                          literalUnitSelection(p.frames, p.clusters.data(), int(p.clusters.size()),
                                               p.database.data(), s)
                              .stateSequence)
                    << "seed " << seed << ", variant " << variant << ", N-best " << nBest;
            }
    }
}

// The helper thread against the calling thread alone, on long utterances
// whose steps are wide enough to be shared: narrow ones (about 64 x 64 pairs,
// where the calling thread often finishes before the helper wakes) and wide
// ones (hundreds of states, where the helper takes many chunks and the
// calling thread waits for the last). scripts/check-threads runs this under
// ThreadSanitizer.
TEST(HelperThread, SameStateSequenceAsTheCallingThreadAlone)
{
    struct Shape {
        int clusters;
        int sourceFrames;
    };
    for (Shape shape : {Shape {40, 240}, Shape {6, 120}}) {
        UnitProblem p = realisticProblem(unsigned(shape.clusters), 3000, 6, 20, shape.clusters,
                                         shape.sourceFrames);
        for (int variant : {1, 2}) {
            UnitSearchSettings shared = p.settings(variant, 0);
            UnitSearchSettings alone = shared;
            alone.helperThread = false;
            EXPECT_EQ(fastSearch(p, shared).stateSequence, fastSearch(p, alone).stateSequence)
                << shape.clusters << " clusters, variant " << variant;
        }
    }
}

// Each variant of the scan forced in turn: tie-heavy problems of both
// variants (NaN and infinities included) and a realistic one wide enough for
// the helper thread. Variants the processor lacks are skipped.
class EveryInstructionSet : public ::testing::TestWithParam<InstructionSet> {
protected:
    void TearDown() override { forceInstructionSet(before_); }
    InstructionSet before_ = selectedInstructionSet();
};

TEST_P(EveryInstructionSet, MatchesLiteralRules)
{
    const InstructionSet set = GetParam();
    if (!forceInstructionSet(set))
        GTEST_SKIP() << instructionSetName(set) << " not available on this processor";
    ASSERT_EQ(selectedInstructionSet(), set);
    std::mt19937_64 random(21);
    for (int n = 0; n < 200; ++n) {
        const int variant = n % 2 + 1;
        UnitProblem p = tieHeavyProblem(random, variant == 2, n % 4 >= 2);
        for (int nBest : {0, 2}) {
            const UnitSearchSettings s = p.settings(variant, nBest);
            ASSERT_EQ(fastSearch(p, s).stateSequence,
                      literalUnitSelection(p.frames, p.clusters.data(), int(p.clusters.size()),
                                           p.database.data(), s)
                          .stateSequence)
                << instructionSetName(set) << ": problem " << n;
        }
    }
    // A smooth source and one that changes cluster at every frame (no
    // continuations to start from: most distances are summed to the end);
    // clusters of odd sizes leave states over after the last whole tile.
    struct Wide {
        const char* what;
        UnitProblem problem;
    } wide[] = {{"smooth source", realisticProblem(5, 2000, 13, 10, 4, 30)},
                {"changing source", changingSourceProblem(6, 2001, 13, 10, 7, 30)}};
    for (Wide& c : wide) {
        UnitProblem& p = c.problem;
        for (double& w : p.joinWeights)
            w = 0.75;
        p.bind();
        expectBothVariantsMatchLiteralRules(p, set, c.what);
    }
}

// Steps wide enough for the projection bound of the join distances, with
// the features it has to be careful about: magnitudes on both sides of the
// largest it projects (and so large that squares overflow), magnitudes so
// small that squares underflow, NaN features, join weights of 0, and members
// equal to their centre (many equal distances, so many ties).
TEST_P(EveryInstructionSet, ProjectionBoundEdgeCasesMatchLiteralRules)
{
    const InstructionSet set = GetParam();
    if (!forceInstructionSet(set))
        GTEST_SKIP() << instructionSetName(set) << " not available on this processor";
    struct Case {
        const char* what;
        double scale; // every feature times this
        int nanEvery; // a NaN feature in every n-th database frame (0: none)
        bool zeroWeights;
        bool equalMembers;
    } cases[] = {
        {"plain", 1.0, 0, false, false},
        {"near the projection limit", 4e148, 0, false, false},
        {"squares overflow", 1e160, 0, false, false},
        {"squares underflow", 1e-160, 0, false, false},
        {"NaN features", 1.0, 37, false, false},
        {"join weights of 0", 1.0, 0, true, false},
        {"members equal to their centre", 1.0, 0, false, true},
    };
    for (const Case& c : cases) {
        UnitProblem p = changingSourceProblem(8, 1200, 9, 6, 4, 12);
        for (size_t i = 0; i < p.mfcc.size(); ++i) {
            if (c.equalMembers)
                for (size_t k = 0; k < p.members.size(); ++k)
                    for (int m : p.members[k])
                        if (size_t(m) == i)
                            p.mfcc[i] = p.centers[k];
            for (double& x : p.mfcc[i])
                x *= c.scale;
            if (c.nanEvery && i % size_t(c.nanEvery) == 0)
                p.mfcc[i][i % p.mfcc[i].size()] = std::nan("");
        }
        for (double& x : p.source)
            x *= c.scale;
        for (auto& centre : p.centers)
            for (double& x : centre)
                x *= c.scale;
        for (size_t i = 0; i < p.joinWeights.size(); ++i)
            p.joinWeights[i] = c.zeroWeights && i % 3 == 0 ? 0.0 : 1.0 + 0.25 * double(i % 2);
        p.bind();
        expectBothVariantsMatchLiteralRules(p, set, c.what);
    }
}

INSTANTIATE_TEST_SUITE_P(Scan, EveryInstructionSet,
                         ::testing::Values(InstructionSet::sse2, InstructionSet::avx2,
                                           InstructionSet::avx512),
                         [](const auto& info) {
                             return std::string(instructionSetName(info.param));
                         });

TEST(SearchMatchesLiteralRules, SquareTermIsTheCorrectlyRoundedProduct)
{
    // The straightforward search squares with pow(d, 2.0); the compiler turns that into
    // d * d, the correctly rounded square. These inputs are ones where the
    // run-time library's pow rounds the other way: if the oracle ever called
    // it, the comparison above would judge against a different sum.
    const char* inputs[] = {"0x1.9c94db69ff47bp+89", "0x1.66cb116c5f0a9p-3",
                            "0x1.1fe59daf2320ep+49", "0x1.d64bc871436dbp+11",
                            "0x1.8d82180a1d7e6p+58"};
    for (const char* text : inputs) {
        const double d = std::strtod(text, nullptr);
        EXPECT_EQ(literalSquare(d), d * d) << text;
        EXPECT_EQ(literalSquare(-d), d * d) << text;
    }
}

} // namespace
