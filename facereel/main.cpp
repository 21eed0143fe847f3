// facereel [--root DIR] [--gesture-file FILE] [sentence]
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlfcn.h>

#include <opencv2/core/utils/logger.hpp>

#include "driver.h"

int main(int argc, char** argv)
{
    FacereelOptions options;
    std::string error;
    switch (parseCommandLine(argc, argv, options, error)) {
    case CommandLineAction::Help:
        printUsage(stdout);
        return 0;
    case CommandLineAction::Error:
        std::fprintf(stderr, "facereel: %s\n", error.c_str());
        printUsage(stderr);
        return 2;
    case CommandLineAction::Run:
        break;
    }

    // Standard output carries only the program's own lines and standard
    // error one line per stop: silence the library's and the decoder's own
    // diagnostics (a level the user set in the environment is kept).
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
    // The BLAS behind OpenCV's solves (OpenBLAS on Debian) would otherwise
    // wake worker threads for each small solve of the motion fit and leave
    // them spinning between passes.
    using SetThreads = void (*)(int);
    if (auto setThreads =
            reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "openblas_set_num_threads")))
        setThreads(1);

    Console console;
    return runFacereel(options, console);
}
