// fapplay: a FAP stream replayed on a face photo, with sound.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fapplay_module.h"
#include "formats/fap_stream.h"
#include "formats/sentence_layout.h"
#include "loader/program_module.h"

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
    // The FAP file is the first input a run reads: a missing one is named
    // before the video libraries are loaded, with the run's own message. Any
    // other fault of it is the run's to report.
    FapStream fap;
    const FileResult read = readFapFile(
        options.fapFile.empty() ? fapPath(options.layout, options.sentence) : options.fapFile, fap);
    if (read.status == FileStatus::CannotOpen) {
        std::fprintf(stderr, "fapplay: %s\n", read.message.c_str());
        return 1;
    }

    // FFmpeg reads its level when the first video opens; one set in the
    // environment is kept.
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
    const auto run = reinterpret_cast<FapplayRunModule>(
        loadProgramModule(kFapplayModule, kFapplayModuleEntry, error));
    if (!run) {
        std::fprintf(stderr, "fapplay: %s\n", error.c_str());
        return 1;
    }
    return run(&options);
}
