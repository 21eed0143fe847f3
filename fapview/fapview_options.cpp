/*
 * Turns the command line into a FapviewOptions in one pass from left to right, then settles what
 * depends on several arguments: a sentence must have been given, the sound and still options go to
 * one helper, and the default video name is built from the root and the sentence. Values go
 * straight into the caller's struct, so after an error it may be partly filled.
 */
#include "fapview_options.h"

#include "cli/text_option.h"
#include "cli/player_options.h"

FapviewAction parseFapviewOptions(int argc, char** argv, FapviewOptions& options,
                                  std::string& error)
{
    // Held as text during the loop; finishSoundAndStill gets it afterwards, together with the
    // field it belongs to.
    std::string stillFrame;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help ends the parsing as soon as it is reached, even with no sentence given, but a bad
        // argument before it is reported first.
        if (arg == "--help" || arg == "-h")
            return FapviewAction::Help;
        if (arg == "--no-audio") {
            options.noAudio = true;
            continue;
        }
        // compare looks at no more than the first two characters, so a short argument such as "7"
        // needs no length check. A single dash does not mark an option here: "-5" goes to
        // readSentenceArgument.
        if (arg.compare(0, 2, "--") != 0) {
            if (!readSentenceArgument(arg, options.sentence, error))
                return FapviewAction::Error;
            continue;
        }
        if (!readTextOption(argc, argv, i,
                            {{"--root", &options.layout.root},
                             {"--gesture-file", &options.gestureFile},
                             {"--audio", &options.audio},
                             {"--out", &options.videoOut},
                             {"--points", &options.pointsDir},
                             {"--still", &options.still},
                             {"--still-frame", &stillFrame}},
                            error))
            return FapviewAction::Error;
    }
    // The field starts at -1, so this catches a command line without a sentence argument. It has
    // to come before the default video name, which is built from the number.
    if (options.sentence < 0) {
        error = "no sentence number given";
        return FapviewAction::Error;
    }
    // Waits for the end of the loop because --audio and --no-audio may come in either order.
    if (!finishSoundAndStill(options.audio, options.noAudio, stillFrame, options.stillFrame, error))
        return FapviewAction::Error;
    // By default the video goes with the sentence it shows, not wherever the
    // command happens to run.
    if (options.videoOut.empty())
        options.videoOut = (options.layout.root.empty() ? std::string() : options.layout.root + "/") +
                           sentenceName(options.sentence) + "_fapview.avi";
    return FapviewAction::Run;
}

void printFapviewUsage(FILE* out)
{
    std::fputs("usage: fapview [--root DIR] [--gesture-file FILE] [--audio FILE | --no-audio]\n"
               "               [--out VIDEO] [--points DIR] [--still PICTURE [--still-frame K]]\n"
               "               sentence\n"
               "Shows what facereel measured for one sentence: a video with the source frame,\n"
               "its landmarks and the tracked head motion on the left, the face rebuilt from\n"
               "the FAP stream on the right and a strip chart of jaw, lip and brow FAPs below.\n"
               "\n"
               "Reads from the sentence tree under DIR (default: the working directory), the\n"
               "same tree facereel uses:\n",
               out);
    // The paths come from describeLayout instead of being spelled out, which is why the text is
    // printed in three pieces.
    std::fputs(describeLayout("  ").c_str(), out);
    std::fputs("The FAP file, the calibration file and the frame-0 landmark file are needed;\n"
               "the video, the other landmark files and the gesture file are used when they\n"
               "exist.\n"
               "\n"
               "  --root DIR          the sentence tree (default .)\n"
               "  --gesture-file FILE the head-gesture file facereel wrote (default: the tree's)\n"
               "  --audio FILE        the sound (anything FFmpeg reads; default: the sentence\n"
               "                      video's own sound track, when it has one)\n"
               "  --no-audio          no sound track\n"
               "  --out VIDEO         the video to write (default DIR/arctic_aNNNN_fapview.avi),\n"
               "                      one frame per FAP frame, at the FAP file's frame rate:\n"
               "                      .avi (MJPG + PCM), .mp4 (H.264 + AAC) or .mkv (FFV1 +\n"
               "                      FLAC, lossless)\n"
               "  --points DIR        also write the rebuilt 72 points of every frame as\n"
               "                      landmark files DIR/arctic_aNNNN_KKKK.asf\n"
               "  --still PICTURE     also save one frame of the video as a picture (PNG, JPEG)\n"
               "  --still-frame K     the frame --still saves (default: the last)\n"
               "  --help              this text\n"
               "\n"
               "Progress goes to standard error, then one summary line. Exit status: 0 done,\n"
               "1 an input or output failed (the message names the file), 2 bad arguments.\n",
               out);
}
