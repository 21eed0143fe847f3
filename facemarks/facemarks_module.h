#pragma once
// The part of facemarks that the program loads to run: dlib's detector and
// shape predictor, the face follower and OpenCV's video libraries.
#include "facemarks_options.h"

constexpr const char* kFacemarksModule = "facemarks-run";
constexpr const char* kFacemarksModuleEntry = "facemarksRunModule";

// Runs over the video (every video of a batch) with the default follower settings, progress and
// failures on standard error; returns the exit status.
extern "C" int facemarksRunModule(const FacemarksOptions* options);
using FacemarksRunModule = decltype(&facemarksRunModule);
