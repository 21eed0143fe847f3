#include "command_line.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli/whole_number.h"

int parseSentenceNumber(const char* argument)
{
    // strtol with base 10 takes exactly what atoi takes; the clamp replaces
    // atoi's undefined overflow.
    const long value = std::strtol(argument, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

CommandLineAction parseCommandLine(int argc, char** argv, FacereelOptions& options,
                                   std::string& error)
{
    bool haveSentence = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool isOption = !optionsEnded && (arg.compare(0, 2, "--") == 0 || arg == "-h");
        if (!isOption) {
            if (!haveSentence) {
                options.sentenceNumber = parseSentenceNumber(argv[i]);
                // A typo ("abc", "16O") would otherwise run another sentence
                // without a word.
                int whole = 0;
                if (!parseWholeNumber(arg, whole, INT_MIN))
                    options.sentenceWarning = "warning: sentence argument \"" + arg +
                                              "\" is not a whole number: running sentence " +
                                              std::to_string(options.sentenceNumber) + " (" +
                                              sentenceName(options.sentenceNumber) + ")";
            }
            haveSentence = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h")
            return CommandLineAction::Help;
        // --name VALUE or --name=VALUE
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        std::string* target = nullptr;
        if (name == "--root")
            target = &options.layout.root;
        else if (name == "--gesture-file")
            target = &options.gestureFile;
        else {
            error = "unknown option " + arg;
            return CommandLineAction::Error;
        }
        if (equals != std::string::npos)
            *target = arg.substr(equals + 1);
        else if (i + 1 < argc)
            *target = argv[++i];
        else {
            error = "option " + name + " needs a value";
            return CommandLineAction::Error;
        }
        if (target->empty()) {
            error = "option " + name + " needs a value";
            return CommandLineAction::Error;
        }
    }
    return CommandLineAction::Run;
}

void printUsage(FILE* out)
{
    std::fputs("usage: facereel [--root DIR] [--gesture-file FILE] [sentence]\n"
               "Measures MPEG-4 facial animation parameters (FAPs) and head gestures of one\n"
               "recorded sentence (default 160). The sentence tree under DIR (default: the\n"
               "working directory):\n",
               out);
    std::fputs(describeLayout("  ").c_str(), out);
    std::fputs(
        "\n"
        "Options:\n"
        "  --root DIR           the directory that holds the sentence tree\n"
        "  --gesture-file FILE  where the gesture file goes (one per sentence in corpus runs)\n"
        "  -h, --help           this text\n"
        "Progress lines go to standard output, one line per failure to standard error.\n"
        "Exit status: 0 done (also when a landmark file is missing: the files keep\n"
        "the frames written so far), 1 an input or output failed (a missing\n"
        "calibration file included), 2 a bad option, 255 out of memory.\n",
        out);
}
