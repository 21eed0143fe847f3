#pragma once
// Landmark and calibration files share one format: lines of one decimal
// number pair "x y", each a fraction of the picture width and height. Blank
// lines are skipped; anything after the line of the last pair is ignored.
#include <string>

#include "file_result.h"

// Coordinates beyond this many picture sizes off the picture are no
// measurement: such a file is rejected rather than let one huge value
// overflow the FAP measurement.
constexpr double kCoordinateLimit = 10.0;

// Reads `count` pairs into points[i][0] (x) and points[i][1] (y). On failure
// the points hold zeros. `kind` names the file in messages ("landmark file").
FileResult readPointFile(const std::string& path, const char* kind, double (*points)[2], int count);

// Writes `count` pairs as "%.9f %.9f" lines, whole: through a temporary name
// in the same directory and a rename, so a reader never sees half a file.
FileResult writePointFile(const std::string& path, const double (*points)[2], int count);
