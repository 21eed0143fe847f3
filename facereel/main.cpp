// facereel [--root DIR] [--gesture-file FILE] [sentence]
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "command_line.h"
#include "facereel_module.h"
#include "loader/program_module.h"
#include "sentence_start.h"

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

    if (!options.sentenceWarning.empty())
        std::fprintf(stderr, "facereel: %s\n", options.sentenceWarning.c_str());
    // The steps before the video need none of the video libraries: a missing
    // tree or calibration file is answered before the module loads.
    Console console;
    SentenceStart start;
    int status = 0;
    try {
        if (!startSentence(options, console, start, status))
            return endSentence(start, console, status);
    } catch (const std::bad_alloc&) {
        // As the run reports it (driver.h, reportException).
        console.flush();
        std::fputs("Error: Couldn't allocate image. Out of memory?\n", stderr);
        return -1;
    }

    // FFmpeg reads its level when the first video opens; one set in the
    // environment is kept.
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
    const auto run = reinterpret_cast<FacereelRunModule>(
        loadProgramModule(kFacereelModule, kFacereelModuleEntry, error));
    if (!run) {
        console.fail("%s", error.c_str());
        return endSentence(start, console, 1);
    }
    return run(&options, &start, &console);
}
