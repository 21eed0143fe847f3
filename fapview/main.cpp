// fapview [--root DIR] [--gesture-file FILE] [--out VIDEO] [--points DIR] sentence
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <opencv2/core.hpp>

#include <opencv2/core/utils/logger.hpp>

#include "fapview_run.h"
#include "media_log.h"

int main(int argc, char** argv)
{
    FapviewOptions options;
    std::string error;
    switch (parseFapviewOptions(argc, argv, options, error)) {
    case FapviewAction::Help:
        printFapviewUsage(stdout);
        return 0;
    case FapviewAction::Error:
        std::fprintf(stderr, "fapview: %s\n", error.c_str());
        std::fprintf(stderr, "(fapview --help lists the options)\n");
        return 2;
    case FapviewAction::Run:
        break;
    }
    // The program's own lines only: silence the library's diagnostics.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
    quietenMediaLibraries();
    try {
        return runFapview(options, stderr);
    } catch (const cv::Exception& e) {
        std::fprintf(stderr, "fapview: OpenCV error: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fapview: error: %s\n", e.what());
    }
    return 1;
}
