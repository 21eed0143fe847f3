#pragma once
// Progress of a long run on standard error: a bar redrawn in place on a
// terminal, a plain line every few seconds otherwise (a log file or a batch
// system's output), so both stay readable.
#include <chrono>
#include <cstdio>

struct ProgressLine {
    FILE* out = stderr;
    bool terminal = false;
    int total = 0; // frames expected; 0 when unknown
    std::chrono::steady_clock::time_point start, lastShown;
    bool shownOnce = false;
    bool barOpen = false;
};

void startProgress(ProgressLine& progress, FILE* out, int total);
// Shows `done` frames when it is time to.
void showProgress(ProgressLine& progress, int done);
// Ends the bar's line, so that the next line starts clean.
void endProgress(ProgressLine& progress);
double secondsSinceStart(const ProgressLine& progress);
