// The calibration reader on any bytes: no crash, a well-formed result, and
// points that are either all inside the coordinate limit or all zero.
#include <cmath>

#include "formats/calibration_file.h"
#include "formats/point_file.h"
#include "reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CalibrationPoints calibration;
    const FileResult result = readCalibrationFile(fuzzInputPath(data, size), calibration);
    requireWellFormedResult(result, "calibration file");
    for (const auto& p : calibration.point) {
        require(std::fabs(p[0]) <= kCoordinateLimit && std::fabs(p[1]) <= kCoordinateLimit,
                "a coordinate beyond the limit");
        require(result.ok() || (p[0] == 0 && p[1] == 0), "points left after a failure");
    }
    return 0;
}
