#pragma once
// The part of fapplay that the program loads to run: the warp, and OpenCV's
// and FFmpeg's libraries that read the inputs and write the video.
#include "fapplay_options.h"

constexpr const char* kFapplayModule = "fapplay-run";
constexpr const char* kFapplayModuleEntry = "fapplayRunModule";

// Runs the talking head, progress and failures on standard error; returns the
// exit status.
extern "C" int fapplayRunModule(const FapplayOptions* options);
using FapplayRunModule = decltype(&fapplayRunModule);
