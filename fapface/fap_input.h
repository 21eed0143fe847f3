#pragma once
// The FAP file of a player that rebuilds a face from every frame.
#include <string>

#include "formats/fap_stream.h"

// readFapFile, then what rebuilding faces needs beyond it: at least one
// frame, a rate below 1000 frames per second, and no value facereel writes
// for a measurement that overflowed (INT_MAX, INT_MIN), whose face would lie
// millions of picture sizes away. A failure names the file and line.
FileResult readReplayableFap(const std::string& path, FapStream& stream);
