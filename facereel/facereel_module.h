#pragma once
// The part of facereel that the program loads to run a sentence: the tracking,
// the measuring and OpenCV's video libraries behind them.
#include "cli/console.h"
#include "command_line.h"
#include "sentence_start.h"

constexpr const char* kFacereelModule = "facereel-run";
constexpr const char* kFacereelModuleEntry = "facereelRunModule";

// Runs a sentence that startSentence has started, on the program's console;
// closes the outputs and returns the exit status.
extern "C" int facereelRunModule(const FacereelOptions* options, SentenceStart* start,
                                 Console* console);
using FacereelRunModule = decltype(&facereelRunModule);
