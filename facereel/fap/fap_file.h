#pragma once
// What facereel puts in the FAP file: which FAPs it carries, how the values
// are scaled and rounded, and the writer that streams one frame at a time.
#include <string>

#include "fap_table.h"
#include "formats/fap_stream.h"
#include "formats/text_output.h"

constexpr int kActiveFapCount = 44;

// The FAP numbers the file carries, in file order.
extern const int activeFaps[kActiveFapCount];

// fapMask[f - 1] = 1 for every FAP number f in activeFaps, 0 otherwise.
void fillFapMask(int fapMask[kFapCount]);

// 0.1 for FAPs 4, 8, 9, 31, 32, 33, 34, 51, 55, 56; 1 otherwise.
double fapOutputScale(int fap);

// Nearest integer, halves to the even neighbour. Values beyond the int range
// saturate and a value that is not a number gives 0.
int roundFapValue(double value);

// Frame 0 carries the starting values, unscaled and unfiltered.
void frameZeroValues(const FapChannel listOfFaps[kFapCount], int values[kFapCount]);
// Frame k >= 1: filtered[f - 1] is the filtered value of FAP f.
void filteredFrameValues(const double filtered[kFapCount], int values[kFapCount]);

// The FAP file of one run. Frames go out as they are computed, so a run that
// stops keeps the frames written so far; every write is checked.
class FapFileWriter {
public:
    FapFileWriter() { fillFapMask(mask_); }

    FileResult open(const std::string& path) { return out_.open(path); }
    void writeHeader(double frameRate, int frameCount)
    {
        writeFapHeader(out_, frameRate, frameCount);
    }
    // The mask line, then the value line of frame `number`.
    void writeFrame(int number, const int values[kFapCount]);
    const FileResult& status() const { return out_.status(); }
    FileResult close() { return out_.close(); }

private:
    TextOutput out_;
    int mask_[kFapCount];
};
