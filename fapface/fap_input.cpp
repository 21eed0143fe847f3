/*
 * Reads a FAP file and accepts it only if a face can be rebuilt from each frame. The checks run
 * from cheap to thorough, ending with a scan of the values.
 */
#include "fap_input.h"

#include <climits>

namespace {

FileResult refuseSaturatedValues(const std::string& path, const FapStream& stream)
{
    // Only values whose mask bit is set are tested, and the first saturated one ends the scan.
    for (const FapFrame& frame : stream.frames)
        for (int n = 0; n < kFapCount; ++n)
            if (frame.mask[n] && (frame.value[n] == INT_MAX || frame.value[n] == INT_MIN))
                return malformed(path, frame.valueLine,
                                 "FAP " + std::to_string(n + 1) + " of frame " +
                                     std::to_string(frame.number) + " is " +
                                     std::to_string(frame.value[n]) +
                                     ", the value written for a measurement that overflowed: "
                                     "this frame's face cannot be rebuilt");
    return fileOk();
}

} // namespace

FileResult readReplayableFap(const std::string& path, FapStream& stream)
{
    FileResult read = readFapFile(path, stream);
    // Each later check runs only while the result is still ok, so the first failure is the one
    // returned. The stream may already be filled by then.
    if (read.ok() && stream.frames.empty())
        read = malformed(path, 0, "FAP file holds no frame");
    // The reader holds the rate to at least 1 frame per second.
    if (read.ok() && !(stream.frameRate < 1000))
        read = malformed(path, 1,
                         "frame rate " + std::to_string(stream.frameRate) +
                             " is not a playable rate (below 1000 frames per second)");
    if (read.ok())
        read = refuseSaturatedValues(path, stream);
    return read;
}
