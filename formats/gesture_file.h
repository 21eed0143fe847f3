#pragma once
// The head-gesture file: one line a frame, the eight motion model parameters
// a0..a7 of the step into that frame ("%f " each; all zero when no motion was
// measured), then the video reader's frame position ("%d").
#include <string>
#include <vector>

#include "file_result.h"
#include "text_output.h"

constexpr int kGestureParameters = 8;

struct GestureRecord {
    double a[kGestureParameters] = {};
    int framePosition = 0;
};

FileResult readGestureFile(const std::string& path, std::vector<GestureRecord>& records);

// One line, "\n" included: a[] as stored by the motion model (single
// precision), widened for "%f".
std::string formatGestureLine(const float a[kGestureParameters], int framePosition);
// The same line from double parameters, each printed as "%f ".
std::string formatGestureLine(const double a[kGestureParameters], int framePosition);

// Every record a line, through a temporary name and a rename: a reader never
// sees half a file.
FileResult writeGestureFile(const std::string& path, const std::vector<GestureRecord>& records);
void writeGestureLine(TextOutput& out, const float a[kGestureParameters], int framePosition);
void writeZeroGestureLine(TextOutput& out, int framePosition);
