/*
 * Runs fapplay behind a C entry point and turns an exception into a message and exit status 1.
 */
#include "fapplay_module.h"

#include <cstdio>
#include <exception>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

#include "fapplay_run.h"
#include "media_log.h"

extern "C" int fapplayRunModule(const FapplayOptions* options)
{
    // The program's own lines only: silence the libraries' diagnostics.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    quietenMediaLibraries();
    // cv::Exception derives from std::exception, so its handler must come first for the message to
    // name OpenCV.
    try {
        return runFapplay(*options, stderr);
    } catch (const cv::Exception& e) {
        std::fprintf(stderr, "fapplay: OpenCV error: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fapplay: error: %s\n", e.what());
    }
    return 1;
}
