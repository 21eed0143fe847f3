/*
 * Turns FAP values into the whole numbers of the output file. One list of active FAPs drives both
 * the mask and the values, so the two agree on which entries count. Frame 0 is rounded directly,
 * later frames are scaled first, and the writer puts a mask line before each value line.
 */
#include "fap_file.h"

#include <climits>
#include <cmath>

const int activeFaps[kActiveFapCount] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21, 22, 31, 32, 33,
    34, 35, 36, 37, 38, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64,
};

void fillFapMask(int fapMask[kFapCount])
{
    for (int i = 0; i < kFapCount; ++i)
        fapMask[i] = 0;
    for (int n = 0; n < kActiveFapCount; ++n)
        fapMask[activeFaps[n] - 1] = 1;
}

double fapOutputScale(int fap)
{
    switch (fap) {
    case 4:
    case 8:
    case 9:
    case 31:
    case 32:
    case 33:
    case 34:
    case 51:
    case 55:
    case 56:
        return 0.1;
    default:
        return 1.0;
    }
}

int roundFapValue(double value)
{
    // NaN fails both comparisons below and would reach the integer cast, so it is caught first.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    // lrint follows the current rounding mode: nearest, ties to even.
    return static_cast<int>(std::lrint(value));
}

void frameZeroValues(const FapChannel listOfFaps[kFapCount], int values[kFapCount])
{
    for (int i = 0; i < kFapCount; ++i)
        values[i] = 0;
    for (int n = 0; n < kActiveFapCount; ++n)
        values[activeFaps[n] - 1] = roundFapValue(listOfFaps[activeFaps[n] - 1].value);
}

void filteredFrameValues(const double filtered[kFapCount], int values[kFapCount])
{
    // FAPs outside the list, such as 18, stay 0.
    for (int i = 0; i < kFapCount; ++i)
        values[i] = 0;
    for (int n = 0; n < kActiveFapCount; ++n) {
        const int fap = activeFaps[n];
        // A filtered 27 for FAP 4 becomes 2.7 and is stored as 3.
        values[fap - 1] = roundFapValue(filtered[fap - 1] * fapOutputScale(fap));
    }
}

void FapFileWriter::writeFrame(int number, const int values[kFapCount])
{
    writeFapMaskLine(out_, mask_);
    writeFapValueLine(out_, number, mask_, values);
}
