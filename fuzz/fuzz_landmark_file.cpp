// The landmark reader on any bytes: no crash, a well-formed result, and a set
// that is either all inside the coordinate limit or all zero.
#include <cmath>

#include "formats/landmark_file.h"
#include "formats/point_file.h"
#include "reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LandmarkSet set;
    const FileResult result = readLandmarkFile(fuzzInputPath(data, size), set);
    requireWellFormedResult(result, "landmark file");
    for (const LandmarkPoint& p : set.point) {
        require(std::fabs(p.x) <= kCoordinateLimit && std::fabs(p.y) <= kCoordinateLimit,
                "a coordinate beyond the limit");
        require(result.ok() || (p.x == 0 && p.y == 0), "points left after a failure");
    }
    return 0;
}
