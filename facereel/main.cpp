// facereel [--root DIR] [--gesture-file FILE] [sentence]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_line.h"
#include "facereel_module.h"
#include "loader/program_module.h"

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

    // FFmpeg reads its level when the first video opens; one set in the
    // environment is kept.
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
    const auto run = reinterpret_cast<FacereelRunModule>(
        loadProgramModule(kFacereelModule, kFacereelModuleEntry, error));
    if (!run) {
        std::fprintf(stderr, "facereel: %s\n", error.c_str());
        return 1;
    }
    return run(&options);
}
