// Frames per second over one sentence video: decoding alone, and decoding
// with the per-frame head tracking the program runs (grey conversion, skin
// test, region step, motion estimate). Run in a sentence working directory
// (cascade and video present): tracking_video_bench VIDEO [repeats]
#include "face_detection.h"
#include "head_tracker.h"
#include "formats/sentence_layout.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double decodeOnly(const char* path, int& frames)
{
    const Clock::time_point start = Clock::now();
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    cv::Mat frame;
    frames = 0;
    while (capture.read(frame))
        ++frames;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Returns the time of the whole run; setup receives the first frame's part
// (capture open, skin model, face detection), which happens once per run.
double decodeAndTrack(const char* path, int& frames, double& setup)
{
    const Clock::time_point start = Clock::now();
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    cv::Mat current, work, prevGray, currGray;
    frames = 0;
    if (!capture.read(current))
        return 0;
    frames = 1;
    work = current.clone();
    cv::CascadeClassifier cascade(cascadePath(SentenceLayout {}));
    const std::vector<cv::Rect> faces = detectFaces(cascade, work, 20);
    if (faces.empty()) {
        std::fprintf(stderr, "no face in the first frame\n");
        std::exit(1);
    }
    std::FILE* quiet = std::fopen("/dev/null", "w");
    Console console(quiet, quiet);
    HeadTracker tracker;
    tracker.start(work, detectFaces(cascade, work, 50), faces[0], console);
    cv::cvtColor(work, prevGray, cv::COLOR_BGR2GRAY);
    setup = std::chrono::duration<double>(Clock::now() - start).count();
    while (capture.read(current)) {
        ++frames;
        cv::cvtColor(current, currGray, cv::COLOR_BGR2GRAY);
        tracker.step(work, prevGray, currGray, console);
        cv::swap(work, current);
        cv::swap(prevGray, currGray);
    }
    std::fclose(quiet);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tracking_video_bench VIDEO [repeats]\n");
        return 2;
    }
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    // The tracking's console lines go away while timing.
    std::fflush(stdout);
    const int console = ::dup(1), devnull = ::open("/dev/null", O_WRONLY);
    double bestDecode = 1e30, bestTrack = 1e30, bestSetup = 1e30;
    int frames = 0;
    for (int r = 0; r < repeats; ++r) {
        bestDecode = std::min(bestDecode, decodeOnly(argv[1], frames));
        ::dup2(devnull, 1);
        double setup = 0;
        const double run = decodeAndTrack(argv[1], frames, setup);
        if (run < bestTrack) {
            bestTrack = run;
            bestSetup = setup;
        }
        std::fflush(stdout);
        ::dup2(console, 1);
    }
    std::printf("%d frames: decode only %.1f fps (%.3f ms/frame); decode + tracking %.1f fps "
                "(%.3f ms/frame), of which the first-frame setup %.1f ms and the tracking "
                "%.3f ms per further frame\n",
                frames, frames / bestDecode, 1e3 * bestDecode / frames, frames / bestTrack,
                1e3 * bestTrack / frames, 1e3 * bestSetup,
                1e3 * (bestTrack - bestSetup - bestDecode * (frames - 1) / frames) / (frames - 1));
    return 0;
}
