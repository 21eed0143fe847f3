#pragma once
// fapview [--root DIR] [--gesture-file FILE] [--audio FILE | --no-audio]
//         [--out VIDEO] [--points DIR] [--still PICTURE [--still-frame K]] sentence
#include <cstdio>
#include <string>

#include "formats/sentence_layout.h"

struct FapviewOptions {
    SentenceLayout layout;   // --root: where the sentence tree lies
    std::string gestureFile; // --gesture-file; empty: the tree's gesture file
    std::string audio;       // --audio; empty: the sentence video's own sound
    bool noAudio = false;    // --no-audio
    std::string videoOut;    // --out; default: <root>/<sentence name>_fapview.avi
    std::string pointsDir;   // --points; empty: no landmark files written
    std::string still;       // --still: one frame of the video as a picture
    int stillFrame = -1;     // --still-frame; -1: the last frame
    int sentence = -1;       // -1: none given
};

enum class FapviewAction { Run, Help, Error };

// Options take their value as the next argument or after "="; the one other
// argument is the sentence number (a whole number). On Error, `error` names
// the offending argument.
FapviewAction parseFapviewOptions(int argc, char** argv, FapviewOptions& options,
                                  std::string& error);

void printFapviewUsage(FILE* out);
