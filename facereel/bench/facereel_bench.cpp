// facereel's speed on one sentence against the decoder alone, in one run:
//
//   facereel-bench [--frames 300] [--size 720x528] [--motion full] [--codec mjpg|ffv1]
//                  [--tree DIR --sentence N] [--repeats 3] [--markdown FILE]
//
// Without --tree the sentence is generated with make-sentence (next to this
// program) into a scratch directory; with --tree it is an existing sentence
// tree (a real clip run through facemarks, for instance).
//
// It measures, each in a fresh child process so that no call is warmed by an
// earlier one (the best of --repeats runs is kept):
//   - decoding alone, per frame;
//   - the setup up to frame 0 of the FAP file and the frame loop per frame,
//     part by part, timed inside the program's own run (RunTimes);
//   - the two first-frame face searches as separate detector calls (minimum
//     20 and 50 px, one after the other), the reference of the setup time,
//     and the same two side by side on two threads;
//   - the facereel program itself on the whole sentence, and its start alone
//     (--help: loading the libraries), for the time seen from outside.
// --markdown appends the figures as one table row to FILE.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/videoio.hpp>

#include "cli/console.h"
#include "driver.h"
#include "formats/sentence_layout.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

int run(const std::string& command)
{
    int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

struct Sentence {
    SentenceLayout layout;
    int number = 160;
};

// Decoding alone: [0] total seconds, [1] frames.
bool decodeOnly(const Sentence& s, double* out)
{
    const Clock::time_point start = Clock::now();
    cv::VideoCapture capture(videoOpenName(videoPath(s.layout, s.number)), cv::CAP_FFMPEG);
    cv::Mat frame;
    int frames = 0;
    while (capture.read(frame))
        ++frames;
    out[0] = since(start);
    out[1] = frames;
    return frames > 0;
}

// The first frame, decoded outside any timing.
bool firstFrame(const Sentence& s, cv::Mat& frame)
{
    cv::VideoCapture capture(videoOpenName(videoPath(s.layout, s.number)), cv::CAP_FFMPEG);
    return capture.read(frame) && !frame.empty();
}

std::vector<cv::Rect> search(cv::CascadeClassifier& cascade, const cv::Mat& frame, int minSide)
{
    std::vector<cv::Rect> faces;
    cascade.detectMultiScale(frame, faces, 1.1, 2, cv::CASCADE_DO_CANNY_PRUNING,
                             cv::Size(minSide, minSide));
    return faces;
}

// The two searches as separate calls, cold: [0] both, [1] min 20, [2] min 50.
bool twoSearches(const Sentence& s, double* out)
{
    cv::Mat frame;
    cv::CascadeClassifier cascade(cascadePath(s.layout));
    if (!firstFrame(s, frame) || cascade.empty())
        return false;
    Clock::time_point t = Clock::now();
    search(cascade, frame, 20);
    out[1] = since(t);
    t = Clock::now();
    search(cascade, frame, 50);
    out[2] = since(t);
    out[0] = out[1] + out[2];
    return true;
}

// The two searches side by side on two threads (two cascades), cold.
bool searchesSideBySide(const Sentence& s, double* out)
{
    cv::Mat frame;
    cv::CascadeClassifier head(cascadePath(s.layout)), skin(cascadePath(s.layout));
    if (!firstFrame(s, frame) || head.empty())
        return false;
    const Clock::time_point t = Clock::now();
    auto other = std::async(std::launch::async, [&] { return search(skin, frame, 50); });
    search(head, frame, 20);
    other.get();
    out[0] = since(t);
    return true;
}

constexpr int kSetupParts = RunTimes::kSetupParts;
constexpr int kLoopParts = RunTimes::kLoopParts;
constexpr int kStageValues = kSetupParts + kLoopParts;

// The program's own run over the sentence with its parts timed; the gesture
// file goes to a scratch directory and the console to /dev/null.
bool stages(const Sentence& s, const fs::path& scratch, double (&out)[kStageValues])
{
    FILE* quiet = std::fopen("/dev/null", "w");
    if (!quiet)
        return false;
    Console console(quiet, quiet);
    FacereelOptions options;
    options.layout = s.layout;
    options.gestureFile = (scratch / "gestures").string();
    options.sentenceNumber = s.number;
    RunTimes times;
    const int status = runFacereel(options, console, &times);
    std::fclose(quiet);
    std::copy(times.setup, times.setup + kSetupParts, out);
    std::copy(times.loop, times.loop + kLoopParts, out + kSetupParts);
    return status == 0 && times.loop[RunTimes::kFrames] > 0;
}

enum class Measure { Decode, Stages, TwoSearches, SideBySide };
constexpr int kMaxValues = kStageValues;
const char* const kMeasureNames[] = {"decode", "stages", "two-searches", "side-by-side"};

// One measurement in this process (a fresh one, see inChild).
bool measureHere(Measure kind, const Sentence& s, const fs::path& scratch,
                 double (&out)[kMaxValues])
{
    // The conditions the program runs under: quiet libraries and no BLAS
    // worker threads, for the program's parts and the references alike.
    quietenLibraries();
    switch (kind) {
    case Measure::Decode:
        return decodeOnly(s, out);
    case Measure::Stages:
        return stages(s, scratch, out);
    case Measure::TwoSearches:
        return twoSearches(s, out);
    case Measure::SideBySide:
        return searchesSideBySide(s, out);
    }
    return false;
}

// Runs one measurement in a freshly started copy of this program (not a
// fork: nothing of this process's memory or threads carries over) and
// returns the numbers it writes back through a pipe.
bool inChild(Measure kind, const Sentence& s, const fs::path& scratch, double (&out)[kMaxValues])
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string self = fs::canonical("/proc/self/exe").string();
        const std::string fd = std::to_string(fds[1]);
        const std::string number = std::to_string(s.number);
        const std::string dir = scratch.string();
        ::execl(self.c_str(), self.c_str(), "--measure", kMeasureNames[int(kind)], "--tree",
                s.layout.root.c_str(), "--sentence", number.c_str(), "--scratch", dir.c_str(),
                "--fd", fd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    int ok = 0;
    const bool good = ::read(fds[0], &ok, sizeof ok) == sizeof ok && ok &&
                      ::read(fds[0], out, sizeof out) == static_cast<ssize_t>(sizeof out);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return good;
}

// The child's side: measures and writes the result to the pipe.
int measureChild(const std::string& kindName, const Sentence& s, const fs::path& scratch, int fd)
{
    int ok = 0;
    double values[kMaxValues] = {};
    for (int k = 0; k < int(std::size(kMeasureNames)); ++k)
        if (kindName == kMeasureNames[k])
            ok = measureHere(Measure(k), s, scratch, values) ? 1 : 0;
    const bool written = ::write(fd, &ok, sizeof ok) == sizeof ok &&
                         ::write(fd, values, sizeof values) == static_cast<ssize_t>(sizeof values);
    return written ? 0 : 1;
}

// Best (smallest first value) of `repeats` child runs.
template<int N>
bool best(int repeats, Measure kind, const Sentence& s, const fs::path& scratch, double (&out)[N])
{
    bool any = false;
    for (int r = 0; r < repeats; ++r) {
        double v[kMaxValues];
        if (!inChild(kind, s, scratch, v))
            continue;
        if (!any || v[0] < out[0])
            std::copy(v, v + N, out);
        any = true;
    }
    return any;
}

// Wall time of one facereel process.
double timeProgram(const fs::path& bin, const std::string& args)
{
    const Clock::time_point t = Clock::now();
    if (run((bin / "facereel").string() + " " + args + " > /dev/null 2>&1") != 0)
        return -1;
    return since(t);
}

const char* option(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name)
            return argv[i + 1];
    return fallback;
}

void usage()
{
    std::puts("usage: facereel-bench [--frames 300] [--size 720x528] [--motion full] "
              "[--codec mjpg|ffv1]\n"
              "                      [--tree DIR --sentence N] [--repeats 3] [--markdown FILE]\n"
              "Times facereel's setup and frame loop, stage by stage, against decoding alone\n"
              "and the two first-frame face searches, on a generated sentence (default) or\n"
              "an existing sentence tree.");
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            usage();
            return 0;
        }
    const std::string measure = option(argc, argv, "--measure", "");
    if (!measure.empty()) {
        Sentence s;
        s.layout.root = option(argc, argv, "--tree", ".");
        s.number = std::atoi(option(argc, argv, "--sentence", "160"));
        return measureChild(measure, s, option(argc, argv, "--scratch", "."),
                            std::atoi(option(argc, argv, "--fd", "-1")));
    }
    const std::string frames = option(argc, argv, "--frames", "300");
    const std::string size = option(argc, argv, "--size", "720x528");
    const std::string motion = option(argc, argv, "--motion", "full");
    const std::string codec = option(argc, argv, "--codec", "mjpg");
    const std::string tree = option(argc, argv, "--tree", "");
    const std::string markdown = option(argc, argv, "--markdown", "");
    const int repeats = std::max(1, std::atoi(option(argc, argv, "--repeats", "3")));

    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    const fs::path scratch =
        fs::temp_directory_path() / ("facereel-bench-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    Sentence s;
    std::string what;
    if (tree.empty()) {
        s.layout.root = (scratch / "tree").string();
        if (run((bin / "make-sentence").string() + " --dir '" + s.layout.root +
                "' --sentence 160 --frames " + frames + " --size " + size + " --motion " + motion +
                " --codec " + codec + " > /dev/null") != 0) {
            std::fprintf(stderr, "facereel-bench: generating the sentence failed\n");
            return 1;
        }
        what = "generated " + size + " " + motion + " " + codec;
    } else {
        s.layout.root = tree;
        s.number = std::atoi(option(argc, argv, "--sentence", "160"));
        what = "tree " + tree + " sentence " + std::to_string(s.number);
    }

    double decode[2] = {}, two[3] = {}, sideBySide[1] = {};
    if (!best(repeats, Measure::Decode, s, scratch, decode)) {
        std::fprintf(stderr, "facereel-bench: cannot decode the video of %s\n", what.c_str());
        return 1;
    }
    // The best setup and the best loop, each from its own best run.
    double st[kStageValues] = {}, loop[kLoopParts] = {};
    bool staged = false;
    for (int r = 0; r < repeats; ++r) {
        double v[kMaxValues];
        if (!inChild(Measure::Stages, s, scratch, v))
            continue;
        if (!staged || v[RunTimes::kSetupTotal] < st[RunTimes::kSetupTotal])
            std::copy(v, v + kSetupParts, st);
        if (!staged || v[kSetupParts + RunTimes::kLoopTotal] / v[kSetupParts + RunTimes::kFrames] <
                           loop[RunTimes::kLoopTotal] / loop[RunTimes::kFrames])
            std::copy(v + kSetupParts, v + kStageValues, loop);
        staged = true;
    }
    if (!staged || !best(repeats, Measure::TwoSearches, s, scratch, two) ||
        !best(repeats, Measure::SideBySide, s, scratch, sideBySide)) {
        std::fprintf(stderr, "facereel-bench: the stages of %s did not run through\n",
                     what.c_str());
        return 1;
    }

    double whole = 1e30, start = 1e30;
    const std::string rootArg = " --root '" + s.layout.root + "' --gesture-file '" +
                                (scratch / "g.dat").string() + "' " + std::to_string(s.number);
    for (int r = 0; r < repeats; ++r) {
        whole = std::min(whole, timeProgram(bin, rootArg));
        start = std::min(start, timeProgram(bin, "--help"));
    }

    const double n = loop[RunTimes::kFrames];
    const double decodeMs = 1000 * decode[0] / decode[1];
    const double loopMs = 1000 * loop[RunTimes::kLoopTotal] / n;
    const double setupS = st[RunTimes::kSetupTotal];
    std::printf("sentence: %s, %.0f frames\n", what.c_str(), decode[1]);
    std::printf("decode only:              %7.3f ms/frame\n", decodeMs);
    std::printf("frame loop:               %7.3f ms/frame  (decode-only rate / loop rate = "
                "%.2f, goal >= 0.50)\n",
                loopMs, decodeMs / loopMs);
    const char* loopNames[] = {"",
                               "",
                               "wait for frame",
                               "tracking",
                               "landmark file",
                               "measure FAPs",
                               "smooth",
                               "write FAP line"};
    for (int p = RunTimes::kDecodeWait; p < kLoopParts; ++p)
        std::printf("  %-22s %7.3f ms/frame\n", loopNames[p], 1000 * loop[p] / n);
    std::printf("two face searches:        %7.1f ms  (min 20: %.1f, min 50: %.1f; side by side on "
                "two threads %.1f)\n",
                1000 * two[0], 1000 * two[1], 1000 * two[2], 1000 * sideBySide[0]);
    std::printf("time to frame 0 (setup):  %7.1f ms  (%.2f of the two searches, goal <= 1.20)\n",
                1000 * setupS, setupS / two[0]);
    const char* setupNames[] = {"",
                                "calibration",
                                "open video, load cascade",
                                "first frame",
                                "face scan (both searches)",
                                "skin model, ellipses",
                                "landmarks, frame 0"};
    for (int p = RunTimes::kCalibration; p < kSetupParts; ++p)
        std::printf("  %-22s %7.1f ms\n", setupNames[p], 1000 * st[p]);
    std::printf("facereel process:         %7.3f s whole sentence, %.3f s of it starting the "
                "program (libraries)\n",
                whole, start);

    if (!markdown.empty()) {
        // Rows of the project's benchmark table: | benchmark | measurement | result |.
        FILE* md = std::fopen(markdown.c_str(), "a");
        if (!md) {
            std::fprintf(stderr, "facereel-bench: cannot append to %s\n", markdown.c_str());
            return 1;
        }
        const std::string name = "facereel-bench (" + what + ", " +
                                 std::to_string(static_cast<int>(decode[1])) + " frames)";
        std::fprintf(md,
                     "| %s | frame loop vs decoding alone | %.3f vs %.3f ms/frame: decode-only "
                     "rate / loop rate %.2f (goal >= 0.50) |\n",
                     name.c_str(), loopMs, decodeMs, decodeMs / loopMs);
        std::fprintf(md, "| %s | loop parts, ms/frame |", name.c_str());
        for (int p = RunTimes::kDecodeWait; p < kLoopParts; ++p)
            std::fprintf(md, "%s %s %.3f", p == RunTimes::kDecodeWait ? "" : ",", loopNames[p],
                         1000 * loop[p] / n);
        std::fprintf(md, " |\n");
        std::fprintf(md,
                     "| %s | time to frame 0 vs the two face searches | %.1f vs %.1f ms: %.2f "
                     "(goal <= 1.20); searches side by side on two threads %.1f ms |\n",
                     name.c_str(), 1000 * setupS, 1000 * two[0], setupS / two[0],
                     1000 * sideBySide[0]);
        std::fprintf(md, "| %s | setup parts, ms |", name.c_str());
        for (int p = RunTimes::kCalibration; p < kSetupParts; ++p)
            std::fprintf(md, "%s %s %.1f", p == RunTimes::kCalibration ? "" : ",", setupNames[p],
                         1000 * st[p]);
        std::fprintf(md, " |\n");
        std::fprintf(md,
                     "| %s | facereel process, whole sentence (of it: program start) | %.3f s "
                     "(%.3f s) |\n",
                     name.c_str(), whole, start);
        std::fclose(md);
    }
    fs::remove_all(scratch);
    return 0;
}
