#include "facemarks_options.h"

#include "cli/whole_number.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

FacemarksAction parseFacemarksOptions(int argc, char** argv, FacemarksOptions& options,
                                      std::string& error)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (!isOption) {
            if (!options.video.empty()) {
                error = "one video only (got " + options.video + " and " + arg + ")";
                return FacemarksAction::Error;
            }
            options.video = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h")
            return FacemarksAction::Help;
        if (arg == "--detect-every-frame") {
            options.detectEveryFrame = true;
            continue;
        }
        // --name VALUE or --name=VALUE
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (name != "--root" && name != "--sentence" && name != "--calibration-frame" &&
            name != "--report") {
            error = "unknown option " + arg;
            return FacemarksAction::Error;
        }
        std::string value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        else if (i + 1 < argc)
            value = argv[++i];
        if (value.empty()) {
            error = "option " + name + " needs a value";
            return FacemarksAction::Error;
        }
        if (name == "--root")
            options.layout.root = value;
        else if (name == "--report")
            options.report = value;
        else if (!parseWholeNumber(
                     value, name == "--sentence" ? options.sentence : options.calibrationFrame,
                     0)) {
            error = "option " + name + " needs a whole number of at least 0, not '" + value + "'";
            return FacemarksAction::Error;
        }
    }
    if (options.video.empty()) {
        error = "no video given";
        return FacemarksAction::Error;
    }
    return FacemarksAction::Run;
}

void printFacemarksUsage(FILE* out)
{
    std::fputs("usage: facemarks [--root DIR] [--sentence N] [--calibration-frame K] [--report "
               "FILE]\n"
               "                 [--detect-every-frame] VIDEO\n"
               "Finds the speaker's face in every frame of VIDEO (any video OpenCV reads) and\n"
               "writes what facereel reads for sentence N (default 160) into the sentence tree\n"
               "under DIR (default: the working directory):\n",
               out);
    std::fputs(describeLayout("  ").c_str(), out);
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
                 "\n"
                 "Landmarks: dlib's 68-point shape predictor (Debian libdlib-data; the model's\n"
                 "training data, iBUG 300-W, is licensed for research use only, not commercial\n"
                 "use), mapped onto the 72-point layout. FACEMARKS_MODEL in the environment names\n"
                 "another model file.\n"
                 "Progress and a summary line go to standard error. Exit status 0 done, 1 a\n"
                 "failure (one line that names the file), 2 a bad command line.\n",
                 report.c_str());
}
