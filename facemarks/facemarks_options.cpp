/*
 * Turns the command line into options.batch, the sentences to run in order, or into one error
 * text. The argument loop takes options and videos in any order, so checks that need the whole
 * line wait until it ends. The batch then comes either from the list file or from the videos,
 * numbered upward from options.sentence. sentenceRunOptions narrows the options to one entry and
 * its tree, here for a single sentence and in runFacemarksBatch for each one.
 */
#include "facemarks_options.h"

#include "cli/text_option.h"
#include "cli/whole_number.h"
#include "sentence_list.h"

#include <climits>

// Options are stored as they are read, so after Help or Error the caller may hold a partly filled
// set; only Run leaves batch, sentence and video agreeing with each other.
FacemarksAction parseFacemarksOptions(int argc, char** argv, FacemarksOptions& options,
                                      std::string& error)
{
    bool optionsEnded = false;
    bool sentenceGiven = false;
    std::vector<std::string> videos;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is too short to be an option and counts as a video, as does everything after
        // "--", so "-- -a.avi" names the file -a.avi.
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (!isOption) {
            videos.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help returns at once and ignores whatever follows, but a bad option before it has
        // already returned Error.
        if (arg == "--help" || arg == "-h")
            return FacemarksAction::Help;
        if (arg == "--detect-every-frame") {
            options.detectEveryFrame = true;
            continue;
        }
        if (arg == "--subpixel") {
            options.subpixel = true;
            continue;
        }
        // --name VALUE or --name=VALUE
        std::string sentence, calibrationFrame;
        // The two numbers are read as text into strings that start empty for each argument, so a
        // filled one shows which option this argument was. The other values go straight into
        // options.
        if (!readTextOption(argc, argv, i,
                            {{"--root", &options.layout.root},
                             {"--sentence-trees", &options.sentenceTrees},
                             {"--report", &options.report},
                             {"--list", &options.list},
                             {"--sentence", &sentence},
                             {"--calibration-frame", &calibrationFrame}},
                            error))
            return FacemarksAction::Error;
        const bool isSentence = !sentence.empty();
        const std::string& number = isSentence ? sentence : calibrationFrame;
        // The number is empty after an option such as --root, which leaves both stored numbers
        // alone.
        if (!number.empty() &&
            !parseWholeNumber(number, isSentence ? options.sentence : options.calibrationFrame,
                              0)) {
            error = std::string("option ") + (isSentence ? "--sentence" : "--calibration-frame") +
                    " needs a whole number of at least 0, not '" + number + "'";
            return FacemarksAction::Error;
        }
        // Kept across arguments because options.sentence holds a number even when none was given,
        // so its value can't tell the --list check below whether --sentence was used.
        sentenceGiven = sentenceGiven || isSentence;
    }

    if (!options.layout.root.empty() && !options.sentenceTrees.empty()) {
        error = "--root and --sentence-trees exclude each other: give one";
        return FacemarksAction::Error;
    }

    options.batch.clear();
    if (!options.list.empty()) {
        // The list numbers its sentences itself.
        if (!videos.empty()) {
            error = "--list and videos on the command line (" + videos[0] +
                    "): give the videos in the list only";
            return FacemarksAction::Error;
        }
        if (sentenceGiven) {
            error = "--sentence with --list: the list gives each sentence's number";
            return FacemarksAction::Error;
        }
        if (!readSentenceList(options.list, options.batch, error))
            return FacemarksAction::Error;
    } else {
        if (videos.empty()) {
            error = "no video given";
            return FacemarksAction::Error;
        }
        // The last number is the first plus the count less one, added up as long so that the sum
        // can pass INT_MAX where long is wider than int. Starting at INT_MAX, one video is
        // accepted and two are refused. The loop below relies on this when it adds in int:
        // --sentence 5 with two videos gives 5 and 6.
        if (static_cast<long>(options.sentence) + static_cast<long>(videos.size()) - 1 > INT_MAX) {
            error = "sentence numbers from " + std::to_string(options.sentence) + " on for " +
                    std::to_string(videos.size()) + " videos go past " + std::to_string(INT_MAX);
            return FacemarksAction::Error;
        }
        for (size_t k = 0; k < videos.size(); ++k)
            options.batch.push_back({options.sentence + static_cast<int>(k), videos[k]});
    }
    // Every sentence's report goes to its own place in the tree.
    if (options.batch.size() > 1 && !options.report.empty()) {
        error = "--report names one file, but the run has " + std::to_string(options.batch.size()) +
                " sentences: each sentence's report goes beside its landmark files";
        return FacemarksAction::Error;
    }
    // Needs a batch with at least one entry: the branch for videos has refused an empty one, and
    // the list branch relies on readSentenceList for it. With several sentences these fields
    // describe the first, so checkFacemarksInputs on these options tests the first video.
    options.sentence = options.batch[0].sentence;
    options.video = options.batch[0].video;
    // Settles the tree of a single sentence already here. runFacemarksBatch narrows the same
    // options again, with the same result, because the root is built from sentenceTrees and not
    // from the previous root.
    if (options.batch.size() == 1)
        options = sentenceRunOptions(options, options.batch[0]);
    return FacemarksAction::Run;
}

FacemarksOptions sentenceRunOptions(const FacemarksOptions& options, const SentenceVideo& entry)
{
    FacemarksOptions one = options;
    one.sentence = entry.sentence;
    one.video = entry.video;
    // The entry may be an element of options.batch; replacing the batch of the copy leaves it
    // intact while it is read.
    one.batch.assign(1, entry);
    // With --sentence-trees out, sentence 7 gets the root out/arctic_a0007; without it, the root
    // from --root stays.
    if (!options.sentenceTrees.empty())
        one.layout.root = options.sentenceTrees + "/" + sentenceName(entry.sentence);
    return one;
}

void printFacemarksUsage(FILE* out)
{
    std::fputs("usage: facemarks [--root DIR | --sentence-trees DIR] [--sentence N]\n"
               "                 [--calibration-frame K] [--report FILE] [--detect-every-frame]\n"
               "                 VIDEO [VIDEO ...]\n"
               "       facemarks [--root DIR | --sentence-trees DIR] [--calibration-frame K]\n"
               "                 [--detect-every-frame] --list FILE\n"
               "Finds the speaker's face in every frame of VIDEO (any video OpenCV reads) and\n"
               "writes what facereel reads for sentence N (default 160) into the sentence tree\n"
               "under DIR (default: the working directory):\n",
               out);
    std::fputs(describeLayout("  ").c_str(), out);
    // The first 8 characters of the sentence name are its fixed part, so arctic_a0000 becomes
    // arctic_aNNNN in the path shown.
    const std::string report = landmarkDirectory(SentenceLayout {}) + "/" +
                               sentenceName(0).substr(0, 8) + "NNNN_facemarks.tsv";
    std::fprintf(out,
                 "Written: the video (a hard link, or a copy on another file system), the\n"
                 "landmark files of every frame, the calibration points from frame K\n"
                 "(--calibration-frame, default 0: the speaker's neutral face), the face\n"
                 "detector when the tree has none (from opencv-data), and the output directories,\n"
                 "so that 'facereel --root DIR N' runs next. Also a report with a line per frame\n"
                 "(how the face was found, the detector's score, the box, how well the face fits\n"
                 "the box and whether the frame is doubtful):\n"
                 "  %s, or FILE with --report.\n"
                 "--detect-every-frame runs the face detector on the whole of every frame instead\n"
                 "of following the face: about ten times slower, the reference to compare with.\n"
                 "--subpixel writes the points as the shape model computes them, to a fraction\n"
                 "of a pixel, instead of rounded to whole pixels as dlib returns them: finer\n"
                 "steps for movements of a few pixels (facereel reads either).\n"
                 "\n"
                 "Batches: several videos are sentences N, N+1, ... in that order; --list FILE\n"
                 "reads one sentence a line, 'NUMBER VIDEO' (the path is everything after the\n"
                 "first run of spaces or tabs; blank lines and lines starting with # skipped).\n"
                 "Each sentence gets the same files as a run of its own, its report in its\n"
                 "default place (--report takes one sentence only); the model loads once. A\n"
                 "sentence that fails gets its error line and the batch goes on; a last line\n"
                 "lists the failed sentence numbers.\n"
                 "--sentence-trees DIR: sentence N's tree is DIR/arctic_aNNNN instead of the one\n"
                 "tree under --root (run-corpus's layout: each sentence gets the calibration of\n"
                 "its own video); excludes --root. Each tree is locked while its sentence runs;\n"
                 "a tree another run holds fails that sentence only. In a batch, lines\n"
                 "'facemarks: sentence K of M: arctic_aNNNN from VIDEO' and\n"
                 "'facemarks: sentence K of M: arctic_aNNNN: status S' frame each sentence.\n"
                 "\n"
                 "Landmarks: dlib's 68-point shape predictor (Debian libdlib-data; the model's\n"
                 "training data, iBUG 300-W, is licensed for research use only, not commercial\n"
                 "use), mapped onto the 72-point layout. FACEMARKS_MODEL in the environment names\n"
                 "another model file.\n"
                 "Progress and a summary line go to standard error. Exit status 0 done (every\n"
                 "sentence), 1 a failure (one line that names the file; in a batch, any sentence\n"
                 "failed), 2 a bad command line (nothing run).\n",
                 report.c_str());
}
