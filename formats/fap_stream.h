#pragma once
// The FAP animation file a talking-head player replays:
//   "2.1 velka <frame rate> <frame count>"            header, once
//   "<68 mask values 0/1>"                            per frame: which FAPs follow
//   "<frame number> <one integer per FAP of the mask>" per frame, in FAP order
// Every number is followed by one space.
#include <string>
#include <vector>

#include "file_result.h"
#include "text_output.h"

constexpr int kFapCount = 68; // FAP numbers 1..68; FAP n is entry n - 1

struct FapFrame {
    int number = 0;
    int mask[kFapCount] = {};  // 1: the value line carries this FAP
    int value[kFapCount] = {}; // as stored (0 where the mask is 0)
    int valueLine = 0;         // the value line's line number, as read; 0 when written
};

struct FapStream {
    std::string version = "2.1 velka";
    double frameRate = 0;
    int frameCount = 0; // as the header states
    std::vector<FapFrame> frames;
};

// Reads a whole file. Besides the layout above it holds the file to what a
// player relies on: a frame rate that is finite and at least 1 frame per
// second, frame numbers 0, 1, 2, ... in order, as many frames as the header
// announces, values within the int range, and a line end after the last line.
// On failure the stream holds no frames.
FileResult readFapFile(const std::string& path, FapStream& stream);

// The reader's checks of single lines. Each returns the problem in a few
// words, or an empty string for a good line.
// The header: sets version, frameRate and frameCount.
std::string parseFapHeader(const std::string& line, FapStream& stream);
// A mask line: sets frame.mask.
std::string parseFapMaskLine(const std::string& line, FapFrame& frame);
// A value line after the mask line in frame.mask: sets frame.number and
// frame.value; the frame number must be `expectedNumber`.
std::string parseFapValueLine(const std::string& line, int expectedNumber, FapFrame& frame);

// The lines of the file, "\n" included, as the writers below print them.
std::string formatFapHeader(double frameRate, int frameCount);
std::string formatFapMaskLine(const int mask[kFapCount]);
std::string formatFapValueLine(int number, const int mask[kFapCount], const int value[kFapCount]);

// A whole stream at once (header from frameRate and frameCount, then each
// frame's two lines), through a temporary name and a rename: a reader never
// sees half a file. Values where the mask is 0 are not written.
FileResult writeFapFile(const std::string& path, const FapStream& stream);

void writeFapHeader(TextOutput& out, double frameRate, int frameCount);
void writeFapMaskLine(TextOutput& out, const int mask[kFapCount]);
// The value line: the frame number, then value[n] for every n with mask[n].
void writeFapValueLine(TextOutput& out, int number, const int mask[kFapCount],
                       const int value[kFapCount]);
