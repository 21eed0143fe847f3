#pragma once
#include "fapview_options.h"

// One run: reads the sentence's inputs, rebuilds the face of every FAP frame,
// writes the video (and the landmark files with --points). Returns the exit
// status; progress and the summary go to `log`, failures name the file.
int runFapview(const FapviewOptions& options, FILE* log);
