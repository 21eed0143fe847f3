/*
 * Checks how command-line arguments turn into options, how options turn into the paths of one
 * sentence, and how an exception that ends a run turns into a status and a line on stderr. The
 * parsing and exception tests walk tables of cases, with a fresh options or console object for
 * each row, so no row depends on an earlier one. The batch tests carry the parsed options on
 * through sentenceOptions, the step a real run takes before each sentence. The path tests compare
 * the resulting strings.
 */
#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "command_line.h"
#include "driver.h"
#include "formats/sentence_layout.h"

namespace {

// parseCommandLine over "facereel" followed by `args`.
CommandLineAction parseArgs(const std::vector<std::string>& args, FacereelOptions& options,
                            std::string& error)
{
    // The pointers lead into the strings of `args`, which therefore have to outlive the call. The
    // casts only satisfy the char** parameter: the parser must not write through them, and as no
    // null pointer closes the list, it must stop at the count it is given.
    std::vector<char*> argv {const_cast<char*>("facereel")};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    return parseCommandLine(int(argv.size()), argv.data(), options, error);
}

TEST(CommandLine, SentenceNumberReadLikeAtoi)
{
    // Leading blanks, zeros and a sign still make a plain whole number. Left-over characters or a
    // value outside int warn: "3.9" gives 3 with a warning, and "99999999999" is held at INT_MAX
    // with one, while "2147483647" gives the same number without.
    const struct {
        const char* arg; // nullptr: no argument
        int expected;
        bool warns; // not a plain whole number: the run says which sentence it takes
    } cases[] = {
        {nullptr, 160, false},
        {"5", 5, false},
        {"0005", 5, false},
        {"  \t42", 42, false},
        {"42abc", 42, true},
        {"+9", 9, false},
        {"-7", -7, false},
        {"abc", 0, true},
        {"", 0, true},
        {"- 3", 0, true},
        {"3.9", 3, true},
        {"2147483647", INT_MAX, false},
        {"99999999999", INT_MAX, true},
        {"-99999999999", INT_MIN, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg ? c.arg : "(none)");
        char program[] = "facereel";
        std::string arg = c.arg ? c.arg : "";
        // Built by hand, with writable strings and a closing null as main receives them.
        char* argv[] = {program, arg.data(), nullptr};
        FacereelOptions options;
        std::string error;
        // With no argument the count of 1 hides the empty second entry, which keeps that row
        // (sentence 160, no warning) apart from the "" row (sentence 0, warning).
        ASSERT_EQ(parseCommandLine(c.arg ? 2 : 1, argv, options, error), CommandLineAction::Run);
        EXPECT_EQ(options.sentenceNumber, c.expected);
        // Only the presence of a warning is compared; its text is shown when the check fails.
        EXPECT_EQ(options.sentenceWarning.empty(), !c.warns) << options.sentenceWarning;
    }
}

TEST(CommandLine, OptionsAndTheirErrors)
{
    // In Error rows just the action and the message are compared, so their sentence number and
    // paths are fillers. Help ends the parsing where it stands: "--help 7" keeps the default 160,
    // while "7 -h" has already taken the 7. After "--" an argument counts as a sentence even with
    // dashes in front, and "--7" then reads as 0.
    const struct {
        std::vector<std::string> args;
        CommandLineAction action;
        int sentence;
        std::string root, gestureFile, error;
        bool steady = false;     // --steady-motion given
        bool unsmoothed = false; // --unsmoothed given
    } cases[] = {
        {{"--root", "/data", "7"}, CommandLineAction::Run, 7, "/data", "", ""},
        {{"--steady-motion", "7"}, CommandLineAction::Run, 7, "", "", "", true},
        {{"7", "--steady-motion", "--root", "/d"}, CommandLineAction::Run, 7, "/d", "", "", true},
        {{"--steady-motion=yes"},
         CommandLineAction::Error,
         160,
         "",
         "",
         "unknown option --steady-motion=yes"},
        {{"--", "--steady-motion"}, CommandLineAction::Run, 0, "", "", "", false}, // a sentence
        {{"--unsmoothed", "7", "--steady-motion"},
         CommandLineAction::Run,
         7,
         "",
         "",
         "",
         true,
         true},
        {{"--unsmoothed=1"},
         CommandLineAction::Error,
         160,
         "",
         "",
         "unknown option --unsmoothed=1"},
        {{"7", "--root=/data"}, CommandLineAction::Run, 7, "/data", "", ""},
        {{"--gesture-file", "g.dat"}, CommandLineAction::Run, 160, "", "g.dat", ""},
        {{"-5"}, CommandLineAction::Run, -5, "", "", ""}, // a sentence, not an option
        {{"--", "--7"}, CommandLineAction::Run, 0, "", "", ""},
        {{"--help", "7"}, CommandLineAction::Help, 160, "", "", ""},
        {{"7", "-h"}, CommandLineAction::Help, 7, "", "", ""},
        {{"--verbose"}, CommandLineAction::Error, 160, "", "", "unknown option --verbose"},
        {{"--root"}, CommandLineAction::Error, 160, "", "", "option --root needs a value"},
        {{"--gesture-file="},
         CommandLineAction::Error,
         160,
         "",
         "",
         "option --gesture-file needs a value"},
    };
    for (const auto& c : cases) {
        // Needs at least one argument in each row.
        SCOPED_TRACE(c.args[0]);
        FacereelOptions options;
        std::string error;
        EXPECT_EQ(parseArgs(c.args, options, error), c.action);
        if (c.action == CommandLineAction::Error) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        // Help rows come through here as well as Run rows, which is how the point where parsing
        // stopped gets checked.
        EXPECT_EQ(options.sentenceNumber, c.sentence);
        EXPECT_EQ(options.layout.root, c.root);
        EXPECT_EQ(options.gestureFile, c.gestureFile);
        EXPECT_EQ(options.steadyMotion, c.steady);
        EXPECT_EQ(options.unsmoothed, c.unsmoothed);
    }
}

TEST(CommandLine, HeadRegionRule)
{
    // The option may be repeated, and the last one counts: "largest" followed by "first" gives
    // First. Its values are case-sensitive, so "Largest" is refused. The rule in a row with an
    // error is not compared.
    const struct {
        std::vector<std::string> args;
        HeadRegionRule rule;
        std::string error; // empty: the command line runs
    } cases[] = {
        {{"7"}, HeadRegionRule::First, ""},
        {{"--head-region", "largest", "7"}, HeadRegionRule::Largest, ""},
        {{"--head-region=first", "7"}, HeadRegionRule::First, ""},
        {{"--head-region", "largest", "--head-region", "first"}, HeadRegionRule::First, ""},
        // A batch: every sentence takes the rule.
        {{"--gesture-dir", "g", "--steady-motion", "--head-region=largest", "3", "4"},
         HeadRegionRule::Largest,
         ""},
        {{"--head-region", "Largest"},
         HeadRegionRule::First,
         "option --head-region takes first or largest, not \"Largest\""},
        {{"--head-region"}, HeadRegionRule::First, "option --head-region needs a value"},
        {{"--head-region="}, HeadRegionRule::First, "option --head-region needs a value"},
    };
    for (const auto& c : cases) {
        // The second argument tells the rows apart, as several begin with the same option; a row
        // may have just one.
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        FacereelOptions options;
        std::string error;
        const CommandLineAction action = parseArgs(c.args, options, error);
        if (!c.error.empty()) {
            EXPECT_EQ(action, CommandLineAction::Error);
            EXPECT_EQ(error, c.error);
            continue;
        }
        // Options of a failed parse would make the checks below meaningless, so a wrong action
        // here ends the whole test, not just this row.
        ASSERT_EQ(action, CommandLineAction::Run) << error;
        EXPECT_EQ(options.headRegion, c.rule);
        // A batch runs each sentence on what sentenceOptions returns, not on the parsed options,
        // so the rule has to survive that step too.
        for (int n : options.sentences)
            EXPECT_EQ(sentenceOptions(options, n).headRegion, c.rule);
    }
}

// Several sentence arguments make a batch: whole numbers, each once, each
// sentence with its own gesture file.
TEST(CommandLine, BatchesAndTheirErrors)
{
    // An empty list marks a row that must fail, so a row that runs has to name its sentences.
    // Numbers are compared by value: "0007" becomes 7, and "01" repeats "1". Text such as "2x" is
    // refused beside other sentences, although a lone "abc" is accepted as 0.
    const struct {
        std::vector<std::string> args;
        std::vector<int> sentences; // empty: a bad command line
        std::string error;
        bool steady = false;
    } cases[] = {
        {{"--gesture-dir", "g", "12", "99", "0007"}, {12, 99, 7}, ""},
        {{"--gesture-dir", "g", "12", "--steady-motion", "99"}, {12, 99}, "", true},
        {{"--gesture-dir=g", "--sentence-trees", "t", "3"}, {3}, ""},
        {{"abc"}, {0}, ""}, // one sentence: read as atoi reads it, as ever
        {{"12", "99"},
         {},
         "2 sentences would each replace the one gesture file c:/head_gestures.dat: use "
         "--gesture-dir DIR (a file per sentence)"},
        {{"--gesture-file", "g.dat", "1", "2"},
         {},
         "--gesture-file names one file, and 2 sentences need one each: use --gesture-dir DIR"},
        {{"--gesture-dir", "g", "1", "2x"}, {}, "sentence argument \"2x\" is not a whole number"},
        {{"--gesture-dir", "g", "1", "2", "01"}, {}, "sentence 1 is named twice"},
        {{"--gesture-file", "a", "--gesture-dir", "b", "1"},
         {},
         "--gesture-file and --gesture-dir exclude each other: give one"},
        {{"--root", "r", "--sentence-trees", "t", "1"},
         {},
         "--root and --sentence-trees exclude each other: give one"},
        {{"--sentence-trees"}, {}, "option --sentence-trees needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        FacereelOptions options;
        std::string error;
        const CommandLineAction action = parseArgs(c.args, options, error);
        if (c.sentences.empty()) {
            EXPECT_EQ(action, CommandLineAction::Error);
            EXPECT_EQ(error, c.error);
        } else {
            EXPECT_EQ(action, CommandLineAction::Run) << error;
            EXPECT_EQ(options.sentences, c.sentences);
            EXPECT_EQ(options.steadyMotion, c.steady);
            // Every sentence of the batch runs with the option as given.
            for (int n : c.sentences)
                EXPECT_EQ(sentenceOptions(options, n).steadyMotion, c.steady);
        }
    }

    // Each sentence's tree and gesture file.
    FacereelOptions batch;
    // Set directly, without the parser, to test the path rules alone. Sentence 7 becomes the name
    // arctic_a0007, used both as the directory under the trees and as the front of the gesture
    // file's name, which keeps the files of a batch apart in one directory.
    batch.gestureDir = "/out/g";
    batch.sentenceTrees = "/out";
    const FacereelOptions one = sentenceOptions(batch, 7);
    EXPECT_EQ(one.sentenceNumber, 7);
    EXPECT_EQ(one.sentences, std::vector<int> {7});
    EXPECT_EQ(one.layout.root, "/out/arctic_a0007");
    EXPECT_EQ(sentenceGesturePath(one), "/out/g/arctic_a0007_head_gestures.dat");
    FacereelOptions plain;
    plain.layout.root = "/tree";
    // Without sentence trees the given root stays as it is for whichever sentence is asked.
    EXPECT_EQ(sentenceOptions(plain, 7).layout.root, "/tree");
    // By default the gesture file lies under the root, with "c:" as an ordinary directory name in
    // the path.
    EXPECT_EQ(sentenceGesturePath(sentenceOptions(plain, 7)), "/tree/c:/head_gestures.dat");
    // A named gesture file replaces the whole path, and the root is not put in front of it.
    plain.gestureFile = "g.dat";
    EXPECT_EQ(sentenceGesturePath(sentenceOptions(plain, 7)), "g.dat");
}

TEST(SentenceLayout, PathsUnderTheWorkingDirectoryOrARoot)
{
    const SentenceLayout here;
    // The number is padded to four characters, not cut to them: 12345 keeps its five digits, and
    // in -5 the sign takes one place, giving "-005".
    EXPECT_EQ(videoPath(here, 160), "d:/tomel/final/videos/arctic_a0160.avi");
    EXPECT_EQ(landmarkPath(here, 160, 0), "d:/tomel/final/asfs/arctic_a0160_0000.asf");
    EXPECT_EQ(landmarkPath(here, 5, 12), "d:/tomel/final/asfs/arctic_a0005_0012.asf");
    EXPECT_EQ(landmarkPath(here, 5, 12345), "d:/tomel/final/asfs/arctic_a0005_12345.asf");
    EXPECT_EQ(fapPath(here, 0), "C:/Program Files/Zorvix/Faps/arctic_a0000.fap");
    EXPECT_EQ(fapPath(here, -5), "C:/Program Files/Zorvix/Faps/arctic_a-005.fap");
    EXPECT_EQ(calibrationPath(here), "D:/tomel/final/fapu-arctic_a0005_0050.asf");
    EXPECT_EQ(gesturePath(here), "c:/head_gestures.dat");
    EXPECT_EQ(cascadePath(here), "haarcascade_frontalface_alt.xml");

    // A root with or without its closing slash must give the same paths, with a single slash at
    // the join.
    for (const char* root : {"/data/corpus", "/data/corpus/"}) {
        const SentenceLayout there {root};
        EXPECT_EQ(videoPath(there, 7), "/data/corpus/d:/tomel/final/videos/arctic_a0007.avi");
        EXPECT_EQ(cascadePath(there), "/data/corpus/haarcascade_frontalface_alt.xml");
        EXPECT_EQ(gesturePath(there), "/data/corpus/c:/head_gestures.dat");
    }
    // FFmpeg would read "d:" as a protocol name.
    EXPECT_EQ(videoOpenName("d:/tomel/final/videos/a.avi"), "./d:/tomel/final/videos/a.avi");
    // A leading slash already rules out a protocol name, so this path stays unchanged despite the
    // "d:" inside it.
    EXPECT_EQ(videoOpenName("/abs/d:/a.avi"), "/abs/d:/a.avi");
}

TEST(Driver, ExceptionsThatEndTheRunGiveOneLineAndAStatus)
{
    const std::string oom = "Error: Couldn't allocate image. Out of memory?\n";
    // An empty message marks the row whose text is checked by its form instead of word for word.
    // Running out of memory gives the same line and -1 whether OpenCV or the standard library
    // reports it; the other errors give 1.
    const struct {
        const char* what;
        std::exception_ptr error;
        int status;
        std::string message;
    } cases[] = {
        {"allocation in OpenCV",
         std::make_exception_ptr(
             cv::Exception(cv::Error::StsNoMem, "Failed to allocate", "f", "x.cpp", 1)),
         -1, oom},
        {"allocation in the standard library", std::make_exception_ptr(std::bad_alloc()), -1, oom},
        {"other OpenCV error",
         std::make_exception_ptr(
             cv::Exception(cv::Error::StsBadArg, "bad\nargument", "f", "x.cpp", 7)),
         1, ""},
        {"other exception", std::make_exception_ptr(std::runtime_error("broken")), 1,
         "facereel: error: broken\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Console console;
        // Capturing starts anew for each row and ends right after the call, so a row is compared
        // with its own output alone.
        testing::internal::CaptureStderr();
        const int status = reportException(c.error, console);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. It also catches empty output, for which the newline check below would
        // compare npos with npos and pass.
        if (c.message.empty()) {
            // OpenCV's text spans lines: reported on one line after the prefix.
            EXPECT_EQ(printed.rfind("facereel: OpenCV error: ", 0), 0u) << printed;
            // The first newline must be the last character, although the message handed in,
            // "bad\nargument", has one in the middle.
            EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
        } else {
            EXPECT_EQ(printed, c.message);
        }
    }
}

} // namespace
