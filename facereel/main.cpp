// facereel [--root DIR] [--gesture-file FILE] [sentence]
#include <cstdio>
#include <string>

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

    if (!options.sentenceWarning.empty())
        std::fprintf(stderr, "facereel: %s\n", options.sentenceWarning.c_str());
    quietenLibraries();
    Console console;
    return runFacereel(options, console);
}
