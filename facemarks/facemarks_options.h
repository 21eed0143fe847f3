#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "formats/sentence_layout.h"

// The shape model Debian's libdlib-data installs.
constexpr const char* kDefaultModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
// The face cascade facereel needs beside the tree, from opencv-data.
constexpr const char* kDefaultCascade =
    "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml";

// One sentence of a batch: its number and the video it is measured from.
struct SentenceVideo {
    int sentence = 0;
    std::string video;
};

struct FacemarksOptions {
    SentenceLayout layout;
    int sentence = 160; // the (first) sentence of the run
    int calibrationFrame = 0;
    std::string report;            // empty: beside the landmark files
    bool detectEveryFrame = false; // the slow reference: no following
    bool subpixel = false;         // --subpixel: points to a fraction of a pixel
    std::string video;             // the sentence's video (the first of a batch)
    std::string list;              // --list FILE, as given
    // --sentence-trees DIR: sentence N's tree is DIR/arctic_aNNNN (run-corpus's
    // layout, where each sentence has a calibration of its own).
    std::string sentenceTrees;
    // Every sentence of the call, in order: the videos given numbered from
    // `sentence` on, or the lines of the list. One entry for a single video.
    std::vector<SentenceVideo> batch;
    std::string model = kDefaultModel;
    std::string cascade = kDefaultCascade;
};

enum class FacemarksAction { Run, Help, Error };

// Reads the command line and, with --list, the list file: a list that cannot
// be read or has a malformed line is a bad command line (Error, naming the
// line).
FacemarksAction parseFacemarksOptions(int argc, char** argv, FacemarksOptions& options,
                                      std::string& error);
void printFacemarksUsage(FILE* out);

// The options of one sentence of the call: its number, its video and, with
// --sentence-trees, its own tree.
FacemarksOptions sentenceRunOptions(const FacemarksOptions& options, const SentenceVideo& entry);
