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
void writeGestureLine(TextOutput& out, const float a[kGestureParameters], int framePosition);
void writeZeroGestureLine(TextOutput& out, int framePosition);
