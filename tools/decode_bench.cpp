// decode-bench VIDEO...: decodes every frame of each video, one after the
// other, through OpenCV's FFmpeg capture as facereel reads its videos, and
// prints the frame count, the wall-clock seconds and the frames per second.
// The yardstick of the corpus benchmark (scripts/corpus-bench).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/videoio.hpp>

int main(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::fputs("usage: decode-bench VIDEO...\n"
                   "Decodes every frame of each video in turn (OpenCV, FFmpeg back end) and\n"
                   "prints: frames N seconds S frames/s R\n",
                   argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
    long frames = 0;
    cv::Mat frame;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i < argc; ++i) {
        cv::VideoCapture capture(argv[i], cv::CAP_FFMPEG);
        if (!capture.isOpened()) {
            std::fprintf(stderr, "decode-bench: cannot open the video %s\n", argv[i]);
            return 1;
        }
        while (capture.read(frame) && !frame.empty())
            ++frames;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("frames %ld seconds %.3f frames/s %.1f\n", frames, seconds, frames / seconds);
    return 0;
}
