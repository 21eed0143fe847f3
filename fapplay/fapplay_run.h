#pragma once
#include <cstdio>

#include "fapplay_options.h"

// Renders the talking head; progress and the summary go to `log`. Returns the
// exit status: 0 done, 1 an input or output failed.
int runFapplay(const FapplayOptions& options, FILE* log);
