// Speed of facemarks on one clip against two references: decoding the clip
// and nothing else, and finding the face with the detector in every frame
// (the predictor on its box, as facemarks does on the boxes it follows).
// A bench program, not a test: the figures depend on the machine and its load.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "face_model.h"
#include "facemarks_run.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock and processor time of one measurement: on a shared machine the
// processor time is the steadier figure.
struct Timing {
    // Frames are a double so that the rates below divide without integer truncation.
    double frames = 0, wall = 0, cpu = 0;
    double wallFps() const { return frames / wall; }
    double cpuFps() const { return frames / cpu; }
};

// Processor time of the whole process, all threads together, so with several threads at work it
// can grow faster than the wall clock.
double processorSeconds()
{
    timespec t;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Starts on construction, as the member initialisers read both clocks; stop() only takes
// differences and leaves the start in place.
struct Stopwatch {
    Clock::time_point wall = Clock::now();
    double cpu = processorSeconds();
    Timing stop(int frames) const
    {
        return {static_cast<double>(frames),
                std::chrono::duration<double>(Clock::now() - wall).count(),
                processorSeconds() - cpu};
    }
};

// Decoding alone, the fastest (by processor time) of `passes` passes.
Timing decodeOnly(const std::string& clip, int passes)
{
    Timing best;
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass opens the clip anew to read from its first frame, and the watch starts after
        // the opening, which is therefore not timed.
        cv::VideoCapture capture(clip);
        cv::Mat frame;
        int frames = 0;
        const Stopwatch watch;
        while (capture.read(frame))
            ++frames;
        const Timing t = watch.stop(frames);
        // The first pass is taken unconditionally: best.cpu starts at 0, which no measured time
        // could undercut.
        if (pass == 0 || t.cpu < best.cpu)
            best = t;
    }
    return best;
}

// The detector on the whole frame plus the predictor, over the first
// `limit` frames.
Timing detectEveryFrame(const std::string& clip, FaceModel& model, int limit)
{
    // As in decodeOnly, opening the clip stays outside the timing; decoding and the grey
    // conversion count.
    cv::VideoCapture capture(clip);
    cv::Mat frame, gray;
    std::vector<FaceDetection> faces;
    FacePoints points;
    int frames = 0;
    const Stopwatch watch;
    // The limit is tested before the read, so no frame beyond it is decoded within the measured
    // time.
    while (frames < limit && capture.read(frame)) {
        cv::cvtColor(frame, gray, cv::COLOR_BGR2GRAY);
        model.detect(gray, cv::Rect(0, 0, gray.cols, gray.rows), 1.0, faces);
        // A frame without a face skips the predictor but still counts as a frame, since the
        // detector has run on it.
        if (!faces.empty())
            model.predict(gray, faces.front().box, points);
        ++frames;
    }
    return watch.stop(frames);
}

} // namespace

int main(int argc, char** argv)
{
    // A missing clip prints the usage to standard error and exits with 2; --help prints the same
    // text to standard output and exits with 0.
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::fputs("usage: facemarks-bench CLIP [DETECT_FRAMES]\n"
                   "Frames per second of decoding CLIP, of facemarks on it (model loading\n"
                   "excluded, every output written) and of detecting the face in every frame\n"
                   "(the first DETECT_FRAMES frames, default 60). A clip to try:\n"
                   "  build/bin/move-photo --photo tests/fixtures/astronaut_face.png \\\n"
                   "    --size 720x528 --zoom 1.6 --frames 300 --out clip.avi --motion clip.tsv\n",
                   argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    const std::string clip = argv[1];
    const int detectFrames = argc > 2 ? std::atoi(argv[2]) : 60;

    // Decoding runs first because it also shows whether the clip can be read: zero frames end the
    // run before any ratio is formed.
    const Timing decode = decodeOnly(clip, 3);
    if (decode.frames == 0) {
        std::fprintf(stderr, "facemarks-bench: cannot read video %s\n", clip.c_str());
        return 1;
    }
    cv::VideoCapture probe(clip);
    const int width = static_cast<int>(probe.get(cv::CAP_PROP_FRAME_WIDTH));
    const int height = static_cast<int>(probe.get(cv::CAP_PROP_FRAME_HEIGHT));

    // The process id in the name keeps the output folders of benches running at the same time
    // apart.
    const std::filesystem::path tree =
        std::filesystem::temp_directory_path() / ("facemarks-bench-" + std::to_string(::getpid()));
    FacemarksOptions options;
    options.layout.root = tree.string();
    options.video = std::filesystem::absolute(clip).string();
    options.report = (tree / "report.tsv").string();
    FacemarksCounts counts;
    // The run's log is discarded; if /dev/null cannot be opened, it goes to standard error, which
    // must then not be closed below.
    FILE* quiet = std::fopen("/dev/null", "w");
    const int status = runFacemarks(options, FollowSettings {}, quiet ? quiet : stderr, counts);
    if (quiet)
        std::fclose(quiet);
    // Removed before the status is looked at, so a failed run's output is cleared away too.
    std::filesystem::remove_all(tree);
    if (status != 0) {
        std::fprintf(stderr, "facemarks-bench: facemarks failed on %s\n", clip.c_str());
        return 1;
    }
    // The run's own counters are used instead of a Stopwatch around runFacemarks, which would also
    // time the work outside them.
    const Timing marks {static_cast<double>(counts.frames), counts.seconds, counts.cpuSeconds};

    FaceModel model;
    std::string error;
    // Loaded from the same path the facemarks run was given, so both measurements use one model
    // file, and before the watch in detectEveryFrame starts.
    if (!model.load(options.model, error)) {
        std::fprintf(stderr, "facemarks-bench: %s\n", error.c_str());
        return 1;
    }
    const Timing everyFrame = detectEveryFrame(clip, model, detectFrames);

    std::printf("clip: %s, %dx%d, %.0f frames; frames per second by processor time "
                "(wall clock in brackets)\n",
                clip.c_str(), width, height, decode.frames);
    std::printf("decode only:          %7.1f fps (%7.1f)\n", decode.cpuFps(), decode.wallFps());
    // Facemarks' rate as a share of decoding alone: 100 fps against 400 fps prints 0.25, which
    // meets the goal of 0.2.
    std::printf(
        "facemarks:            %7.1f fps (%7.1f)  %.2f of decode only (%.2f); goal >= 0.2\n",
        marks.cpuFps(), marks.wallFps(), marks.cpuFps() / decode.cpuFps(),
        marks.wallFps() / decode.wallFps());
    std::printf("  detector runs on frames with a face to follow: %d, re-detections: %d\n",
                counts.checks, counts.redetected);
    // Here facemarks' rate is the numerator: 100 fps against 8 fps for the detector in every frame
    // prints 12.5x.
    std::printf(
        "detector every frame: %7.1f fps (%7.1f)  facemarks %.1fx faster (%.1fx); goal >= 10x\n",
        everyFrame.cpuFps(), everyFrame.wallFps(), marks.cpuFps() / everyFrame.cpuFps(),
        marks.wallFps() / everyFrame.wallFps());
    return 0;
}
