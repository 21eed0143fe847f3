#pragma once
// A colour picture's grey picture, as cv::cvtColor(bgr, grey,
// cv::COLOR_BGR2GRAY) gives it, bit for bit, in less time: each pixel is
// (3735 b + 19235 g + 9798 r + 2^14) >> 15, OpenCV's fixed-point weights
// (checked against it on every one of the 2^24 colours). The frame readers
// convert every decoded frame so.
#include <opencv2/core.hpp>

#include "instruction_sets.h"

// `bgr` (8-bit, three channels) into `grey` (8-bit, one channel, of the same
// size; reallocated unless it already is, and never written over `bgr`).
// Other image types go to cv::cvtColor itself, which also reports what it
// refuses.
void greyOfBgr(const cv::Mat& bgr, cv::Mat& grey);

// The variant greyOfBgr uses (instruction_sets.h): AVX2 where the processor
// has it (eight pixels at a time, their channels picked by byte shuffles),
// one pixel at a time otherwise, unless forceGreyInstructionSet chose.
// Every variant gives the same bits.
InstructionSet selectedGreyInstructionSet();

// For tests and benchmarks: makes greyOfBgr use `set` (AVX-512 runs the
// AVX2 variant). Returns false, changing nothing, when the processor lacks
// it.
bool forceGreyInstructionSet(InstructionSet set);
