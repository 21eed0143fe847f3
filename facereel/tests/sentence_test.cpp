// The real programs end to end: a generated sentence goes through facereel
// in a scratch working directory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/videoio.hpp>

#include "driver.h"
#include "fap/fap_file.h"
#include "fap/fap_kalman.h"
#include "sentence_run.h"

namespace fs = std::filesystem;

namespace {

const int kSentence = 5;

std::string expectedMaskLine()
{
    std::string line;
    for (int f = 1; f <= 68; ++f) {
        bool on = (f >= 3 && f <= 17) || (f >= 19 && f <= 22) || (f >= 31 && f <= 38) ||
                  (f >= 48 && f <= 64);
        line += on ? "1 " : "0 ";
    }
    return line;
}

// Position of FAP f in a value line (after the frame number).
int column(int fap)
{
    const int active[44] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                            19, 20, 21, 22, 31, 32, 33, 34, 35, 36, 37, 38, 48, 49, 50,
                            51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64};
    for (int n = 0; n < 44; ++n)
        if (active[n] == fap)
            return n + 1;
    return -1;
}

// Checks the structure of a FAP file of `frames` complete frames and returns
// its value lines split into numbers.
std::vector<std::vector<long>> checkFapFile(const std::string& text, int frames, int countInHeader)
{
    std::vector<std::vector<long>> values;
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "last line incomplete";
    std::vector<std::string> lines = splitLines(text);
    EXPECT_EQ(lines.size(), static_cast<size_t>(1 + 2 * frames));
    if (lines.empty())
        return values;
    EXPECT_EQ(lines[0], "2.1 velka 25.000000 " + std::to_string(countInHeader));
    for (size_t i = 1; i + 1 < lines.size(); i += 2) {
        EXPECT_EQ(lines[i], expectedMaskLine()) << "line " << i;
        const std::string& v = lines[i + 1];
        EXPECT_EQ(v.back(), ' ');
        std::vector<std::string> w = words(v);
        EXPECT_EQ(w.size(), 45u) << "line " << i + 1;
        std::vector<long> numbers;
        for (const std::string& s : w)
            numbers.push_back(std::stol(s));
        EXPECT_EQ(numbers[0], static_cast<long>(i / 2));
        values.push_back(numbers);
    }
    return values;
}

// Checks a gesture file of `frames` lines, positions 1..frames, and returns
// the eight motion numbers of each line.
std::vector<std::vector<double>> checkGestureFile(const std::string& text, int frames)
{
    static const std::regex lineForm("(-?[0-9]+\\.[0-9]{6} ){8}[0-9]+");
    std::vector<std::vector<double>> motion;
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    std::vector<std::string> lines = splitLines(text);
    EXPECT_EQ(lines.size(), static_cast<size_t>(frames));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], lineForm)) << lines[i];
        std::vector<std::string> w = words(lines[i]);
        if (w.size() != 9)
            continue;
        EXPECT_EQ(w[8], std::to_string(i + 1));
        std::vector<double> a;
        for (int n = 0; n < 8; ++n)
            a.push_back(std::stod(w[n]));
        motion.push_back(a);
    }
    if (!lines.empty()) {
        EXPECT_EQ(lines[0],
                  "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 1");
    }
    return motion;
}

struct Truth {
    std::vector<std::vector<double>> rows; // per frame, columns of the truth file
};

Truth readTruth(const ScratchDir& dir, int sentence)
{
    Truth t;
    for (const std::string& line :
         splitLines(readText(dir.file(sentenceName(sentence) + "_truth.txt")))) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<double> row;
        for (const std::string& w : words(line))
            row.push_back(std::stod(w));
        t.rows.push_back(row);
    }
    return t;
}

enum TruthColumn { kMouthOpen = 5, kBrowRaise = 6, kD25 = 7, kD29, kD16, kD21, kD67, kD60 };

// Generates sentence kSentence with the motion script, runs facereel on it and
// reads back its FAP value lines, checked for structure (none when either
// program failed: the caller asserts on the status).
struct SentenceRun {
    RunResult run;
    std::vector<std::vector<long>> values;
};

SentenceRun generateAndRun(const ScratchDir& dir, int frames, const char* motion)
{
    SentenceRun s;
    if (makeSentence(dir, kSentence, frames, motion) != 0) {
        s.run.err = "make-sentence failed";
        return s;
    }
    s.run = runFacereel(dir, "5");
    if (s.run.status == 0)
        s.values = checkFapFile(readText(fapFile(dir, kSentence)), frames, frames);
    return s;
}

TEST(Sentence, OneRecordPerFrameInBothFilesAndTheConsole)
{
    ScratchDir dir;
    const int frames = 25;
    const SentenceRun s = generateAndRun(dir, frames, "talk");
    const RunResult& r = s.run;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    checkGestureFile(readText(gestureFile(dir)), frames);

    // Per pass: the frame index first, the filtered angles last.
    std::vector<std::string> out = splitLines(r.out);
    static const std::regex skinLine("(-?[0-9]+\\.[0-9]{6} ){4}-?[0-9]+\\.[0-9]{6}");
    static const std::regex anglesLine(
        "filtered angles: (-?[0-9]+\\.[0-9]{6} ){2}-?[0-9]+\\.[0-9]{6}");
    size_t first = 0;
    while (first < out.size() && out[first] != "1")
        ++first;
    ASSERT_LT(first, out.size());
    ASSERT_GE(first, 1u);
    EXPECT_TRUE(std::regex_match(out[first - 1], skinLine)) << out[first - 1];
    int expectedK = 1;
    for (size_t i = first; i < out.size(); ++i) {
        if (out[i] == std::to_string(expectedK)) {
            if (expectedK > 1) {
                EXPECT_TRUE(std::regex_match(out[i - 1], anglesLine)) << out[i - 1];
            }
            ++expectedK;
        }
    }
    EXPECT_EQ(expectedK, frames);
    EXPECT_TRUE(std::regex_match(out.back(), anglesLine));

    // Nothing but the program's own lines reaches the console.
    static const std::regex knownLine(
        "[0-9]+|"
        "(-?[0-9]+\\.[0-9]{6} ){4}-?[0-9]+\\.[0-9]{6}|"
        "in face [0-9]+: pt1\\.x= -?[0-9]+ pt1\\.y= -?[0-9]+ pt2\\.x= -?[0-9]+ pt2\\.y= -?[0-9]+|"
        "(means|cov|head center|angle and axis|eular angles|filtered angles): .*");
    for (const std::string& line : out)
        EXPECT_TRUE(std::regex_match(line, knownLine)) << line;
}

TEST(Sentence, MouthOpeningAndBrowRaiseShowInTheirFaps)
{
    ScratchDir dir;
    const int frames = 25;
    const SentenceRun s = generateAndRun(dir, frames, "open");
    ASSERT_EQ(s.run.status, 0) << s.run.err;
    const std::vector<std::vector<long>>& v = s.values;
    ASSERT_EQ(v.size(), static_cast<size_t>(frames));

    const std::vector<double> calib = readPairs(calibrationFile(dir));
    const std::vector<double> lm0 = readPairs(landmarkFile(dir, kSentence, 0));
    ASSERT_EQ(calib.size(), 20u);
    ASSERT_EQ(lm0.size(), 144u);
    const double mns = std::fabs(calib[2 * 6 + 1] - calib[2 * 7 + 1]) / 1024;
    const double ens = std::fabs(calib[2 * 4 + 1] - calib[2 * 5 + 1]) / 1024;
    auto y0 = [&](int j) { return lm0[2 * j + 1]; };

    // Frame 0: the unscaled starting values, exactly.
    const double start5 = (y0(25) - y0(29)) / (2 * mns);
    const double start52 = (y0(16) - y0(21)) / (2 * mns);
    const double start3 = -(y0(16) - y0(21)) / (5 * mns);
    EXPECT_EQ(v[0][column(5)], std::lrint(start5));
    EXPECT_EQ(v[0][column(52)], std::lrint(start52));
    EXPECT_EQ(v[0][column(3)], std::lrint(start3));
    EXPECT_EQ(v[0][column(4)], 0);

    // Last frame: the mouth has been open for 20 frames; the written value
    // is the starting value plus the true displacement in FAPU, scaled.
    const Truth t = readTruth(dir, kSentence);
    ASSERT_EQ(t.rows.size(), static_cast<size_t>(frames));
    const std::vector<double>& last = t.rows.back();
    const std::vector<double>& first = t.rows.front();
    ASSERT_GT(last[kMouthOpen], 0.1);
    ASSERT_GT(last[kBrowRaise], 0.03);
    // The head motion estimate sees the moving lips and brows too and takes
    // part of their movement for head motion; the brows, small and close to
    // many corners, lose the most, hence their wider tolerance.
    const struct {
        int fap;
        double expected;
        int sign;         // of the change from frame 0
        double tolerance; // fraction of the true change
    } checks[] = {
        {4, 0.1 * (last[kD25] - first[kD25]) / mns, -1, 0.15},
        {5, start5 + (last[kD29] - first[kD29]) / mns, +1, 0.15},
        {51, 0.1 * (last[kD16] - first[kD16]) / mns, -1, 0.15},
        {52, start52 + (last[kD21] - first[kD21]) / mns, +1, 0.15},
        {33, 0.1 * (last[kD67] - first[kD67]) / ens, -1, 0.5},
        {34, 0.1 * (last[kD60] - first[kD60]) / ens, -1, 0.5},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE("FAP " + std::to_string(c.fap));
        const long written = v.back()[column(c.fap)];
        const long change =
            written - v.front()[column(c.fap)] * (c.fap == 4 || c.fap == 51 ? 0 : 1);
        EXPECT_EQ(change > 0 ? 1 : -1, c.sign) << written;
        const double size = std::fabs(c.expected - (c.fap == 5    ? start5
                                                    : c.fap == 52 ? start52
                                                                  : 0));
        EXPECT_GT(size, 10.0); // a real opening, not noise
        EXPECT_NEAR(written, c.expected, c.tolerance * size + 2);
    }
}

// --unsmoothed writes what the smoothing filter is given: the filter run over
// its lines gives the smoothed run's lines back (within the rounding of the
// written values), and everything else the run writes stays the same.
TEST(Sentence, UnsmoothedLinesAreWhatTheFilterIsGiven)
{
    ScratchDir dir;
    const int frames = 40;
    const SentenceRun smoothed = generateAndRun(dir, frames, "talk");
    ASSERT_EQ(smoothed.run.status, 0) << smoothed.run.err;
    const std::string gestures = readText(gestureFile(dir));
    const std::string fapText = readText(fapFile(dir, kSentence));

    const RunResult r = runFacereel(dir, "--unsmoothed 5");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, smoothed.run.out); // the filter still runs: same progress lines
    EXPECT_EQ(readText(gestureFile(dir)), gestures);
    const std::vector<std::vector<long>> raw =
        checkFapFile(readText(fapFile(dir, kSentence)), frames, frames);
    ASSERT_EQ(raw.size(), smoothed.values.size());
    EXPECT_EQ(raw[0], smoothed.values[0]);
    EXPECT_EQ(splitLines(readText(fapFile(dir, kSentence)))[0], splitLines(fapText)[0]);

    FapKalman filter;
    setupFapKalman(filter);
    double largest = 0;
    for (int k = 1; k < frames; ++k) {
        float z[kFapCount] = {};
        for (int fap = 1; fap <= kFapCount; ++fap)
            if (column(fap) > 0)
                z[fap - 1] = static_cast<float>(raw[k][column(fap)] / fapOutputScale(fap));
        predictFapKalman(filter);
        correctFapKalman(filter, z);
        // The FAPs written at scale 1, whose values are rounded to one unit.
        for (int fap = 1; fap <= kFapCount; ++fap) {
            if (column(fap) < 0 || fapOutputScale(fap) != 1.0)
                continue;
            const double d = std::fabs(filter.value[fap - 1] - smoothed.values[k][column(fap)]);
            largest = std::max(largest, d);
        }
    }
    EXPECT_LE(largest, 2.0);

    // The unsmoothed lower lip follows the generated mouth without the
    // filter's delay: past the filter's settling it is closer to the truth.
    const std::vector<double> calib = readPairs(calibrationFile(dir));
    ASSERT_EQ(calib.size(), 20u);
    const double mns = std::fabs(calib[2 * 6 + 1] - calib[2 * 7 + 1]) / 1024;
    const Truth t = readTruth(dir, kSentence);
    ASSERT_EQ(t.rows.size(), static_cast<size_t>(frames));
    double rawError = 0, smoothedError = 0, swing = 0;
    for (int k = 20; k < frames; ++k) {
        const double change = (t.rows[k][kD29] - t.rows[0][kD29]) / mns;
        const double expected = smoothed.values[0][column(5)] + change;
        rawError += std::fabs(raw[k][column(5)] - expected);
        smoothedError += std::fabs(smoothed.values[k][column(5)] - expected);
        swing = std::max(swing, std::fabs(change));
    }
    EXPECT_GT(swing, 50.0); // the mouth really moves in these frames
    EXPECT_LT(rawError, 0.7 * smoothedError) << rawError << " " << smoothedError;
}

// The run inside a program (the bench's way, timing each part) writes what
// the program writes, and its parts add up to the setup and the loop.
TEST(Sentence, TimedRunWritesTheProgramsFilesAndCountsEveryPart)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, kSentence, 12, "full"), 0);
    ASSERT_EQ(runFacereel(dir, std::to_string(kSentence)).status, 0);
    const std::string programFap = readText(fapFile(dir, kSentence));
    const std::string programGestures = readText(gestureFile(dir));

    FacereelOptions options;
    options.layout = layoutOf(dir);
    options.gestureFile = dir.file("timed-gestures.dat");
    options.sentenceNumber = kSentence;
    FILE* quiet = std::fopen("/dev/null", "w");
    ASSERT_NE(quiet, nullptr);
    Console console(quiet, quiet);
    RunTimes times;
    EXPECT_EQ(runFacereel(options, console, &times), 0);
    std::fclose(quiet);
    EXPECT_EQ(readText(fapFile(dir, kSentence)), programFap);
    EXPECT_EQ(readText(options.gestureFile), programGestures);

    EXPECT_EQ(times.loop[RunTimes::kFrames], 11);
    double setup = 0, loop = 0;
    for (int p = RunTimes::kCalibration; p < RunTimes::kSetupParts; ++p) {
        EXPECT_GT(times.setup[p], 0) << "setup part " << p;
        setup += times.setup[p];
    }
    for (int p = RunTimes::kDecodeWait; p < RunTimes::kLoopParts; ++p) {
        EXPECT_GT(times.loop[p], 0) << "loop part " << p;
        loop += times.loop[p];
    }
    EXPECT_DOUBLE_EQ(times.setup[RunTimes::kSetupTotal], setup);
    EXPECT_DOUBLE_EQ(times.loop[RunTimes::kLoopTotal], loop);
}

TEST(Sentence, OneFrameVideoWritesFrameZeroOnly)
{
    ScratchDir dir;
    const SentenceRun s = generateAndRun(dir, 1, "still");
    const RunResult& r = s.run;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::vector<long>>& v = s.values;
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].size(), 45u);
    checkGestureFile(readText(gestureFile(dir)), 1);
    EXPECT_EQ(r.out.find("filtered angles"), std::string::npos);
    EXPECT_EQ(r.out.find("\n1\n"), std::string::npos);
}

TEST(Sentence, NumberFromTheCommandLineSelectsEveryFile)
{
    const struct {
        const char* args;
        int sentence;
    } cases[] = {{"", 160}, {"abc", 0}, {"' 7x'", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ScratchDir dir;
        ASSERT_EQ(makeSentence(dir, c.sentence, 2, "still"), 0);
        RunResult r = runFacereel(dir, c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        checkFapFile(readText(fapFile(dir, c.sentence)), 2, 2);
    }
}

// Rigid head motion without any facial deformation: once the tracking
// compensates the head motion, the lip FAPs stay near their starting values,
// far below what the raw landmark movement would give.
TEST(Sentence, RigidHeadMotionLeavesLipFapsNearTheirStart)
{
    ScratchDir dir;
    const int frames = 25;
    const SentenceRun s = generateAndRun(dir, frames, "rigid");
    ASSERT_EQ(s.run.status, 0) << s.run.err;
    const std::vector<std::vector<long>>& v = s.values;
    ASSERT_EQ(v.size(), static_cast<size_t>(frames));

    const std::vector<double> calib = readPairs(calibrationFile(dir));
    const double mns = std::fabs(calib[2 * 6 + 1] - calib[2 * 7 + 1]) / 1024;
    const std::vector<double> lm0 = readPairs(landmarkFile(dir, kSentence, 0));
    const struct {
        int fap, landmark;
        double scale;
    } lips[] = {{4, 25, 0.1}, {5, 29, 1}, {51, 16, 0.1}, {52, 21, 1}};
    for (const auto& lip : lips) {
        SCOPED_TRACE("FAP " + std::to_string(lip.fap));
        double rawLeak = 0, leak = 0;
        for (int k = 1; k < frames; ++k) {
            const std::vector<double> lm = readPairs(landmarkFile(dir, kSentence, k));
            const double raw = (lm[2 * lip.landmark + 1] - lm0[2 * lip.landmark + 1]) / mns;
            rawLeak = std::max(rawLeak, std::fabs(raw));
            const double written = v[k][column(lip.fap)] / lip.scale;
            const double start = lip.fap == 4 || lip.fap == 51 ? 0 : v[0][column(lip.fap)];
            leak = std::max(leak, std::fabs(written - start));
        }
        EXPECT_GT(rawLeak, 200.0);
        EXPECT_LT(leak, 0.1 * rawLeak);
    }
}

// Every stop: its message, its status, and the lines written before it.
struct FailureCase {
    const char* name;
    std::function<void(const ScratchDir&)> damage;
    int status;
    bool onStdout;
    std::string message; // the complete output of that stream
    int fapFrames;       // complete frames in the FAP file; -1: no header, -2: no file
    int gestureLines;    // -1: the previous run's file stays as it was
    int countInHeader = 3;
};

void removePath(const std::string& p)
{
    fs::remove_all(p);
}

void writeBlankVideo(const ScratchDir& dir, int frames)
{
    cv::VideoWriter w(videoFile(dir, kSentence), cv::CAP_FFMPEG,
                      cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, cv::Size(320, 240));
    cv::Mat grey(240, 320, CV_8UC3, cv::Scalar(90, 90, 90));
    for (int k = 0; k < frames; ++k)
        w.write(grey);
}

TEST(Failures, EachStopKeepsItsMessageStatusAndPartialOutput)
{
    // Paths as the program names them, relative to its working directory.
    const SentenceLayout here;
    const std::string calib = calibrationPath(here);
    const std::string video = videoPath(here, kSentence);
    const std::string lm =
        landmarkPath(here, kSentence, 0).substr(0, landmarkPath(here, kSentence, 0).size() - 5);
    std::string ninePairs, seventyOnePairs;
    for (int i = 0; i < 9; ++i)
        ninePairs += "0.3 0.4\n";
    for (int i = 0; i < 71; ++i)
        seventyOnePairs += "0.5 0.5\n";

    const FailureCase cases[] = {
        {"calibration file missing", [](const ScratchDir& d) { removePath(calibrationFile(d)); }, 1,
         false, "facereel: calibration file " + calib + ": No such file or directory\n", -2, -1},
        {"calibration file short", [&](const ScratchDir& d) { d.write(calib, ninePairs); }, 1,
         false, "facereel: calibration file " + calib + ": ends after 9 of 10 number pairs\n", -2,
         -1},
        {"calibration file with text",
         [&](const ScratchDir& d) { d.write(calib, "0.3 0.4 mouth 0.5\n" + ninePairs); }, 1, false,
         "facereel: calibration file " + calib + ", line 1: \"mouth\" is not a number\n", -2, -1},
        {"calibration gives MNS 0",
         [&](const ScratchDir& d) {
             d.write(calib, "0.3 0.6\n0.7 0.6\n0.35 0.4\n0.65 0.4\n0.5 0.4\n0.5 0.55\n0.5 0.55\n"
                            "0.4 0.55\n0.35 0.38\n0.35 0.42\n");
         },
         1, false,
         "facereel: calibration file " + calib + " gives a FAPU of 0 (MNS): two points coincide\n",
         -2, -1},
        {"gesture file cannot be opened",
         [&](const ScratchDir& d) { removePath(d.file(gestureDirectory(here))); }, 1, false,
         "facereel: cannot open " + gesturePath(here) + " for writing: No such file or directory\n",
         -2, -1},
        {"cascade missing", [&](const ScratchDir& d) { removePath(d.file(cascadePath(here))); }, 1,
         false, "facereel: cannot load the face cascade " + cascadePath(here) + "\n", -2, -1},
        {"cascade that is no cascade",
         [&](const ScratchDir& d) {
             d.write(cascadePath(here), "<opencv_storage>\n</opencv_storage>\n");
         },
         1, false, "facereel: cannot load the face cascade " + cascadePath(here) + "\n", -2, -1},
        {"video missing", [](const ScratchDir& d) { removePath(videoFile(d, kSentence)); }, 1,
         false, "facereel: cannot open the video " + video + "\n", -2, -1},
        {"video that is no video", [&](const ScratchDir& d) { d.write(video, "not a video\n"); }, 1,
         false, "facereel: cannot open the video " + video + "\n", -2, -1},
        {"cascade and video missing: the cascade is named first",
         [&](const ScratchDir& d) {
             removePath(d.file(cascadePath(here)));
             removePath(videoFile(d, kSentence));
         },
         1, false, "facereel: cannot load the face cascade " + cascadePath(here) + "\n", -2, -1},
        {"FAP directory missing",
         [&](const ScratchDir& d) { removePath(d.file(fapDirectory(here))); }, 1, false,
         "facereel: cannot open " + fapPath(here, kSentence) +
             " for writing: No such file or directory\n",
         -2, -1},
        {"no face in the first frame", [](const ScratchDir& d) { writeBlankVideo(d, 3); }, 1, false,
         "facereel: no face found in the first frame of " + video + "\n", -1, 1},
        {"video without frames", [](const ScratchDir& d) { writeBlankVideo(d, 0); }, 1, false,
         "facereel: the video " + video + " delivers no frame\n", -1, -1, 0},
        {"landmark file 0 missing",
         [](const ScratchDir& d) { removePath(landmarkFile(d, kSentence, 0)); }, 0, true,
         "couldnt open the landmark file " + lm + "0.asf\n", -1, 1},
        {"landmark file 2 missing",
         [](const ScratchDir& d) { removePath(landmarkFile(d, kSentence, 2)); }, 0, true,
         "couldnt open the landmark file " + lm + "2.asf\n", 2, 3},
        {"landmark file 1 short",
         [&](const ScratchDir& d) { d.write(lm + "1.asf", seventyOnePairs); }, 1, false,
         "facereel: landmark file " + lm + "1.asf: ends after 71 of 72 number pairs\n", 1, 2},
        {"landmark file 2 with text",
         [&](const ScratchDir& d) {
             d.write(lm + "2.asf", "0.5 0.5\nchin 0.4\n" + seventyOnePairs);
         },
         1, false, "facereel: landmark file " + lm + "2.asf, line 2: \"chin\" is not a number\n", 2,
         3},
        {"landmark file 0 short", [&](const ScratchDir& d) { d.write(lm + "0.asf", ""); }, 1, false,
         "facereel: landmark file " + lm + "0.asf: ends after 0 of 72 number pairs\n", -1, 1},
        {"landmark value far outside the picture",
         [&](const ScratchDir& d) { d.write(lm + "1.asf", "0.5 1e36\n" + seventyOnePairs); }, 1,
         false,
         "facereel: landmark file " + lm +
             "1.asf, line 1: value 1e+36 lies outside -10 to 10 (coordinates are fractions of the "
             "picture size)\n",
         1, 2},
        {"calibration value far outside the picture",
         [&](const ScratchDir& d) { d.write(calib, "1e308 0.6\n" + ninePairs); }, 1, false,
         "facereel: calibration file " + calib +
             ", line 1: value 1e+308 lies outside -10 to 10 (coordinates are fractions of the "
             "picture size)\n",
         -2, -1},
        {"landmark path that is a directory",
         [&](const ScratchDir& d) {
             removePath(d.file(lm + "1.asf"));
             fs::create_directory(d.file(lm + "1.asf"));
         },
         1, false, "facereel: landmark file " + lm + "1.asf: is a directory, not a file\n", 1, 2},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ASSERT_EQ(makeSentence(dir, kSentence, 3, "still"), 0);
        const std::string previous = "the previous run's gesture lines\n";
        dir.write(gesturePath(here), previous);
        c.damage(dir);
        RunResult r = runFacereel(dir, "5");
        EXPECT_EQ(r.status, c.status);
        if (c.onStdout) {
            EXPECT_EQ(r.err, "");
            ASSERT_GE(r.out.size(), c.message.size());
            EXPECT_EQ(r.out.substr(r.out.size() - c.message.size()), c.message);
        } else {
            EXPECT_EQ(r.err, c.message);
        }
        const std::string fap = fapFile(dir, kSentence);
        if (c.fapFrames == -2) {
            EXPECT_FALSE(fs::exists(fap));
        } else if (c.fapFrames == -1) {
            EXPECT_EQ(readText(fap),
                      "2.1 velka 25.000000 " + std::to_string(c.countInHeader) + "\n");
        } else {
            checkFapFile(readText(fap), c.fapFrames, c.countInHeader);
        }
        if (c.gestureLines < 0 && fs::exists(dir.file(gestureDirectory(here))))
            EXPECT_EQ(readText(gestureFile(dir)), previous);
        else if (c.gestureLines < 0)
            EXPECT_FALSE(fs::exists(gestureFile(dir)));
        else
            checkGestureFile(readText(gestureFile(dir)), c.gestureLines);
    }
}

// A container whose frame count promises more than it holds: the run ends
// at the last frame delivered, with complete files and status 0.
TEST(Failures, VideoEndingBeforeItsCountEndsTheRunCleanly)
{
    ScratchDir dir;
    const int frames = 12;
    ASSERT_EQ(makeSentence(dir, kSentence, frames, "still"), 0);
    const std::string video = videoFile(dir, kSentence);
    fs::resize_file(video, fs::file_size(video) * 6 / 10);

    RunResult r = runFacereel(dir, "5");
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> err = splitLines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(err[0], m,
                                 std::regex("facereel: the video " +
                                            videoPath(SentenceLayout {}, kSentence) +
                                            " delivered no frame ([0-9]+) "
                                            "\\(frame count 12\\); stopping there")));
    const int delivered = std::stoi(m[1]);
    EXPECT_GT(delivered, 1);
    EXPECT_LT(delivered, frames);
    checkFapFile(readText(fapFile(dir, kSentence)), delivered, frames);
    checkGestureFile(readText(gestureFile(dir)), delivered);
}

// An output that is one of the run's inputs, or the other output, is refused
// before anything is written, and the file is left as it was.
TEST(Failures, OutputsThatAreInputsAreRefused)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, kSentence, 3, "still"), 0);
    fs::create_hard_link(videoFile(dir, kSentence), dir.file("video-link.avi"));
    fs::create_symlink(calibrationFile(dir), dir.file("calibration-link"));
    const std::string fap = fapFile(dir, kSentence);
    dir.write(fs::relative(fap, dir.path()).string(), "an earlier FAP file\n");
    const struct {
        const char* gestureFile;
        std::string input; // what must stay as it was
        std::string message;
    } cases[] = {
        {"video-link.avi", videoFile(dir, kSentence), "it is the input"},
        {"calibration-link", calibrationFile(dir), "it is the input"},
        {"d:/tomel/final/asfs/arctic_a0005_0002.asf", landmarkFile(dir, kSentence, 2),
         "it is the input"},
        {"haarcascade_frontalface_alt.xml", dir.file("haarcascade_frontalface_alt.xml"),
         "it is the input"},
        {"C:/Program Files/Zorvix/Faps/arctic_a0005.fap", fap, "it is the FAP file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gestureFile);
        const std::string before = readText(c.input);
        const RunResult r = runFacereel(dir, "--gesture-file " + quoted(c.gestureFile) + " 5");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind(std::string("facereel: refusing to write the gesture file ") +
                                  c.gestureFile,
                              0),
                  0u)
            << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(readText(c.input), before);
    }

    // A FAP file not written yet is no different, however its name is spelled:
    // the gesture lines would otherwise be renamed over the new FAP file.
    removePath(fap);
    for (const char* gestureFile : {"C:/Program Files/Zorvix/Faps/arctic_a0005.fap",
                                    "./C:/Program Files/Zorvix/../Zorvix/Faps/arctic_a0005.fap"}) {
        SCOPED_TRACE(gestureFile);
        const RunResult r = runFacereel(dir, "--gesture-file " + quoted(gestureFile) + " 5");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("facereel: refusing to write the gesture file ") +
                             gestureFile + ": it is the FAP file " + fapPath(SentenceLayout {}, 5) +
                             ", which the run writes too\n");
        EXPECT_FALSE(fs::exists(fap));
    }
}

// What is not a regular file is written through, never replaced, and never
// waited for: a FIFO nobody reads is refused at once.
TEST(Failures, GestureFileThatIsNoRegularFile)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, kSentence, 3, "still"), 0);
    RunResult r = runFacereel(dir, "--gesture-file /dev/null 5");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);

    ASSERT_EQ(shell("mkfifo " + quoted(dir.file("pipe"))), 0);
    r = runFacereel(dir, "--gesture-file pipe 5");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "facereel: cannot open pipe for writing: a FIFO that no process reads\n");

    // With a reader the lines go through the FIFO.
    r.status = shell(
        "cd " + quoted(dir.path().string()) +
        " && { cat pipe > piped 2> /dev/null & c=$!; "
        "sleep 1; " +
        FACEREEL_BIN +
        " --gesture-file pipe 5 > /dev/null 2>&1; s=$?; "
        // A run that never opened the FIFO would leave the reader waiting.
        "n=0; while kill -0 $c 2> /dev/null && [ $n -lt 50 ]; do sleep 0.1; n=$((n+1)); done; "
        "kill $c 2> /dev/null; exit $s; }");
    EXPECT_EQ(r.status, 0);
    checkGestureFile(readText(dir.file("piped")), 3);
    EXPECT_EQ(fs::status(dir.file("pipe")).type(), fs::file_type::fifo);
}

// A mistyped sentence number: "999" fails on its missing video and leaves the
// previous run's gesture file whole; "abc" runs sentence 0 as it always has,
// and says so.
TEST(CommandLine, MistypedSentenceKeepsThePreviousRunAndSaysWhichRuns)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, kSentence, 3, "still"), 0);
    ASSERT_EQ(runFacereel(dir, "5").status, 0);
    const std::string gestures = readText(gestureFile(dir));
    ASSERT_FALSE(gestures.empty());

    RunResult r = runFacereel(dir, "999");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "facereel: cannot open the video " + videoPath(SentenceLayout {}, 999) + "\n");
    EXPECT_EQ(readText(gestureFile(dir)), gestures);

    const struct {
        const char* argument;
        int sentence;
    } typos[] = {{"abc", 0}, {"16O", 16}, {"\" 7x\"", 7}};
    for (const auto& t : typos) {
        r = runFacereel(dir, t.argument);
        EXPECT_EQ(r.status, 1) << t.argument;
        const std::string warning = "is not a whole number: running sentence " +
                                    std::to_string(t.sentence) + " (" + sentenceName(t.sentence) +
                                    ")\n";
        EXPECT_EQ(r.err.rfind("facereel: warning: sentence argument", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
        EXPECT_EQ(readText(gestureFile(dir)), gestures);
    }
}

// The options never change what a plain run writes: --help touches nothing,
// --root from another directory reads and writes the same tree, and
// --gesture-file moves only the gesture file.
TEST(CommandLine, OptionsKeepThePlainRunsFiles)
{
    ScratchDir inside, rooted;
    ASSERT_EQ(makeSentence(inside, kSentence, 6, "rigid"), 0);
    ASSERT_EQ(makeSentence(rooted, kSentence, 6, "rigid"), 0);
    const RunResult plain = runFacereel(inside, "5");
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string fap = readText(fapFile(inside, kSentence));
    const std::string gestures = readText(gestureFile(inside));

    for (const char* help : {"--help", "-h", "5 --help"}) {
        SCOPED_TRACE(help);
        const RunResult r = runFacereel(inside, help);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("usage: facereel [--root DIR] [--gesture-file FILE] [sentence]\n", 0),
                  0u);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readText(fapFile(inside, kSentence)), fap);
        EXPECT_EQ(readText(gestureFile(inside)), gestures);
    }

    const RunResult unknown = runFacereel(inside, "--verbose 5");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err.rfind("facereel: unknown option --verbose\nusage: facereel", 0), 0u);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(readText(gestureFile(inside)), gestures);

    RunResult elsewhere;
    elsewhere.status =
        shell("cd / && " + std::string(FACEREEL_BIN) + " --root " + quoted(rooted.path().string()) +
              " 5 > " + quoted(rooted.file("run.out")) + " 2> " + quoted(rooted.file("run.err")));
    EXPECT_EQ(elsewhere.status, 0) << readText(rooted.file("run.err"));
    EXPECT_EQ(readText(rooted.file("run.out")), plain.out);
    EXPECT_EQ(readText(fapFile(rooted, kSentence)), fap);
    EXPECT_EQ(readText(gestureFile(rooted)), gestures);

    const std::string own = rooted.file("sentence5.gestures");
    const RunResult moved = runFacereel(rooted, "--gesture-file " + quoted(own) + " 5");
    EXPECT_EQ(moved.status, 0);
    EXPECT_EQ(readText(own), gestures);
    EXPECT_EQ(readText(gestureFile(rooted)), gestures);
}

// An output that cannot be written whole ends the run with status 1 and one
// line naming the file and the reason, never with a truncated file and 0.
TEST(Failures, FailedWritesAreReported)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, kSentence, 4, "still"), 0);
    const RunResult gestures = runFacereel(dir, "--gesture-file /dev/full 5");
    EXPECT_EQ(gestures.status, 1);
    EXPECT_EQ(gestures.err, "facereel: cannot write /dev/full: No space left on device\n");

    fs::remove(fapFile(dir, kSentence));
    fs::create_symlink("/dev/full", fapFile(dir, kSentence));
    const RunResult fap = runFacereel(dir, "5");
    EXPECT_EQ(fap.status, 1);
    EXPECT_EQ(fap.err, "facereel: cannot write " + fapPath(SentenceLayout {}, kSentence) +
                           ": No space left on device\n");
}

// Starts facereel on sentence 5 in `dir` as a child process, standard output
// thrown away and standard error in run.err; `fileSizeLimit` > 0 limits the
// size of every file it writes (SIGXFSZ ignored, so writes fail with EFBIG).
pid_t startFacereel(const ScratchDir& dir, rlim_t fileSizeLimit = 0)
{
    const std::string err = dir.file("run.err");
    const pid_t child = fork();
    if (child != 0)
        return child;
    const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int devNull = open("/dev/null", O_WRONLY);
    if (errFile < 0 || devNull < 0 || dup2(devNull, 1) < 0 || dup2(errFile, 2) < 0 ||
        chdir(dir.path().c_str()) != 0)
        _exit(120);
    if (fileSizeLimit > 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit size = {fileSizeLimit, fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &size) != 0)
            _exit(121);
    }
    execl(FACEREEL_BIN, FACEREEL_BIN, "5", static_cast<char*>(nullptr));
    _exit(122);
}

int waitStatus(pid_t child)
{
    int raw = 0;
    if (waitpid(child, &raw, 0) != child)
        return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// A size limit the FAP file reaches mid-run (2 KiB: about 8 of 24 frames).
TEST(Failures, SizeLimitMidRunIsReported)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, kSentence, 24, "talk"), 0);
    const pid_t child = startFacereel(dir, 2048);
    ASSERT_GT(child, 0);
    EXPECT_EQ(waitStatus(child), 1);
    EXPECT_EQ(readText(dir.file("run.err")), "facereel: cannot write " +
                                                 fapPath(SentenceLayout {}, kSentence) +
                                                 ": File too large\n");
    EXPECT_EQ(fs::file_size(fapFile(dir, kSentence)), 2048u);
}

// The FAP file's directory removed while the run writes into it: the writes
// go to a file no one can open any more, and the close says so. The landmark
// file of frame 3 is a FIFO, so the run waits there until the directory is
// gone.
TEST(Failures, VanishedOutputDirectoryIsReported)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, kSentence, 8, "talk"), 0);
    const std::string landmarks = landmarkFile(dir, kSentence, 3);
    const std::string text = readText(landmarks);
    fs::remove(landmarks);
    ASSERT_EQ(mkfifo(landmarks.c_str(), 0644), 0);

    const pid_t child = startFacereel(dir);
    ASSERT_GT(child, 0);
    // Opening the FIFO for writing succeeds once the run opens it to read.
    int fifo = -1;
    for (int wait = 0; wait < 3000 && fifo < 0; ++wait) {
        fifo = open(landmarks.c_str(), O_WRONLY | O_NONBLOCK);
        if (fifo < 0) {
            ASSERT_EQ(errno, ENXIO);
            ASSERT_EQ(waitpid(child, nullptr, WNOHANG), 0) << readText(dir.file("run.err"));
            usleep(10000);
        }
    }
    ASSERT_GE(fifo, 0) << "facereel never reached frame 3";
    fs::remove_all(fs::path(fapFile(dir, kSentence)).parent_path());
    EXPECT_EQ(write(fifo, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fifo);

    EXPECT_EQ(waitStatus(child), 1);
    EXPECT_EQ(readText(dir.file("run.err")), "facereel: cannot write " +
                                                 fapPath(SentenceLayout {}, kSentence) +
                                                 ": No such file or directory\n");
    EXPECT_FALSE(fs::exists(fapFile(dir, kSentence)));
}

} // namespace

namespace {

// The part of a batch's standard output between a sentence's two lines.
std::string batchSection(const std::string& out, int sentence, int position, int count)
{
    const std::string name = sentenceName(sentence);
    const std::string first = "sentence " + name + " (" + std::to_string(position) + " of " +
                              std::to_string(count) + ")\n";
    const size_t begin = out.find(first);
    const size_t end = out.find("sentence " + name + ": status ");
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return "(no section for " + name + ")";
    return out.substr(begin + first.size(), end - begin - first.size());
}

} // namespace

// A batch writes each sentence's files exactly as the sentence's own run does,
// in trees of their own (--sentence-trees) and in one tree (--root); a
// sentence that fails in the middle is named and the others complete.
TEST(Batch, EachSentenceAsItsOwnRunAndAFailureInTheMiddleIsNamed)
{
    ScratchDir trees, shared, gestures;
    const struct {
        int sentence;
        const char* motion;
        const char* options;
        bool inShared; // in the one tree; else in a tree of its own
    } sentences[] = {
        {3, "full", "", false},
        {4, "talk", "", false}, // its calibration file is removed
        {5, "rigid", "--size 400x300 --codec ffv1", false},
        {6, "talk", "--seed 3", true},
        {7, "full", "--frames 5", true},
    };
    for (const auto& s : sentences) {
        const std::string dir =
            s.inShared ? shared.path().string() : trees.file(sentenceName(s.sentence));
        ASSERT_EQ(shell(std::string(MAKE_SENTENCE_BIN) + " --dir " + quoted(dir) + " --sentence " +
                        std::to_string(s.sentence) + " --frames 8 --motion " + s.motion + " " +
                        s.options + " > /dev/null"),
                  0);
    }
    ASSERT_TRUE(fs::remove(trees.file("arctic_a0004/" + calibrationPath(SentenceLayout {}))));

    // Each sentence on its own first: its outputs, lines and status.
    struct Separate {
        RunResult run;
        std::string fap, gestures;
    };
    std::map<int, Separate> separate;
    for (const auto& s : sentences) {
        const std::string root =
            s.inShared ? shared.path().string() : trees.file(sentenceName(s.sentence));
        const std::string own = gestures.file("own.dat");
        Separate& one = separate[s.sentence];
        one.run = runFacereel(gestures, "--root " + quoted(root) + " --gesture-file " +
                                            quoted(own) + " " + std::to_string(s.sentence));
        one.fap = readText(fapPath(SentenceLayout {root}, s.sentence));
        one.gestures = readText(own);
        fs::remove(fapPath(SentenceLayout {root}, s.sentence));
    }
    ASSERT_EQ(separate[4].run.status, 1);
    ASSERT_EQ(separate[4].run.out, "couldnt open the fapu file...\n");
    for (int n : {3, 5, 6, 7})
        ASSERT_EQ(separate[n].run.status, 0) << n << separate[n].run.err;

    const struct {
        std::string tree;
        std::vector<int> batch;
        int status;
        std::string summary;
    } batches[] = {
        {"--sentence-trees " + quoted(trees.path().string()),
         {3, 4, 5},
         1,
         "facereel: 3 sentences, 2 done, 1 failed: 4\n"},
        {"--root " + quoted(shared.path().string()),
         {7, 6},
         0,
         "facereel: 2 sentences, all done\n"},
    };
    for (const auto& b : batches) {
        SCOPED_TRACE(b.tree);
        std::string args = b.tree + " --gesture-dir " + quoted(gestures.path().string());
        for (int n : b.batch)
            args += " " + std::to_string(n);
        const RunResult run = runFacereel(gestures, args);
        EXPECT_EQ(run.status, b.status);

        std::string expectedErr;
        for (size_t k = 0; k < b.batch.size(); ++k) {
            const int n = b.batch[k];
            SCOPED_TRACE(n);
            const Separate& one = separate[n];
            const std::string name = sentenceName(n);
            EXPECT_EQ(batchSection(run.out, n, int(k) + 1, int(b.batch.size())), one.run.out);
            EXPECT_NE(run.out.find("sentence " + name + ": status " +
                                   std::to_string(one.run.status) + "\n"),
                      std::string::npos);
            // The sentence's failure lines, named.
            for (const std::string& line : splitLines(one.run.err))
                expectedErr += "facereel: " + name + ": " + line.substr(line.find(' ') + 1) + "\n";
            const std::string root = b.batch[0] == 7 ? shared.path().string() : trees.file(name);
            EXPECT_EQ(readText(fapPath(SentenceLayout {root}, n)), one.fap);
            const std::string own = gestures.file(name + "_head_gestures.dat");
            if (one.run.status == 0)
                EXPECT_EQ(readText(own), one.gestures);
            else
                EXPECT_FALSE(fs::exists(own));
        }
        EXPECT_EQ(run.err, expectedErr + b.summary);
    }
}
