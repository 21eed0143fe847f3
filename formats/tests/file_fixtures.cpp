/*
 * Builds file texts in memory for the reader tests, with values that follow from the line or frame
 * index, so a test can work out what it should read back.
 */
#include "file_fixtures.h"

#include "formats/fap_stream.h"

std::string pointLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(0.01 * i) + " " + std::to_string(1.0 - 0.01 * i) + "\n";
    return text;
}

std::string fapMaskLine(const std::vector<int>& active)
{
    int mask[kFapCount] = {};
    // FAP 3 sets mask[2]; a number outside 1 to kFapCount would write past the array.
    for (int fap : active)
        mask[fap - 1] = 1;
    std::string line;
    for (int n = 0; n < kFapCount; ++n)
        line += mask[n] ? "1 " : "0 ";
    return line + "\n";
}

std::string fapFileText(int frames)
{
    std::string text = "2.1 velka 25.000000 " + std::to_string(frames) + "\n";
    for (int k = 0; k < frames; ++k) {
        // Every frame takes two lines, its mask and then its values.
        text += fapMaskLine({3, 4, 48});
        text +=
            std::to_string(k) + " " + std::to_string(10 * k) + " " + std::to_string(-k) + " 7 \n";
    }
    return text;
}

std::string gestureFileText(int lines)
{
    std::string text;
    for (int k = 0; k < lines; ++k)
        text += "1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 " +
                std::to_string(0.5 * k) + " " + std::to_string(k + 1) + "\n";
    return text;
}
