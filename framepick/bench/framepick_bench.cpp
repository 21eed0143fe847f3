// Bench program: the unit selection search on realistic problems (50,000
// database frames x 25 features in 400 recordings, 128 clusters, a 3 s source
// of 375 frames; the source either smooth, dwelling in a cluster for a few
// frames, or changing cluster at every frame), against the straightforward
// search, on a quiet machine and with
// every other core kept busy by spinning child processes. Prints, per
// configuration and load, the literal time, the search time on two threads
// and on the calling thread alone (best of several runs, the span the
// gateway reports), the speed-ups and whether the state sequences agree.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "instruction_set.h"
#include "limit_n_best.h"
#include "literal_search.h"
#include "nearest_clusters.h"
#include "unit_problems.h"
#include "viterbi_search.h"

namespace {

// Goes to stdout for --help and to stderr after an unknown argument. The defaults it states are
// set separately at the top of main, so the two must be changed together.
const char* const USAGE =
    "usage: framepick_bench [--runs N] [--load quiet|busy|both] [--source smooth|changing|both]\n"
    "                       [--isa sse2|avx2|avx512]\n"
    "  --runs N   timed runs of each search per configuration (default 5, best kept)\n"
    "  --load     quiet: nothing else started; busy: one spinning process per other core;\n"
    "             both (default): quiet first, then busy\n"
    "  --source   smooth: the source dwells in a cluster for 3 to 12 frames; changing: it\n"
    "             moves to another cluster at every frame; both (default)\n"
    "  --isa      force the scan's instruction set (default: the best this processor has)\n";

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Keeps every core but one busy until stopped: what a shared machine does to
// the helper thread.
struct BusyCores {
    // Holds only process ids returned by successful forks, each of which the destructor kills and
    // reaps.
    std::vector<pid_t> children;
    BusyCores()
    {
        // hardware_concurrency may return 0 when the number is unknown; it then counts as 1 and no
        // child is started. With 8 cores the loop forks 7 children.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned c = 1; c < cores; ++c) {
            const pid_t pid = fork();
            if (pid == 0) {
                // The volatile accesses keep the compiler from removing the endless loop. The
                // child never leaves it, so it neither forks further children nor runs the rest of
                // the benchmark.
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            // A failed fork returns -1, which must stay out of the list: kill(-1, SIGKILL) would
            // signal every process this one may signal.
            if (pid > 0)
                children.push_back(pid);
        }
    }
    ~BusyCores()
    {
        for (pid_t pid : children) {
            kill(pid, SIGKILL);
            // Reaping each child leaves no zombie, and its load is gone before the destructor
            // returns.
            waitpid(pid, nullptr, 0);
        }
    }
};

// Returns the shortest time of the runs, while result keeps what the last run produced. runs must
// be at least 1, which main checks; with 0 the starting value 1e300 would come back and result
// would stay untouched.
double bestSearch(const UnitProblem& p, const std::vector<int>& nearest, UnitSearchSettings s,
                  int runs, UnitSearchResult& result)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        result = viterbiSearch(p.frames, p.clusters.data(), p.database.data(), nearest, s);
        best = std::min(best, seconds(std::chrono::steady_clock::now() - start));
    }
    return best;
}

void run(const char* source, const char* label, const char* load, const UnitProblem& p, int variant,
         int nBest, int runs)
{
    const UnitSearchSettings s = p.settings(variant, nBest);
    // Found once, outside the timed spans, and shared by both viterbiSearch configurations; the
    // literal search is handed the clusters instead of this list.
    const auto nearest =
        nearestClusters(p.frames, p.clusters.data(), int(p.clusters.size()), s.targetWeights);
    UnitSearchSettings fast = s;
    // Only the fast settings get the lowered count; the literal search keeps the requested one in
    // s. An nBest of 0 stands for the plain search and is passed on unchanged.
    if (nBest > 0)
        fast.nBest = limitNBest(nBest, p.clusters.data(), nearest);
    UnitSearchSettings single = fast;
    single.helperThread = false;

    UnitSearchResult two, one;
    const double twoThreads = bestSearch(p, nearest, fast, runs, two);
    const double oneThread = bestSearch(p, nearest, single, runs, one);
    // The literal search is timed over a single call, whatever runs says, unlike the best-of-runs
    // times above.
    const auto start = std::chrono::steady_clock::now();
    const UnitSearchResult literal = literalUnitSelection(
        p.frames, p.clusters.data(), int(p.clusters.size()), p.database.data(), s);
    const double literalTime = seconds(std::chrono::steady_clock::now() - start);
    // Both the two-thread and the one-thread sequence must equal the literal one element for
    // element; one differing state gives PATHS DIFFER.
    const bool same =
        literal.stateSequence == two.stateSequence && literal.stateSequence == one.stateSequence;
    // The real-time ratio divides the two-thread time by the source's duration at 0.008 s a frame:
    // 375 frames last 3 s, so a search of 0.03 s prints 0.0100. With a literal time of 1.5 s the
    // speed-up would be 50.0x.
    std::printf(
        "| %-8s | %-32s | %-5s | %7.3f s | %7.4f s | %7.4f s | %5.1fx | %5.2f | %6.4f | %s |\n",
        source, label, load, literalTime, twoThreads, oneThread, literalTime / twoThreads,
        oneThread / twoThreads, twoThreads / (p.numberOfFrames * 0.008),
        same ? "same path" : "PATHS DIFFER");
    // Shows each row as soon as it is measured, even when stdout is a pipe or a file.
    std::fflush(stdout);
}

// Takes the problem by value because the weights are overwritten below; the caller's copy stays as
// it was for the next load. The three rows without random weights must therefore run first.
void runAll(const char* source, UnitProblem p, const char* load, int runs)
{
    run(source, "framepick, plain", load, p, 1, 0, runs);
    run(source, "framepick, N-best 50", load, p, 1, 50, runs);
    run(source, "framepick2, plain", load, p, 2, 0, runs);
    // The fixed seed gives the quiet and the busy rows the same weights, so their times can be
    // compared.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(0.5, 1.5);
    for (double& w : p.targetWeights)
        w = spread(random);
    for (double& w : p.joinWeights)
        w = spread(random);
    p.bind();
    run(source, "framepick, plain, weights", load, p, 1, 0, runs);
    run(source, "framepick2, plain, both weights", load, p, 2, 0, runs);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    std::string load = "both", source = "both";
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        // An option given last, without its value, fails this kind of test and ends in the
        // unknown-argument branch.
        if (arg == "--runs" && a + 1 < argc) {
            // atoi gives 0 for text that does not start with a number, so the check below refuses
            // it too; "5x" passes as 5.
            runs = std::atoi(argv[++a]);
            if (runs < 1) {
                std::fprintf(stderr, "framepick_bench: --runs must be at least 1, got '%s'\n",
                             argv[a]);
                return 2;
            }
        } else if (arg == "--load" && a + 1 < argc) {
            load = argv[++a];
            if (load != "quiet" && load != "busy" && load != "both") {
                std::fprintf(stderr, "framepick_bench: unknown --load '%s'\n", load.c_str());
                return 2;
            }
        } else if (arg == "--source" && a + 1 < argc) {
            source = argv[++a];
            if (source != "smooth" && source != "changing" && source != "both") {
                std::fprintf(stderr, "framepick_bench: unknown --source '%s'\n", source.c_str());
                return 2;
            }
        } else if (arg == "--isa" && a + 1 < argc) {
            const std::string name = argv[++a];
            // Separates a name that matches no set from a known set that the processor lacks,
            // which has its own message.
            bool found = false;
            for (InstructionSet set :
                 {InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512})
                if (name == instructionSetName(set)) {
                    found = true;
                    if (!forceInstructionSet(set)) {
                        std::fprintf(stderr, "framepick_bench: this processor has no %s\n",
                                     name.c_str());
                        return 2;
                    }
                }
            if (!found) {
                std::fprintf(stderr, "framepick_bench: unknown --isa '%s'\n", name.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "framepick_bench: unknown argument '%s'\n%s", arg.c_str(), USAGE);
            return 2;
        }
    }

    const UnitProblem smooth = realisticProblem(2024, 50000, 25, 400, 128, 375);
    const UnitProblem changing = changingSourceProblem(2024, 50000, 25, 400, 128, 375);
    // Starting from the first cluster's size requires at least one cluster. The printed range
    // describes the smooth problem only.
    size_t smallest = smooth.members[0].size(), largest = 0;
    for (auto& m : smooth.members) {
        smallest = std::min(smallest, m.size());
        largest = std::max(largest, m.size());
    }
    int moves = 0;
    const auto nearest =
        nearestClusters(changing.frames, changing.clusters.data(), int(changing.clusters.size()),
                        changing.targetWeights.data());
    // Starts at 1 to compare each frame with the one before, so 375 frames give 374 steps. Nearest
    // clusters 4, 4, 7, 4 count as 2 moves.
    for (size_t t = 1; t < nearest.size(); ++t)
        moves += nearest[t] != nearest[t - 1];
    std::printf("database 50000 x 25, 400 recordings, 128 clusters (%zu .. %zu members), "
                "375 source frames (3 s; changing source: %d cluster changes in 374 steps); "
                "scan %s; best of %d runs; %u cores\n\n",
                smallest, largest, moves, instructionSetName(selectedInstructionSet()), runs,
                std::thread::hardware_concurrency());
    std::printf("| source | configuration | load | straightforward | search, 2 threads "
                "| search, 1 thread | speed-up | 1 thread / 2 | real-time ratio | check |\n"
                "|---|---|---|---|---|---|---|---|---|---|\n");
    // Each test excludes only the opposite choice, so "both" passes the two of them and smooth
    // rows come first.
    auto runLoad = [&](const char* loadName) {
        if (source != "changing")
            runAll("smooth", smooth, loadName, runs);
        if (source != "smooth")
            runAll("changing", changing, loadName, runs);
    };
    if (load != "busy")
        runLoad("quiet");
    if (load != "quiet") {
        // The block's scope bounds the load: the children start before the first busy row and are
        // killed after the last.
        BusyCores busy;
        runLoad("busy");
    }
    // Differing paths do not change the exit status; they show only in the check column.
    return 0;
}
