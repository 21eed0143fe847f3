#pragma once
// The part of fapview that the program loads to run: the face drawing and
// OpenCV's video libraries that write the video.
#include "fapview_options.h"

constexpr const char* kFapviewModule = "fapview-run";
constexpr const char* kFapviewModuleEntry = "fapviewRunModule";

// Runs the sentence, progress and failures on standard error; returns the
// exit status.
extern "C" int fapviewRunModule(const FapviewOptions* options);
using FapviewRunModule = decltype(&fapviewRunModule);
