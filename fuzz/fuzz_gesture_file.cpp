// The gesture reader on any bytes: no crash, a well-formed result, no records
// after a failure, and finite parameters in every record.
#include <cmath>
#include <vector>

#include "formats/gesture_file.h"
#include "reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<GestureRecord> records;
    const FileResult result = readGestureFile(fuzzInputPath(data, size), records);
    requireWellFormedResult(result, "gesture file");
    require(result.ok() || records.empty(), "records left after a failure");
    for (const GestureRecord& record : records)
        for (double a : record.a)
            require(std::isfinite(a), "a parameter that is not finite");
    return 0;
}
