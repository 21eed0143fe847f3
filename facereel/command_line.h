#pragma once
// facereel [--root DIR | --sentence-trees DIR] [--gesture-file FILE | --gesture-dir DIR]
//          [--steady-motion] [--unsmoothed] [--head-region first|largest]
//          [sentence...]
#include <cstdio>
#include <string>
#include <vector>

#include "formats/sentence_layout.h"
#include "tracking/head_region_rule.h"

struct FacereelOptions {
    SentenceLayout layout;   // --root: where the sentence tree lies
    std::string gestureFile; // --gesture-file; empty: the tree's gesture file
    // --gesture-dir: each sentence's gesture file is DIR/arctic_aNNNN_head_gestures.dat.
    std::string gestureDir;
    // --sentence-trees: sentence N's tree is DIR/arctic_aNNNN (run-corpus's layout).
    std::string sentenceTrees;
    int sentenceNumber = 160; // the sentence that runs (a batch sets it per sentence)
    // Every sentence of the command line in order; one (the default 160 when
    // none is named) for a single run, more for a batch.
    std::vector<int> sentences;
    // Set when the sentence argument is not a plain whole number: the run
    // goes on with the number atoi's rule gives, and says which.
    std::string sentenceWarning;
    // --steady-motion: the head motion is measured only on the parts of the
    // face that speech leaves still (steady_region.h).
    bool steadyMotion = false;
    // --unsmoothed: the frame lines hold the measured FAP values, the ones
    // the smoothing filter is given, instead of the filtered ones.
    bool unsmoothed = false;
    // --head-region: which skin contour that passes the size test is the
    // head (head_region.h); first by default.
    HeadRegionRule headRegion = HeadRegionRule::First;
};

enum class CommandLineAction { Run, Help, Error };

// Only arguments that start with "--", and "-h", are options ("-5" is a
// sentence). One other argument is the sentence number, read as atoi reads
// it. Several make a batch: each must be a whole number, named once, and the
// batch needs --gesture-dir (one file cannot hold several sentences). On
// Error, `error` names the problem.
CommandLineAction parseCommandLine(int argc, char** argv, FacereelOptions& options,
                                   std::string& error);

// The sentence number from one argument, read as atoi does: leading white
// space, an optional sign, the digits up to the first other character; no
// leading digits gives 0. Out-of-range values saturate.
int parseSentenceNumber(const char* argument);

// The options of one sentence of a batch: the sentence and its tree.
FacereelOptions sentenceOptions(const FacereelOptions& options, int sentence);

// Where the sentence's gesture file goes: --gesture-file, a file of
// --gesture-dir, or the tree's own.
std::string sentenceGesturePath(const FacereelOptions& options);

void printUsage(FILE* out);
