// The FAP reader on any bytes: no crash, a well-formed result, no frames
// after a failure, and frames whose masks are 0/1 with 0 where a FAP is off.
#include "formats/fap_stream.h"
#include "reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FapStream stream;
    const FileResult result = readFapFile(fuzzInputPath(data, size), stream);
    requireWellFormedResult(result, "FAP file");
    require(result.ok() || stream.frames.empty(), "frames left after a failure");
    for (const FapFrame& frame : stream.frames)
        for (int n = 0; n < kFapCount; ++n) {
            require(frame.mask[n] == 0 || frame.mask[n] == 1, "a mask value other than 0/1");
            require(frame.mask[n] || frame.value[n] == 0, "a value for a FAP the mask leaves out");
        }
    return 0;
}
