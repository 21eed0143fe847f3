/*
 * Silences OpenCV's log and settles BLAS and OpenCV threading before the batch starts; of the
 * follow settings only detectEveryFrame comes from the options, the rest keep their defaults.
 */
#include "facemarks_module.h"

#include <cstdio>

#include <opencv2/core/utils/logger.hpp>

#include "facemarks_batch.h"
#include "loader/blas_threads.h"
#include "loader/opencv_threads.h"

extern "C" int facemarksRunModule(const FacemarksOptions* options)
{
    // Standard error carries the program's own lines only.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    keepBlasOnOneThread();
    applyOpenCvThreadCount();
    FollowSettings settings;
    settings.detectEveryFrame = options->detectEveryFrame;
    return runFacemarksBatch(*options, settings, stderr);
}
