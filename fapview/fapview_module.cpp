/*
 * Silences the libraries, runs the program, and turns OpenCV and standard exceptions into one
 * message on standard error and exit status 1.
 */
#include "fapview_module.h"

#include <cstdio>
#include <exception>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

#include "fapview_run.h"
#include "media_log.h"

extern "C" int fapviewRunModule(const FapviewOptions* options)
{
    // The program's own lines only: silence the library's diagnostics.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    quietenMediaLibraries();
    try {
        return runFapview(*options, stderr);
    } catch (const cv::Exception& e) {
        // cv::Exception derives from std::exception, so this handler has to come first.
        std::fprintf(stderr, "fapview: OpenCV error: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fapview: error: %s\n", e.what());
    }
    return 1;
}
