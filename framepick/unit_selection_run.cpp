/*
 * Carries out one selection from records that are already checked: it finds the nearest cluster
 * per source frame, stops if one is empty, limits the N-best count and times the search. The text
 * functions only build strings, leaving the printing to the caller.
 */
#include "unit_selection_run.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "limit_n_best.h"
#include "nearest_clusters.h"
#include "viterbi_search.h"

UnitSelectionRun runUnitSelection(const SourceFrames& source, const UnitCluster* clusters,
                                  int numberOfClusters, const DatabaseFrame* database,
                                  int requestedNBest, UnitSearchSettings settings)
{
    UnitSelectionRun run;
    const std::vector<int> nearest =
        nearestClusters(source, clusters, numberOfClusters, settings.targetWeights);
    // Checked before the N-best limit and the search, since the search needs at least one state in
    // every frame.
    for (int t = 0; t < source.numberOfFrames; ++t)
        if (clusters[nearest[size_t(t)]].size < 1) {
            run.emptyCluster = nearest[size_t(t)];
            run.emptyFrame = t;
            return run;
        }
    // settings is a by-value copy, so the caller's own record keeps its nBest.
    settings.nBest = requestedNBest > 0 ? limitNBest(requestedNBest, clusters, nearest) : 0;
    run.nBest = settings.nBest;
    // Started only now, so that preselection and N-best limiting stay out of the reported time.
    const auto start = std::chrono::steady_clock::now();
    run.result = viterbiSearch(source, clusters, database, nearest, settings);
    const auto stop = std::chrono::steady_clock::now();
    run.searchSeconds = std::chrono::duration<double>(stop - start).count();
    return run;
}

namespace {

// printf-style text appended to `text`.
__attribute__((format(printf, 2, 3))) void append(std::string& text, const char* format, ...)
{
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    // Writes at most 255 characters and a terminating zero, so a longer line would be cut, not
    // overflow.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    text += line;
}

} // namespace

std::string unitSelectionSizeLines(bool framepick2, int numberOfFeatures, int numberOfMFCC,
                                   int numberOfFrames, int numberOfClusters,
                                   int numberOfFramesInDatabase)
{
    std::string text;
    append(text, "number of features (mfcc) : %d \n", numberOfFeatures);
    if (framepick2)
        append(text, "clusters features  (mfcc) : %d \n", numberOfMFCC);
    append(text, "number of frames (source) : %d \n", numberOfFrames);
    append(text, "number of clusters (data) : %d \n", numberOfClusters);
    append(text, "number of frames (target) : %d\n", numberOfFramesInDatabase);
    return text;
}

std::string unitSelectionRunLines(const UnitSelectionRun& run, int numberOfFrames)
{
    std::string text;
    if (run.nBest > 0)
        append(text, "N-best is activated : %d states will be selected for each step of Viterbi\n",
               run.nBest);
    // At 8 ms a frame, 250 frames last 2 seconds; a search of 0.5 seconds then gives a ratio of
    // 0.25, and values below 1 are faster than real time.
    const double length = numberOfFrames * 0.008;
    append(text, "%g seconds for a length of %g seconds\n", run.searchSeconds, length);
    append(text, "real-time ratio : %g \n", run.searchSeconds / length);
    append(text, "%d\n", run.result.transitionCount);
    return text;
}
