#pragma once
// The program's side of a run: each sentence's first steps, then the run
// module, loaded at the first sentence that gets that far and kept for the
// others of a batch.
#include <string>

#include "cli/console.h"
#include "command_line.h"
#include "facereel_module.h"

class RunModuleLoader {
public:
    // The module's entry, loaded on the first call; null with the loader's
    // line in `error` when it cannot be loaded (the next call says so again).
    FacereelRunModule get(std::string& error);

private:
    FacereelRunModule run_ = nullptr;
    bool tried_ = false;
    std::string error_;
};

// Runs one sentence (`options` as sentenceOptions gives them) and returns its
// exit status: -1 for memory that could not be allocated.
int runSentence(const FacereelOptions& options, Console& console, RunModuleLoader& module);

// Runs every sentence of options.sentences in turn, each as runSentence does:
// a line on standard output before and after each one, failure lines that
// name the sentence, and a closing line on standard error with the counts
// and the failed numbers. Returns 0 when every sentence gave 0, else 1.
int runSentenceBatch(const FacereelOptions& options, Console& console, RunModuleLoader& module);
