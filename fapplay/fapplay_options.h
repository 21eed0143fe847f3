#pragma once
// fapplay [--root DIR] [--fap FILE] [--face IMAGE --face-points FILE]
//         [--gesture-file FILE] [--audio FILE | --no-audio]
//         [--scale S] [--still PICTURE [--still-frame K]] --out VIDEO [sentence]
#include <cstdio>
#include <string>

#include "formats/sentence_layout.h"

struct FapplayOptions {
    SentenceLayout layout;   // --root
    std::string fapFile;     // --fap; empty: the sentence's FAP file
    std::string face;        // --face; empty: frame 0 of the sentence's video
    std::string facePoints;  // --face-points; with --face
    double scale = 1;        // --scale: the face picture enlarged (or shrunk) by this
    std::string gestureFile; // --gesture-file; empty: the head stays still
    std::string audio;       // --audio; empty: the sentence video's own sound
    bool noAudio = false;    // --no-audio
    std::string videoOut;    // --out
    std::string still;       // --still
    int stillFrame = -1;     // --still-frame; -1: the last
    int sentence = -1;       // -1: none given
};

enum class FapplayAction { Run, Help, Error };

FapplayAction parseFapplayOptions(int argc, char** argv, FapplayOptions& options,
                                  std::string& error);

void printFapplayUsage(FILE* out);
