#pragma once
#include <cstdio>

#include "fap_table.h"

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

void writeFapHeader(FILE* file, double frameRate, int frameCount);
void writeMaskLine(FILE* file, const int fapMask[kFapCount]);
// Frame 0: the starting values, unscaled and unfiltered.
void writeFrameZeroValues(FILE* file, const FapChannel listOfFaps[kFapCount]);
// Frame k >= 1: filtered[f - 1] is the filtered value of FAP f.
void writeFrameValues(FILE* file, int k, const double filtered[kFapCount]);
