#pragma once
// One run of facereel over one sentence: setup on the first frame, then one
// pass per further frame, through the stage objects that own the run's state.
#include <exception>

#include "command_line.h"
#include "console.h"

// Silences OpenCV's and FFmpeg's own diagnostics (a level set in the
// environment is kept) and keeps the BLAS behind OpenCV to one thread: a run
// has one flow of control, and its output is only the program's own lines.
void quietenLibraries();

// Runs the sentence; returns the exit status. Library code reports through
// statuses; only this level decides how the run ends.
int runFacereel(const FacereelOptions& options, Console& console);

// Reports an exception that ended the run on one line of standard error and
// returns the exit status: -1 for memory that could not be allocated (with
// the program's out-of-memory message), 1 otherwise.
int reportException(std::exception_ptr error, Console& console);
