// facemarks [--root DIR] [--sentence N] [--calibration-frame K] [--report FILE] VIDEO
#include <cstdio>
#include <cstdlib>
#include <string>

#include <opencv2/core/utils/logger.hpp>

#include "facemarks_run.h"

int main(int argc, char** argv)
{
    FacemarksOptions options;
    if (const char* model = std::getenv("FACEMARKS_MODEL"))
        options.model = model;
    std::string error;
    switch (parseFacemarksOptions(argc, argv, options, error)) {
    case FacemarksAction::Help:
        printFacemarksUsage(stdout);
        return 0;
    case FacemarksAction::Error:
        std::fprintf(stderr, "facemarks: %s\n", error.c_str());
        printFacemarksUsage(stderr);
        return 2;
    case FacemarksAction::Run:
        break;
    }
    // Standard error carries the program's own lines only.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);

    FacemarksCounts counts;
    FollowSettings settings;
    settings.detectEveryFrame = options.detectEveryFrame;
    return runFacemarks(options, settings, stderr, counts);
}
