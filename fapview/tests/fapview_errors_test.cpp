// What fapview says when an input is missing or malformed, and that it writes
// nothing then.
#include <filesystem>

#include <gtest/gtest.h>

#include "sentence_run.h"

namespace {

// Runs the program from inside the scratch folder, so a relative name such as v.avi in `args`
// lands there and dir.file() finds it. The two capture files are overwritten by the next call,
// which is why their text is copied into the result.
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
    // 68 flags, 44 of them set, which is why the value lines below carry 44 numbers. The first
    // flag set is the third, FAP 3. The string ends its own line, so the frame number that follows
    // starts the value line.
    const std::string mask =
        "0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 0 1 1 1 1 0 0 0 0 0 0 0 0 1 1 1 "
        "1 1 1 1 1 0 0 0 0 0 0 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 0 0 0 0 \n";
    std::string text = "2.1 velka 25.000000 3\n";
    for (int k = 0; k < 3; ++k) {
        text += mask + std::to_string(k) + " ";
        // The values stay within 0 to 6 and are all 0 in frame 0; in frame 2 the fifth is 2 * 4 %
        // 7 = 1.
        for (int n = 0; n < 44; ++n)
            text += std::to_string(k * n % 7) + " ";
        text += "\n";
    }
    return text;
}

// The value line of frame k with FAP 3 (the first of the mask) at `first`
// and 0 for the other 43.
std::string valueLine(int k, double first)
{
    // The cast makes to_string print a whole number; a double would come out as 2147483647.000000.
    // A double holds both ends of the 32-bit range exactly, so nothing is lost on the way.
    std::string line = std::to_string(k) + " " + std::to_string(static_cast<long long>(first)) + " ";
    for (int n = 1; n < 44; ++n)
        line += "0 ";
    return line;
}

// Lines count from 1 here, as in the program's messages, and `line` must exist in `text`. An empty
// `with` leaves a blank line in place and does not remove it.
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
        {"rate below 1", replaceLine(validFap(), 1, "2.1 velka 0.5 3"),
         "line 1: frame rate \"0.5\" is below 1 frame per second"},
        {"more frames announced", replaceLine(validFap(), 1, "2.1 velka 25.000000 80"),
         "line 1: the header announces 80 frames but the file holds 3"},
        {"fewer frames announced", replaceLine(validFap(), 1, "2.1 velka 25.000000 2"),
         "line 1: the header announces 2 frames but the file holds 3"},
        {"frames shuffled", replaceLine(replaceLine(validFap(), 5, splitLines(validFap())[6]), 7,
                                        splitLines(validFap())[4]),
         "line 5: frame number 2 where 1 belongs"},
        {"cut inside a number", validFap().substr(0, validFap().size() - 3),
         "line 7: the last line has no line end"},
        {"saturated value", replaceLine(validFap(), 5, valueLine(1, 2147483647)),
         "line 5: FAP 3 of frame 1 is 2147483647, the value written for a measurement that "
         "overflowed"},
        {"saturated low", replaceLine(validFap(), 7, valueLine(2, -2147483648.0)),
         "line 7: FAP 3 of frame 2 is -2147483648"},
        {"face off the picture", replaceLine(validFap(), 5, valueLine(1, 2000000000)),
         "line 5: the FAPs of frame 1 move point"},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so that no video or FAP file of an earlier case can affect
        // the checks.
        ScratchDir dir;
        ASSERT_EQ(makeSentence(dir, 160, 3, "still"), 0);
        const std::string fap = fapFile(dir, 160);
        // Clears any FAP file already there, so that the case with empty text really runs without
        // one.
        std::filesystem::remove(fap);
        if (!c.text.empty())
            dir.write(std::filesystem::relative(fap, dir.path()).string(), c.text);
        const RunResult r = runFapview(dir, "--out v.avi 160");
        EXPECT_EQ(r.status, 1) << c.what;
        // The whole path is expected in the message, not just the file's name.
        EXPECT_NE(r.err.find(fap), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("v.avi"))) << c.what;
    }
}

// The steps share one folder and their damage adds up: the video stays deleted and the third
// landmark file stays malformed for the runs that follow.
TEST(FapviewErrors, OtherInputsAndOutputs)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, 160, 3, "still"), 0);
    dir.write(std::filesystem::relative(fapFile(dir, 160), dir.path()).string(), validFap());

    // The video and the gesture file are optional: without them the run works.
    std::filesystem::remove(videoFile(dir, 160));
    // The missing video is reported on stderr although the run succeeds.
    RunResult r = runFapview(dir, "--out v.avi 160");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("no readable video"), std::string::npos) << r.err;

    // A gesture file named on the command line must exist.
    r = runFapview(dir, "--gesture-file nowhere.dat --out v.avi 160");
    // Status 1, not 2: the command line itself is well formed, and the run fails on the file it
    // names.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nowhere.dat"), std::string::npos) << r.err;

    // A malformed landmark file of a later frame stops the run, naming it.
    const std::string third = landmarkFile(dir, 160, 2);
    // Frames count from 0, so index 2 is the third and last one. The bad word is on the second
    // line, which the message has to name.
    dir.write(std::filesystem::relative(third, dir.path()).string(), "0.5 0.5\n0.5 oops\n");
    r = runFapview(dir, "--out v.avi 160");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(third + ", line 2"), std::string::npos) << r.err;

    // The frame-0 landmark file is needed.
    std::filesystem::remove(landmarkFile(dir, 160, 0));
    // The file of frame 2 is still malformed, so naming the file of frame 0 also shows that it is
    // looked at first.
    r = runFapview(dir, "--out v.avi 160");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(landmarkFile(dir, 160, 0)), std::string::npos) << r.err;

    // An output that cannot be written.
    ScratchDir fine;
    // A second, undamaged sentence, so that the output is the one thing left that can fail.
    ASSERT_EQ(makeSentence(fine, 160, 3, "still"), 0);
    fine.write(std::filesystem::relative(fapFile(fine, 160), fine.path()).string(), validFap());
    r = runFapview(fine, "--out no/such/dir/v.avi 160");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no/such/dir/v.avi"), std::string::npos) << r.err;
    // No folder can be created beneath a regular file, so the points folder cannot be made
    // whatever the permissions are.
    fine.write("blocker", "a file, not a directory");
    r = runFapview(fine, "--points blocker/points --out v.avi 160");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("blocker/points"), std::string::npos) << r.err;
}

// Every output that is the same file as an input is refused before anything
// is written, whatever name reaches it, and the input is left as it was.
TEST(FapviewErrors, OutputsThatAreInputsAreRefused)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, 160, 3, "still"), 0);
    dir.write(std::filesystem::relative(fapFile(dir, 160), dir.path()).string(), validFap());
    const std::string landmarks = std::filesystem::path(landmarkFile(dir, 160, 0)).parent_path();
    // A hard link has a path of its own and does not resolve to the calibration file's name, so
    // comparing paths would miss it; the symbolic link tests a name that does resolve to its
    // input.
    std::filesystem::create_hard_link(calibrationFile(dir), dir.file("linked-calibration"));
    std::filesystem::create_symlink(videoFile(dir, 160), dir.file("video-link.avi"));
    // The gesture file is optional, so it is written here to be a real input for the last case. It
    // has three lines, one for each frame of the sentence.
    std::string gestures;
    for (int k = 1; k <= 3; ++k)
        gestures += "1 0 0 0 1 0 0 0 " + std::to_string(k) + "\n";
    dir.write(std::filesystem::relative(gestureFile(dir), dir.path()).string(), gestures);
    const struct {
        const char* what;
        std::string args;
        std::string input; // the file that must stay as it was
    } cases[] = {
        {"--out the video", "--out " + quoted(videoFile(dir, 160)), videoFile(dir, 160)},
        {"--out a link to the video", "--out video-link.avi", videoFile(dir, 160)},
        {"--out the FAP file", "--out " + quoted(fapFile(dir, 160)), fapFile(dir, 160)},
        {"--out a hard link to the calibration", "--out linked-calibration",
         calibrationFile(dir)},
        {"--points the landmark folder", "--out v.avi --points " + quoted(landmarks),
         landmarkFile(dir, 160, 1)},
        {"--still a landmark file", "--out v.avi --still " + quoted(landmarkFile(dir, 160, 2)),
         landmarkFile(dir, 160, 2)},
        {"--out the gesture file", "--out " + quoted(gestureFile(dir)), gestureFile(dir)},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, because several cases share an input.
        const std::string before = readText(c.input);
        const RunResult r = runFapview(dir, c.args + " 160");
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("it is the input"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(readText(c.input), before) << c.what;
        // In the --points and --still cases v.avi is itself an acceptable output, so its absence
        // shows that the refusal comes before the video is put in place.
        EXPECT_FALSE(std::filesystem::exists(dir.file("v.avi"))) << c.what;
    }
}

TEST(FapviewErrors, OutputsAreWrittenWholeOrNotAtAll)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, 160, 3, "still"), 0);
    dir.write(std::filesystem::relative(fapFile(dir, 160), dir.path()).string(), validFap());

    // Without --out the video goes under --root, wherever the command runs.
    ScratchDir elsewhere;
    RunResult r;
    // Does not use runFapview, which would change into the sentence's folder and leave its capture
    // files there. Stderr is discarded so that the working folder can be checked for being empty.
    r.status = shell("cd " + quoted(elsewhere.path().string()) + " && " + FAPVIEW_BIN +
                     " --root " + quoted(dir.path().string()) + " 160 2> /dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("arctic_a0160_fapview.avi")));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));

    // A run that fails after it started writing leaves the earlier video and
    // picture as they were, and no temporary file.
    dir.write("v.avi", "the earlier video");
    dir.write("s.png", "the earlier picture");
    dir.write(std::filesystem::relative(landmarkFile(dir, 160, 2), dir.path()).string(),
              "0.5 oops\n");
    // The still is taken from frame 0 and the malformed landmark file belongs to frame 2, so the
    // picture's frame comes before the failure and the earlier picture must survive all the same.
    r = runFapview(dir, "--out v.avi --still s.png --still-frame 0 160");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(readText(dir.file("v.avi")), "the earlier video");
    EXPECT_EQ(readText(dir.file("s.png")), "the earlier picture");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();

    // A write that cannot start names the reason.
    r = runFapview(dir, "--out no/such/dir/v.avi 160");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write no/such/dir/v.avi: No such file or directory"),
              std::string::npos)
        << r.err;

    // A FIFO is refused at once (a rename would replace it), a directory too.
    ASSERT_EQ(shell("mkfifo " + quoted(dir.file("pipe.avi"))), 0);
    std::filesystem::create_directory(dir.file("folder.avi"));
    for (const char* out : {"pipe.avi", "folder.avi"}) {
        r = runFapview(dir, std::string("--out ") + out + " 160");
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_NE(r.err.find(std::string("refusing to write ") + out), std::string::npos)
            << r.err;
    }
    // Checks the type as well as the refusal: a rename over the FIFO would have left a regular
    // file under its name.
    EXPECT_EQ(std::filesystem::status(dir.file("pipe.avi")).type(),
              std::filesystem::file_type::fifo);
}

// Status 2 marks a command line that cannot be parsed, as opposed to 1 for a run that fails. The
// folder holds no sentence, so these answers, and the 0 for --help, must come before any input is
// looked for.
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
