// make-faps: writes a speech-like FAP stream with a known truth (jaw and lips
// at syllable rate, lip rounding and spreading, brow raises).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/real_number.h"
#include "cli/whole_number.h"
#include "formats/fap_stream.h"
#include "speech_faps.h"

namespace {

// The stream is a parameter for the caller to choose; only --help calls it, with stdout, while
// errors print one line on stderr that may point to --help.
void usage(FILE* out)
{
    std::fputs("usage: make-faps --out FILE [--frames F] [--fps R] [--seed S] [--syllable-rate HZ]\n"
               "Writes a speech-like FAP stream in facereel's file layout: the jaw and lips\n"
               "open at 4 syllables a second (--syllable-rate) (each syllable its own strength, a pause every\n"
               "seventh), the lip corners spread and round at 0.4 cycles a second, the brows\n"
               "rise every 2.4 s. Frame 0 is the face at rest. Defaults: 250 frames, 25 fps,\n"
               "seed 1.\n",
               out);
}

} // namespace

// Collects the options over the defaults of SpeechFapSettings, then builds the stream and writes
// it in one step. Nothing is written until the whole command line has been accepted. Returns 2 for
// a bad command line, 1 when the file cannot be written.
int main(int argc, char** argv)
{
    SpeechFapSettings settings;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        // Each option that gets this far takes a value, so a last argument with nothing after it
        // is refused before argv[++i] could step past the end.
        if (i + 1 >= argc || (arg != "--out" && arg != "--frames" && arg != "--fps" &&
                              arg != "--seed" && arg != "--syllable-rate")) {
            std::fprintf(stderr, "make-faps: %s %s\n(make-faps --help lists the options)\n",
                         i + 1 >= argc ? "option needs a value:" : "unknown option", arg.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        int number = 0;
        if (arg == "--out")
            out = value;
        else if (arg == "--fps") {
            // The range test is written as a negation so that a NaN, for which both comparisons
            // are false, is refused too.
            if (!parseRealNumber(value, settings.frameRate) ||
                !(settings.frameRate > 0 && settings.frameRate < 1000)) {
                std::fprintf(stderr, "make-faps: bad frame rate \"%s\"\n", value.c_str());
                return 2;
            }
        } else if (arg == "--syllable-rate") {
            // Half the frame rate is the fastest rhythm that frames can show, two per syllable.
            // The limit uses the frame rate set so far: 12.5 with the default of 25, or 25 after
            // an earlier --fps 50.
            if (!parseRealNumber(value, settings.syllableRate) ||
                !(settings.syllableRate > 0 && settings.syllableRate <= settings.frameRate / 2)) {
                std::fprintf(stderr, "make-faps: bad syllable rate \"%s\"\n", value.c_str());
                return 2;
            }
        } else if (!parseWholeNumber(value, number, 1)) {
            // Only --frames and --seed come this far, as the name test above has refused unknown
            // options, so they share one parse and one message.
            std::fprintf(stderr, "make-faps: bad value \"%s\" for %s\n", value.c_str(), arg.c_str());
            return 2;
        } else if (arg == "--frames")
            settings.frames = number;
        else
            settings.seed = static_cast<unsigned>(number);
    }
    if (out.empty()) {
        std::fprintf(stderr, "make-faps: no --out FILE given\n");
        return 2;
    }
    // speechFapStream returns the complete stream in memory, so its length is settled before the
    // file is written.
    const FileResult result = writeFapFile(out, speechFapStream(settings));
    if (!result.ok()) {
        std::fprintf(stderr, "make-faps: %s\n", result.message.c_str());
        return 1;
    }
    return 0;
}
