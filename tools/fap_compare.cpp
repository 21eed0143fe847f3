// fap-compare: how far a recovered FAP stream agrees with its input, per
// group of FAPs, as tab-separated lines.
#include <cstdio>
#include <string>

#include "fap_agreement.h"

// Frames left out at the start: the filter settling on the starting values.
constexpr int kSettlingFrames = 15;

// Reads both streams whole before comparing, then prints one line per group that compareGroup
// finds moving in the input. The exit code is 2 for a wrong number of arguments, 1 for a file that
// cannot be used and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::puts("usage: fap-compare INPUT.fap RECOVERED.fap [LABEL]\n"
                  "Per FAP group (jaw, inner lips, outer lips, lip corners, brows), one line:\n"
                  "label, group, FAPs compared, correlation, lag of the best correlation\n"
                  "(frames, positive: the recovered stream is later), the best correlation,\n"
                  "RMS error (FAPU), the input's range (FAPU), RMS as a share of it (%),\n"
                  "and RMS with the recovered stream shifted by that lag (FAPU, and %);\n"
                  "at that lag, the gain (one least-squares factor for the group, an offset\n"
                  "per FAP: below 1, the movement came back too small) and the RMS left\n"
                  "after gain and offset (FAPU, and %): neither delay nor gain.\n"
                  "Frames 0-14 are left out: facereel's filter starts every FAP at 0 and\n"
                  "settles on a FAP's starting value over about 15 frames.");
        return 0;
    }
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "fap-compare: two FAP files needed\n(fap-compare --help)\n");
        return 2;
    }
    FapStream input, recovered;
    // The pairs hold pointers, so the one loop body fills the two streams declared above; the
    // input is read first, and its error ends the run before the second file is opened.
    for (auto [path, stream] : {std::pair {argv[1], &input}, std::pair {argv[2], &recovered}}) {
        const FileResult read = readFapFile(path, *stream);
        if (!read.ok() || stream->frames.empty()) {
            // The joined text is a temporary that lives until the whole fprintf call is done, so
            // its c_str() can be passed here but not kept.
            std::fprintf(stderr, "fap-compare: %s\n",
                         read.ok() ? (std::string(path) + ": no frame").c_str()
                                   : read.message.c_str());
            return 1;
        }
    }
    // Without a LABEL the first column is empty but its tab is still printed, so the column count
    // stays the same.
    const std::string label = argc == 4 ? argv[3] : "";
    for (const FapGroup& group : fapGroups()) {
        const GroupAgreement g = compareGroup(input, recovered, group, 5, kSettlingFrames);
        // A group that is still in the input has no movement to correlate, and the percentages
        // below divide by the input's range.
        if (g.fapsCompared == 0)
            continue;
        // Each share follows its error as a percentage of the range: an RMS of 12 with a range of
        // 200 prints 12.0, 200.0 and 6.0.
        std::printf("%s\t%s\t%d\t%.3f\t%d\t%.3f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.3f\t%.1f\t%.1f\n",
                    label.c_str(), group.name.c_str(), g.fapsCompared, g.correlation, g.bestLag,
                    g.bestCorrelation, g.rms, g.range, 100 * g.rms / g.range, g.bestLagRms,
                    100 * g.bestLagRms / g.range, g.gain, g.residualRms,
                    100 * g.residualRms / g.range);
    }
    return 0;
}
