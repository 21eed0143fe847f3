// facereel [--root DIR] [--gesture-file FILE] [sentence]
// facereel [--root DIR | --sentence-trees DIR] --gesture-dir DIR sentence...
#include <cstdio>
#include <string>

#include "command_line.h"
#include "loader/heap_reuse.h"
#include "sentence_batch.h"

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

    // A warning alone does not end the run: with "42abc" it is printed here and sentence 42 still
    // runs.
    if (!options.sentenceWarning.empty())
        std::fprintf(stderr, "facereel: %s\n", options.sentenceWarning.c_str());
    keepFreedMemoryForReuse();
    Console console;
    RunModuleLoader module;
    // Batch lines and the reduction of each status to 0 or 1 apply from two sentences up. A single
    // one, also with --gesture-dir, returns its own status, so -1 reaches the shell as 255.
    if (options.sentences.size() > 1)
        return runSentenceBatch(options, console, module);
    return runSentence(sentenceOptions(options, options.sentenceNumber), console, module);
}
