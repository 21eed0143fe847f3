#pragma once
// The part of facereel that the program loads to run a sentence: the tracking,
// the measuring and OpenCV's video libraries behind them.
#include "command_line.h"

constexpr const char* kFacereelModule = "facereel-run";
constexpr const char* kFacereelModuleEntry = "facereelRunModule";

// Runs the sentence with the program's console; returns the exit status.
extern "C" int facereelRunModule(const FacereelOptions* options);
using FacereelRunModule = decltype(&facereelRunModule);
