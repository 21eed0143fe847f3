// fapview [--root DIR] [--gesture-file FILE] [--out VIDEO] [--points DIR] sentence
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fapview_module.h"
#include "formats/fap_stream.h"
#include "loader/program_module.h"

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
    // The FAP file is the first input a run reads: a missing one is named
    // before the video libraries are loaded, with the run's own message. Any
    // other fault of it is the run's to report.
    FapStream fap;
    const FileResult read = readFapFile(fapPath(options.layout, options.sentence), fap);
    if (read.status == FileStatus::CannotOpen) {
        std::fprintf(stderr, "fapview: %s\n", read.message.c_str());
        return 1;
    }

    // FFmpeg reads its level when the first video opens; one set in the
    // environment is kept.
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
    const auto run = reinterpret_cast<FapviewRunModule>(
        loadProgramModule(kFapviewModule, kFapviewModuleEntry, error));
    if (!run) {
        std::fprintf(stderr, "fapview: %s\n", error.c_str());
        return 1;
    }
    return run(&options);
}
