// Bench program: the unit selection search on a realistic problem (50,000
// database frames x 25 features in 400 recordings, 128 clusters, a 3 s source
// of 375 frames), against the literal rules. Prints, per configuration, the
// literal time, the search time (best of several runs, the span the gateway
// reports), the real-time ratio and whether the state sequences agree.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "limit_n_best.h"
#include "literal_search.h"
#include "nearest_clusters.h"
#include "unit_problems.h"
#include "viterbi_search.h"

namespace {

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Processor time of the whole process (all threads): the work done, which a
// busy machine disturbs less than the wall clock.
double processorSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void run(const char* label, const UnitProblem& p, int variant, int nBest, int repeats)
{
    UnitSearchSettings s = p.settings(variant, nBest);
    auto nearest =
        nearestClusters(p.frames, p.clusters.data(), int(p.clusters.size()), s.targetWeights);
    UnitSearchSettings fast = s;
    if (nBest > 0)
        fast.nBest = limitNBest(nBest, p.clusters.data(), nearest);

    double best = 1e300, work = 1e300;
    UnitSearchResult result;
    for (int r = 0; r < repeats; ++r) {
        const double cpu = processorSeconds();
        auto start = std::chrono::steady_clock::now();
        result = viterbiSearch(p.frames, p.clusters.data(), p.database.data(), nearest, fast);
        best = std::min(best, seconds(std::chrono::steady_clock::now() - start));
        work = std::min(work, processorSeconds() - cpu);
    }
    auto start = std::chrono::steady_clock::now();
    UnitSearchResult literal = literalUnitSelection(p.frames, p.clusters.data(),
                                                    int(p.clusters.size()), p.database.data(), s);
    const double literalTime = seconds(std::chrono::steady_clock::now() - start);
    const double length = p.numberOfFrames * 0.008;
    std::printf("%-32s literal %7.3f s   search %7.4f s (cpu %7.4f s)   %5.1fx   "
                "real-time ratio %.4f   %s\n",
                label, literalTime, best, work, literalTime / best, best / length,
                literal.stateSequence == result.stateSequence ? "same path" : "PATHS DIFFER");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // Optional argument: how many timed runs of the search per configuration.
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
    if (repeats < 1) {
        std::fprintf(stderr, "usage: framepick_bench [runs per configuration, at least 1]\n");
        return 2;
    }
    UnitProblem p = realisticProblem(2024, 50000, 25, 400, 128, 375);
    size_t smallest = p.members[0].size(), largest = 0;
    for (auto& m : p.members) {
        smallest = std::min(smallest, m.size());
        largest = std::max(largest, m.size());
    }
    std::printf("database 50000 x 25, 400 recordings, 128 clusters (%zu .. %zu members), "
                "375 source frames (3 s)\n",
                smallest, largest);

    run("framepick, plain", p, 1, 0, repeats);
    run("framepick, N-best 50", p, 1, 50, repeats);
    run("framepick2, plain", p, 2, 0, repeats);

    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(0.5, 1.5);
    for (double& w : p.targetWeights)
        w = spread(random);
    for (double& w : p.joinWeights)
        w = spread(random);
    run("framepick, plain, weights", p, 1, 0, repeats);
    run("framepick2, plain, both weights", p, 2, 0, repeats);
    return 0;
}
