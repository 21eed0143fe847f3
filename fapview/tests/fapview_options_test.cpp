// fapview's command line: options with their value after "=" or as the next
// argument, the one sentence number, and the line each mistake gets.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fapview_options.h"

namespace {

struct Parsed {
    FapviewAction action;
    FapviewOptions options;
    std::string error;
};

Parsed parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "fapview");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    Parsed p;
    p.action = parseFapviewOptions(static_cast<int>(argv.size()), argv.data(), p.options, p.error);
    return p;
}

} // namespace

TEST(FapviewOptions, ValuesAfterEqualsOrAsTheNextArgument)
{
    Parsed p = parse({"--root=tree", "--points", "pts", "--still-frame=3", "--audio=a.wav", "7"});
    ASSERT_EQ(p.action, FapviewAction::Run) << p.error;
    EXPECT_EQ(p.options.audio, "a.wav");
    EXPECT_FALSE(p.options.noAudio);
    EXPECT_EQ(p.options.layout.root, "tree");
    EXPECT_EQ(p.options.pointsDir, "pts");
    EXPECT_EQ(p.options.stillFrame, 3);
    EXPECT_EQ(p.options.sentence, 7);
    // The video goes with the sentence by default.
    EXPECT_EQ(p.options.videoOut, "tree/" + sentenceName(7) + "_fapview.avi");

    p = parse({"7", "--out", "v.avi", "--help"});
    EXPECT_EQ(p.action, FapviewAction::Help);
}

TEST(FapviewOptions, MistakesNameTheArgument)
{
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--root"}, "option --root needs a value"},
        {{"--root=", "7"}, "option --root needs a value"},
        // A value given earlier does not stand in for a missing one.
        {{"--root", "a", "7", "--root"}, "option --root needs a value"},
        {{"--verbose", "7"}, "unknown option --verbose"},
        {{"7", "--verbose"}, "unknown option --verbose"},
        {{"7", "8"}, "a second sentence \"8\" (one sentence a run)"},
        {{"16O"}, "sentence \"16O\" is not a whole number"},
        {{"--still-frame", "last", "7"}, "still frame \"last\" is not a whole number"},
        {{"--out", "v.avi"}, "no sentence number given"},
        {{"--no-audio", "--audio", "a.wav", "7"}, "--audio and --no-audio exclude each other"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.action, FapviewAction::Error) << c.error;
        EXPECT_EQ(p.error, c.error);
    }
}
