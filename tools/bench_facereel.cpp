// Frames per second of facereel on a generated sentence against a loop that
// only decodes the same video, the pipeline's physical limit.
//
//   facereel-bench [--frames 300] [--size 720x528] [--motion full] [--codec mjpg|ffv1]
//                  [--keep DIR]
//
// Generates the sentence with make-sentence into a scratch directory (or
// DIR), times the decode-only loop and one facereel run (its console output
// discarded), and prints both rates and their ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "fap/fap_smoother.h"
#include "sentence_layout.h"

namespace fs = std::filesystem;

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int run(const std::string& command)
{
    int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string frames = "300", size = "720x528", motion = "full", codec = "mjpg", keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--frames")
            frames = argv[i + 1];
        else if (a == "--size")
            size = argv[i + 1];
        else if (a == "--motion")
            motion = argv[i + 1];
        else if (a == "--codec")
            codec = argv[i + 1];
        else if (a == "--keep")
            keep = argv[i + 1];
    }
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    const fs::path dir =
        keep.empty() ? fs::temp_directory_path() / ("facereel-bench-" + std::to_string(::getpid()))
                     : fs::path(keep);
    fs::create_directories(dir);

    if (run((bin / "make-sentence").string() + " --dir '" + dir.string() + "' --sentence 160" +
            " --frames " + frames + " --size " + size + " --motion " + motion + " --codec " +
            codec) != 0) {
        std::fprintf(stderr, "facereel-bench: generating the sentence failed\n");
        return 1;
    }

    // Decode only: every frame read into one reused image, nothing else.
    const std::string video = videoPath(SentenceLayout {dir.string()}, 160);
    cv::VideoCapture capture(video, cv::CAP_FFMPEG);
    if (!capture.isOpened()) {
        std::fprintf(stderr, "facereel-bench: cannot open %s\n", video.c_str());
        return 1;
    }
    cv::Mat frame;
    int decoded = 0;
    auto start = std::chrono::steady_clock::now();
    while (capture.read(frame))
        ++decoded;
    const double decodeTime = seconds(start);
    capture.release();

    // The whole run, then a one-frame run of the same sentence (program
    // start, library loading, setup) to separate the per-frame rate.
    auto timeRun = [&](const char* sentence, double& elapsed) {
        auto t0 = std::chrono::steady_clock::now();
        int status = run("cd '" + dir.string() + "' && " + (bin / "facereel").string() + " " +
                         sentence + " > /dev/null");
        elapsed = seconds(t0);
        return status;
    };
    double runTime = 0, setupTime = 0;
    int status = timeRun("160", runTime);
    if (status == 0 && run((bin / "make-sentence").string() + " --dir '" + dir.string() +
                           "' --sentence 161 --frames 1 --size " + size + " --motion " + motion +
                           " --codec " + codec) == 0)
        status = timeRun("161", setupTime);
    if (status != 0) {
        std::fprintf(stderr, "facereel-bench: facereel ended with status %d\n", status);
        return 1;
    }

    const double decodeFps = decoded / decodeTime;
    const double runFps = decoded / runTime;
    const double loopFps = (decoded - 1) / (runTime - setupTime);
    std::printf("sentence: %d frames %s, motion %s, %s\n", decoded, size.c_str(), motion.c_str(),
                codec.c_str());
    std::printf("decode only:          %7.1f frames/s (%.3f s)\n", decodeFps, decodeTime);
    std::printf("facereel, whole run:  %7.1f frames/s (%.3f s)\n", runFps, runTime);
    std::printf("facereel, frame loop: %7.1f frames/s (start and setup %.3f s excluded)\n", loopFps,
                setupTime);
    std::printf("ratio: %.2f (whole run), %.2f (frame loop) of decode-only; target >= 0.50\n",
                runFps / decodeFps, loopFps / decodeFps);

    // The smoothing filter alone: one pass per frame over 68 FAPs, with the
    // single-threaded BLAS that facereel sets up.
    using SetThreads = void (*)(int);
    if (auto setThreads =
            reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "openblas_set_num_threads")))
        setThreads(1);
    FapChannel rows[kFapCount];
    buildFapTable(rows, FapuSet {0.001, 0.001, 0.001, 0.001, 0.001, 0.0001});
    FapSmoother smoother;
    HeadRotation rotation;
    const int passes = 300;
    start = std::chrono::steady_clock::now();
    for (int n = 0; n < passes; ++n) {
        rows[4].value = n % 7;
        smoother.update(rows, rotation);
    }
    const double filterTime = seconds(start) / passes;
    std::printf("smoothing filter alone: %.3f ms per frame (%.0f frames/s)\n", 1000 * filterTime,
                1 / filterTime);

    if (keep.empty())
        fs::remove_all(dir);
    return 0;
}
