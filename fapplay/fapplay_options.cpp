/*
 * Turns the command line into a FapplayOptions and prints the help text. The arguments are first
 * read one by one, and only then are the rules that link several options checked, so the order in
 * which options are given does not matter to those rules. The caller passes options with their
 * defaults, and an option that is not given keeps its own. After an Error the options may be
 * partly filled, and error holds the text to show.
 */
#include "fapplay_options.h"

#include "cli/real_number.h"
#include "cli/text_option.h"
#include "cli/player_options.h"

FapplayAction parseFapplayOptions(int argc, char** argv, FapplayOptions& options,
                                  std::string& error)
{
    // Collected as text during the loop. An empty scale means the option was not given, and the
    // default of 1 stands.
    std::string stillFrame;
    std::string scale;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help ends the parsing at once, so later arguments and the missing --out are not looked
        // at. A bad argument before it is still reported first.
        if (arg == "--help" || arg == "-h")
            return FapplayAction::Help;
        // The one option without a value besides help, so it is handled before the table of
        // options that take text.
        if (arg == "--no-audio") {
            options.noAudio = true;
            continue;
        }
        // Whatever does not begin with two dashes is taken as the sentence, so 160 goes there, and
        // so does a single-dash word such as -x, apart from -h above.
        if (arg.compare(0, 2, "--") != 0) {
            if (!readSentenceArgument(arg, options.sentence, error))
                return FapplayAction::Error;
            continue;
        }
        // Each name is paired with the string it fills. A new option with a text value needs a row
        // here, a field or local to hold it and a line in the usage text.
        if (!readTextOption(argc, argv, i,
                            {{"--root", &options.layout.root},
                             {"--fap", &options.fapFile},
                             {"--face", &options.face},
                             {"--face-points", &options.facePoints},
                             {"--gesture-file", &options.gestureFile},
                             {"--audio", &options.audio},
                             {"--out", &options.videoOut},
                             {"--still", &options.still},
                             {"--still-frame", &stillFrame},
                             {"--scale", &scale}},
                            error))
            return FapplayAction::Error;
    }
    if (options.videoOut.empty()) {
        error = "no --out VIDEO given (.mp4, .mkv or .avi)";
        return FapplayAction::Error;
    }
    if (!scale.empty()) {
        // 1/8 to 8 times: beyond that a picture is either a few pixels or
        // tens of megapixels a frame, never what was meant.
        if (!parseRealNumber(scale, options.scale) ||
            !(options.scale >= 0.125 && options.scale <= 8)) {
            error = "--scale " + scale + ": not a number from 0.125 to 8";
            return FapplayAction::Error;
        }
    }
    // The two tests differ exactly when one of the pair is missing: --face alone gives false and
    // true. Both given or both absent passes.
    if (options.face.empty() != options.facePoints.empty()) {
        error = "--face and --face-points go together (a photo and its 72-point landmark file)";
        return FapplayAction::Error;
    }
    // A sentence supplies the default for the FAP file and the face, so without one both must be
    // named. Testing face is enough, because the check above has already tied the landmark file to
    // it.
    if (options.sentence < 0 && (options.fapFile.empty() || options.face.empty())) {
        error = "no sentence number given (without one, --fap and --face are needed)";
        return FapplayAction::Error;
    }
    // Comes after the loop because it weighs options against each other, --audio against
    // --no-audio among them, and these can stand in either order.
    if (!finishSoundAndStill(options.audio, options.noAudio, stillFrame, options.stillFrame, error))
        return FapplayAction::Error;
    return FapplayAction::Run;
}

void printFapplayUsage(FILE* out)
{
    std::fputs(
        "usage: fapplay [--root DIR] [--fap FILE] [--face IMAGE --face-points FILE]\n"
        "               [--gesture-file FILE] [--audio FILE | --no-audio]\n"
        "               [--scale S] [--still PICTURE [--still-frame K]] --out VIDEO\n"
        "               [sentence]\n"
        "Replays a FAP stream on a face photo: a talking head with sound. Each frame\n"
        "moves the face's 72 points as the FAP stream says and warps the photo onto\n"
        "them; the background stays put and parted lips show the mouth's inside.\n"
        "\n"
        "From the sentence tree under DIR (default: the working directory):\n",
        out);
    // The layout's description is a string made at run time, so the fixed text is split in two
    // around it.
    std::fputs(describeLayout("  ").c_str(), out);
    std::fputs(
        "\n"
        "  --root DIR          the sentence tree (default .)\n"
        "  --fap FILE          the FAP file (default: the sentence's)\n"
        "  --face IMAGE        the face photo (default: frame 0 of the sentence's video)\n"
        "  --face-points FILE  its 72-point landmark file (default: the frame-0 file);\n"
        "                      facemarks writes one for a photo; with these two the\n"
        "                      face units come from the photo's own points\n"
        "  --gesture-file FILE head motion facereel tracked: moves the whole head\n"
        "  --scale S           the face picture S times as large (0.125 to 8, default 1;\n"
        "                      bicubic): a larger face moves more pixels per FAP unit\n"
        "  --audio FILE        the sound (anything FFmpeg reads; default: the sentence\n"
        "                      video's own sound track, when it has one)\n"
        "  --no-audio          no sound track\n"
        "  --out VIDEO         .mp4 (H.264 + AAC), .mkv (FFV1 + FLAC, lossless) or\n"
        "                      .avi (MJPG + PCM); one frame per FAP frame at its rate\n"
        "  --still PICTURE     also save one frame as a picture (PNG, JPEG)\n"
        "  --still-frame K     the frame --still saves (default: the last)\n"
        "  --help              this text\n"
        "\n"
        "A photo of your own, two commands:\n"
        "  facemarks --root /tmp/me --sentence 1 photo.jpg\n"
        "  fapplay --root TREE --face photo.jpg \\\n"
        "          --face-points /tmp/me/d:/tomel/final/asfs/arctic_a0001_0000.asf \\\n"
        "          --out talk.mp4 160\n"
        "\n"
        "Progress goes to standard error, then one summary line. Exit status: 0 done,\n"
        "1 an input or output failed (the message names the file), 2 bad arguments.\n",
        out);
}
