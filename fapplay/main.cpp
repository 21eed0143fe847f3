// fapplay: a FAP stream replayed on a face photo, with sound.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

#include "fapplay_run.h"
#include "media_log.h"

int main(int argc, char** argv)
{
    FapplayOptions options;
    std::string error;
    switch (parseFapplayOptions(argc, argv, options, error)) {
    case FapplayAction::Help:
        printFapplayUsage(stdout);
        return 0;
    case FapplayAction::Error:
        std::fprintf(stderr, "fapplay: %s\n", error.c_str());
        std::fprintf(stderr, "(fapplay --help lists the options)\n");
        return 2;
    case FapplayAction::Run:
        break;
    }
    // The program's own lines only: silence the libraries' diagnostics.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
    quietenMediaLibraries();
    try {
        return runFapplay(options, stderr);
    } catch (const cv::Exception& e) {
        std::fprintf(stderr, "fapplay: OpenCV error: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fapplay: error: %s\n", e.what());
    }
    return 1;
}
