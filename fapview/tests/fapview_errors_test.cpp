// What fapview says when an input is missing or malformed, and that it writes
// nothing then.
#include <filesystem>

#include <gtest/gtest.h>

#include "sentence_run.h"

namespace {

RunResult runFapview(const ScratchDir& dir, const std::string& args)
{
    RunResult r;
    r.status = shell("cd " + quoted(dir.path().string()) + " && " + FAPVIEW_BIN + " --root " + quoted(dir.path().string()) + " " + args +
                     " > run.out 2> run.err");
    r.out = readText(dir.file("run.out"));
    r.err = readText(dir.file("run.err"));
    return r;
}

// A valid FAP file of three frames, as facereel writes it.
std::string validFap()
{
    const std::string mask =
        "0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 0 1 1 1 1 0 0 0 0 0 0 0 0 1 1 1 "
        "1 1 1 1 1 0 0 0 0 0 0 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 0 0 0 0 \n";
    std::string text = "2.1 velka 25.000000 3\n";
    for (int k = 0; k < 3; ++k) {
        text += mask + std::to_string(k) + " ";
        for (int n = 0; n < 44; ++n)
            text += std::to_string(k * n % 7) + " ";
        text += "\n";
    }
    return text;
}

std::string replaceLine(const std::string& text, int line, const std::string& with)
{
    std::vector<std::string> lines = splitLines(text);
    lines[line - 1] = with;
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

TEST(FapviewErrors, MissingOrMalformedFapFileNamesFileAndLine)
{
    const struct {
        const char* what;
        std::string text; // empty: no FAP file at all
        std::string expected;
    } cases[] = {
        {"missing", "", "No such file or directory"},
        {"header", replaceLine(validFap(), 1, "2.1 velka fast"), "line 1: header"},
        {"mask value", replaceLine(validFap(), 4, std::string(135, ' ') + "2"), "line 4:"},
        {"short value line", replaceLine(validFap(), 5, "1 2 3"), "line 5: value line holds 3"},
        {"word in values", replaceLine(validFap(), 7, "2" + std::string(43 * 2, ' ') + " x"),
         "line 7:"},
        {"ends after a mask", replaceLine(validFap(), 7, ""), "ends after a mask line"},
        {"no frame", "2.1 velka 25.000000 0\n", "holds no frame"},
        {"zero rate", replaceLine(validFap(), 1, "2.1 velka 0.000000 3"), "line 1: frame rate"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        ASSERT_EQ(makeSentence(dir, 160, 3, "still"), 0);
        const std::string fap = fapFile(dir, 160);
        std::filesystem::remove(fap);
        if (!c.text.empty())
            dir.write(std::filesystem::relative(fap, dir.path()).string(), c.text);
        const RunResult r = runFapview(dir, "--out v.avi 160");
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(fap), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("v.avi"))) << c.what;
    }
}

TEST(FapviewErrors, OtherInputsAndOutputs)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, 160, 3, "still"), 0);
    dir.write(std::filesystem::relative(fapFile(dir, 160), dir.path()).string(), validFap());

    // The video and the gesture file are optional: without them the run works.
    std::filesystem::remove(videoFile(dir, 160));
    RunResult r = runFapview(dir, "--out v.avi 160");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("no readable video"), std::string::npos) << r.err;

    // A gesture file named on the command line must exist.
    r = runFapview(dir, "--gesture-file nowhere.dat --out v.avi 160");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nowhere.dat"), std::string::npos) << r.err;

    // A malformed landmark file of a later frame stops the run, naming it.
    const std::string third = landmarkFile(dir, 160, 2);
    dir.write(std::filesystem::relative(third, dir.path()).string(), "0.5 0.5\n0.5 oops\n");
    r = runFapview(dir, "--out v.avi 160");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(third + ", line 2"), std::string::npos) << r.err;

    // The frame-0 landmark file is needed.
    std::filesystem::remove(landmarkFile(dir, 160, 0));
    r = runFapview(dir, "--out v.avi 160");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(landmarkFile(dir, 160, 0)), std::string::npos) << r.err;

    // An output that cannot be written.
    ScratchDir fine;
    ASSERT_EQ(makeSentence(fine, 160, 3, "still"), 0);
    fine.write(std::filesystem::relative(fapFile(fine, 160), fine.path()).string(), validFap());
    r = runFapview(fine, "--out no/such/dir/v.avi 160");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no/such/dir/v.avi"), std::string::npos) << r.err;
    fine.write("blocker", "a file, not a directory");
    r = runFapview(fine, "--points blocker/points --out v.avi 160");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("blocker/points"), std::string::npos) << r.err;
}

TEST(FapviewErrors, BadArgumentsGiveUsageStatus)
{
    ScratchDir dir;
    for (const char* args :
         {"", "abc", "160 161", "--frobnicate 160", "--out", "--still-frame x 160"}) {
        const RunResult r = runFapview(dir, args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("fapview: "), std::string::npos) << args;
    }
    EXPECT_EQ(runFapview(dir, "--help").status, 0);
}

} // namespace
