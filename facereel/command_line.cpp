/*
 * Turns the command line into a FacereelOptions and an action: run, show help or report an error.
 * The parser makes one pass that stores option values and sets the sentence arguments aside. It
 * then checks options that exclude each other, and last decides from the number of sentence
 * arguments between a single run, which tolerates a malformed number, and a batch, which refuses
 * one. For a batch, sentenceOptions narrows the parsed options to one sentence, and
 * sentenceGesturePath works on such a narrowed set because it reads sentenceNumber.
 */
#include "command_line.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/whole_number.h"

int parseSentenceNumber(const char* argument)
{
    // strtol with base 10 takes exactly what atoi takes; the clamp replaces
    // atoi's undefined overflow.
    const long value = std::strtol(argument, nullptr, 10);
    // strtol itself saturates at the limits of long. Where long is wider than int, "99999999999"
    // arrives here intact and becomes INT_MAX; where both have the same width, neither test fires
    // and strtol's own limit is returned.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Fields that no argument names keep the value the caller passed in. On Error or Help, options may
// be partly filled, so they are meaningful only with Run, when sentences holds at least one
// number.
CommandLineAction parseCommandLine(int argc, char** argv, FacereelOptions& options,
                                   std::string& error)
{
    std::vector<std::string> sentenceArguments;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-", an empty string or "-x" counts as a sentence argument, and so does
        // everything after a bare "--".
        const bool isOption = !optionsEnded && (arg.compare(0, 2, "--") == 0 || arg == "-h");
        if (!isOption) {
            // Only the first sentence argument gets this lenient reading, which serves the single
            // run; a batch overwrites the result from its strict parse.
            if (sentenceArguments.empty())
                options.sentenceNumber = parseSentenceNumber(argv[i]);
            sentenceArguments.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Returns at once, so later arguments are not examined, while an error earlier on the line
        // has already won.
        if (arg == "--help" || arg == "-h")
            return CommandLineAction::Help;
        // The flags match the whole argument, so "--steady-motion=1" falls through to the unknown
        // option error.
        if (arg == "--steady-motion") {
            options.steadyMotion = true;
            continue;
        }
        if (arg == "--unsmoothed") {
            options.unsmoothed = true;
            continue;
        }
        // --name VALUE or --name=VALUE
        const size_t equals = arg.find('=');
        // The split is at the first '=', so "--root=a=b" gives the value "a=b". Without '=', find
        // returns npos and substr yields the whole argument.
        const std::string name = arg.substr(0, equals);
        // Points to where the value goes. The region rule goes through a local string because it
        // must be translated to an enum value; the others are stored directly, so a repeated
        // option keeps its last value.
        std::string* target = nullptr;
        std::string rule;
        if (name == "--head-region")
            target = &rule;
        else if (name == "--root")
            target = &options.layout.root;
        else if (name == "--gesture-file")
            target = &options.gestureFile;
        else if (name == "--gesture-dir")
            target = &options.gestureDir;
        else if (name == "--sentence-trees")
            target = &options.sentenceTrees;
        else {
            error = "unknown option " + arg;
            return CommandLineAction::Error;
        }
        // A separate value is taken as it stands, even if it begins with "--", and the increment
        // keeps the loop from reading it again as an argument.
        if (equals != std::string::npos)
            *target = arg.substr(equals + 1);
        else if (i + 1 < argc)
            *target = argv[++i];
        else {
            error = "option " + name + " needs a value";
            return CommandLineAction::Error;
        }
        // Empty means "not given" in the checks after the loop, so "--root=" must be refused here.
        if (target->empty()) {
            error = "option " + name + " needs a value";
            return CommandLineAction::Error;
        }
        // Comparing addresses tells whether this was --head-region, without testing the name
        // again.
        if (target == &rule) {
            if (rule == "first")
                options.headRegion = HeadRegionRule::First;
            else if (rule == "largest")
                options.headRegion = HeadRegionRule::Largest;
            else {
                error = "option --head-region takes first or largest, not \"" + rule + "\"";
                return CommandLineAction::Error;
            }
        }
    }
    // Checked after the loop so that the order of the options makes no difference.
    if (!options.gestureFile.empty() && !options.gestureDir.empty()) {
        error = "--gesture-file and --gesture-dir exclude each other: give one";
        return CommandLineAction::Error;
    }
    if (!options.layout.root.empty() && !options.sentenceTrees.empty()) {
        error = "--root and --sentence-trees exclude each other: give one";
        return CommandLineAction::Error;
    }

    if (sentenceArguments.size() <= 1) {
        if (!sentenceArguments.empty()) {
            const std::string& arg = sentenceArguments[0];
            // A typo ("abc", "16O") would otherwise run another sentence
            // without a word.
            int whole = 0;
            // The parsed value is needed only for the test: "16O" warns and runs sentence 16,
            // "abc" warns and runs 0. The text is stored for the caller to show, and the action
            // stays Run.
            if (!parseWholeNumber(arg, whole, INT_MIN))
                options.sentenceWarning = "warning: sentence argument \"" + arg +
                                          "\" is not a whole number: running sentence " +
                                          std::to_string(options.sentenceNumber) + " (" +
                                          sentenceName(options.sentenceNumber) + ")";
        }
        options.sentences = {options.sentenceNumber};
        return CommandLineAction::Run;
    }

    // A batch: a typo there would run a wrong sentence among many, and a
    // sentence named twice would write its files twice.
    options.sentences.clear();
    for (const std::string& arg : sentenceArguments) {
        int number = 0;
        if (!parseWholeNumber(arg, number, INT_MIN)) {
            error = "sentence argument \"" + arg + "\" is not a whole number";
            return CommandLineAction::Error;
        }
        // Compares the parsed numbers rather than the argument texts, because the number is what
        // names a sentence's files.
        for (int earlier : options.sentences)
            if (earlier == number) {
                error = "sentence " + std::to_string(number) + " is named twice";
                return CommandLineAction::Error;
            }
        options.sentences.push_back(number);
    }
    const std::string count = std::to_string(options.sentences.size());
    // From here on there are at least two distinct sentences.
    if (!options.gestureFile.empty()) {
        error = "--gesture-file names one file, and " + count +
                " sentences need one each: use --gesture-dir DIR";
        return CommandLineAction::Error;
    }
    if (options.gestureDir.empty()) {
        error = count + " sentences would each replace the one gesture file " +
                gesturePath(options.layout) + ": use --gesture-dir DIR (a file per sentence)";
        return CommandLineAction::Error;
    }
    // Keeps sentenceNumber in step with the head of the list, as in a single run.
    options.sentenceNumber = options.sentences[0];
    return CommandLineAction::Run;
}

FacereelOptions sentenceOptions(const FacereelOptions& options, int sentence)
{
    // A copy, so the batch's options stay intact for the next sentence. The gesture directory and
    // flags carry over, while sentences shrinks to one entry.
    FacereelOptions one = options;
    one.sentenceNumber = sentence;
    one.sentences = {sentence};
    if (!options.sentenceTrees.empty())
        one.layout.root = options.sentenceTrees + "/" + sentenceName(sentence);
    return one;
}

std::string sentenceGesturePath(const FacereelOptions& options)
{
    // Parsing lets at most one of the two options through, so the order of these tests matters
    // only for options filled in by other code.
    if (!options.gestureFile.empty())
        return options.gestureFile;
    if (!options.gestureDir.empty())
        return options.gestureDir + "/" + sentenceName(options.sentenceNumber) +
               "_head_gestures.dat";
    return gesturePath(options.layout);
}

void printUsage(FILE* out)
{
    // The default of 160 is literal text here and must change together with the initial value of
    // sentenceNumber.
    std::fputs("usage: facereel [--root DIR] [--gesture-file FILE] [sentence]\n"
               "       facereel [--root DIR | --sentence-trees DIR] --gesture-dir DIR sentence...\n"
               "Measures MPEG-4 facial animation parameters (FAPs) and head gestures of one\n"
               "recorded sentence (default 160), or of each sentence of a batch in turn. The\n"
               "sentence tree under DIR (default: the working directory):\n",
               out);
    // The tree listing is generated from the layout code, which is why the text is written in
    // three pieces.
    std::fputs(describeLayout("  ").c_str(), out);
    std::fputs(
        "\n"
        "Options:\n"
        "  --root DIR           the directory that holds the sentence tree\n"
        "  --gesture-file FILE  where the gesture file goes (one sentence only)\n"
        "  --gesture-dir DIR    each sentence's gesture file is\n"
        "                       DIR/arctic_aNNNN_head_gestures.dat (needed by a batch)\n"
        "  --sentence-trees DIR sentence N's tree is DIR/arctic_aNNNN (run-corpus's layout)\n"
        "  --steady-motion      measure the head motion only on the parts of the face\n"
        "                       that speech leaves still (forehead, eyes, nose, upper\n"
        "                       cheeks; from the previous frame's landmarks), so that a\n"
        "                       moving mouth or brow is not taken for head motion\n"
        "                       (applies to every sentence of a batch)\n"
        "  --unsmoothed         write the FAP values as measured, before the smoothing\n"
        "                       filter (same format and scale; frame 0 unchanged):\n"
        "                       to see what the filter delays and flattens\n"
        "  --head-region RULE   which skin region is the head: first (default), the\n"
        "                       first large enough in the contour finder's order, or\n"
        "                       largest, the largest of those; use largest on faces\n"
        "                       wider than about 110 px, where the hole the lips\n"
        "                       leave in the skin can come first (applies to every\n"
        "                       sentence of a batch)\n"
        "  -h, --help           this text\n"
        "Progress lines go to standard output, one line per failure to standard error.\n"
        "Exit status: 0 done (also when a landmark file is missing: the files keep\n"
        "the frames written so far), 1 an input or output failed (a missing\n"
        "calibration file included), 2 a bad option, 255 out of memory.\n"
        "A batch runs every sentence even when one fails: standard output has a line\n"
        "\"sentence arctic_aNNNN (K of M)\" before each sentence's progress lines and\n"
        "\"sentence arctic_aNNNN: status S\" after them, failure lines name the\n"
        "sentence, and a last line on standard error counts them and lists the failed\n"
        "numbers. Exit status 0 when every sentence gave 0, else 1.\n",
        out);
}
