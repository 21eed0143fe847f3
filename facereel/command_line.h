#pragma once
// facereel [--root DIR] [--gesture-file FILE] [sentence]
#include <cstdio>
#include <string>

#include "formats/sentence_layout.h"

struct FacereelOptions {
    SentenceLayout layout;   // --root: where the sentence tree lies
    std::string gestureFile; // --gesture-file; empty: the tree's gesture file
    int sentenceNumber = 160;
    // Set when the sentence argument is not a plain whole number: the run
    // goes on with the number atoi's rule gives, and says which.
    std::string sentenceWarning;
};

enum class CommandLineAction { Run, Help, Error };

// Only arguments that start with "--", and "-h", are options ("-5" is a
// sentence). The first other argument is the sentence number, read as atoi
// reads it; further ones are ignored. On Error, `error` names the problem.
CommandLineAction parseCommandLine(int argc, char** argv, FacereelOptions& options,
                                   std::string& error);

// The sentence number from one argument, read as atoi does: leading white
// space, an optional sign, the digits up to the first other character; no
// leading digits gives 0. Out-of-range values saturate.
int parseSentenceNumber(const char* argument);

void printUsage(FILE* out);
