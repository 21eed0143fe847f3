#pragma once
#include <cstdio>
#include <string>

#include "formats/sentence_layout.h"

// The shape model Debian's libdlib-data installs.
constexpr const char* kDefaultModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
// The face cascade facereel needs beside the tree, from opencv-data.
constexpr const char* kDefaultCascade =
    "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml";

struct FacemarksOptions {
    SentenceLayout layout;
    int sentence = 160;
    int calibrationFrame = 0;
    std::string report; // empty: beside the landmark files
    bool detectEveryFrame = false; // the slow reference: no following
    std::string video;
    std::string model = kDefaultModel;
    std::string cascade = kDefaultCascade;
};

enum class FacemarksAction { Run, Help, Error };

FacemarksAction parseFacemarksOptions(int argc, char** argv, FacemarksOptions& options,
                                      std::string& error);
void printFacemarksUsage(FILE* out);
