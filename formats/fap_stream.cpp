#include "fap_stream.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "text_file.h"
#include "whole_file.h"

namespace {

// The white-space separated words of one line.
std::vector<std::string> splitWords(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

bool parseInt(const std::string& word, int& value)
{
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || parsed < INT_MIN ||
        parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool parseRate(const std::string& word, double& value)
{
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return end != word.c_str() && *end == '\0';
}

// Splits the text into lines, keeping each line's number; blank lines are
// skipped.
struct Line {
    int number;
    std::vector<std::string> words;
};

std::vector<Line> wordLines(const std::string& text)
{
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::vector<std::string> words = splitWords(line);
        if (!words.empty())
            lines.push_back({number, std::move(words)});
    }
    return lines;
}

FileResult parseFrame(const std::string& path, const Line& maskLine, const Line* valueLine,
                      FapFrame& frame)
{
    if (maskLine.words.size() != kFapCount)
        return malformed(path, maskLine.number,
                         "mask line holds " + std::to_string(maskLine.words.size()) +
                             " values, 68 needed");
    int active = 0;
    for (int n = 0; n < kFapCount; ++n) {
        const std::string& word = maskLine.words[n];
        if (word != "0" && word != "1")
            return malformed(path, maskLine.number,
                             "mask value " + std::to_string(n + 1) + " is \"" + word +
                                 "\", not 0 or 1");
        frame.mask[n] = word == "1";
        active += frame.mask[n];
    }
    if (!valueLine)
        return malformed(path, maskLine.number, "the file ends after a mask line");
    const std::vector<std::string>& words = valueLine->words;
    if (static_cast<int>(words.size()) != active + 1)
        return malformed(path, valueLine->number,
                         "value line holds " + std::to_string(words.size()) + " numbers, " +
                             std::to_string(active + 1) +
                             " needed (the frame number and one per FAP of the mask)");
    if (!parseInt(words[0], frame.number))
        return malformed(path, valueLine->number,
                         "frame number \"" + words[0] + "\" is not an integer");
    size_t next = 1;
    for (int n = 0; n < kFapCount; ++n) {
        frame.value[n] = 0;
        if (frame.mask[n] && !parseInt(words[next++], frame.value[n]))
            return malformed(path, valueLine->number,
                             "value of FAP " + std::to_string(n + 1) + " \"" + words[next - 1] +
                                 "\" is not an integer");
    }
    return fileOk();
}

FileResult readFapFileText(const std::string& path, FapStream& stream)
{
    stream = FapStream();
    std::string text;
    FileResult result = loadTextFile(path, text);
    if (!result.ok())
        return result;
    const std::vector<Line> lines = wordLines(text);
    if (lines.empty())
        return malformed(path, 0, "the file is empty (a header line is needed)");
    const Line& header = lines[0];
    if (header.words.size() != 4 || !parseRate(header.words[2], stream.frameRate) ||
        !parseInt(header.words[3], stream.frameCount))
        return malformed(path, header.number,
                         "header is not \"<version> <name> <frame rate> <frame count>\"");
    stream.version = header.words[0] + " " + header.words[1];
    for (size_t i = 1; i < lines.size(); i += 2) {
        FapFrame frame;
        const Line* valueLine = i + 1 < lines.size() ? &lines[i + 1] : nullptr;
        result = parseFrame(path, lines[i], valueLine, frame);
        if (!result.ok()) {
            stream.frames.clear();
            return result;
        }
        stream.frames.push_back(frame);
    }
    return fileOk();
}

} // namespace

FileResult readFapFile(const std::string& path, FapStream& stream)
{
    FileResult result = readFapFileText(path, stream);
    if (!result.ok())
        result.message = "FAP file " + result.message;
    return result;
}

std::string formatFapHeader(double frameRate, int frameCount)
{
    char text[512];
    std::snprintf(text, sizeof text, "%s %f %d\n", "2.1 velka", frameRate, frameCount);
    return text;
}

std::string formatFapMaskLine(const int mask[kFapCount])
{
    std::string line;
    line.reserve(2 * kFapCount + 1);
    for (int n = 0; n < kFapCount; ++n)
        line += std::to_string(mask[n]) + " ";
    return line + "\n";
}

std::string formatFapValueLine(int number, const int mask[kFapCount], const int value[kFapCount])
{
    std::string line = std::to_string(number) + " ";
    for (int n = 0; n < kFapCount; ++n)
        if (mask[n])
            line += std::to_string(value[n]) + " ";
    return line + "\n";
}

FileResult writeFapFile(const std::string& path, const FapStream& stream)
{
    std::string text = formatFapHeader(stream.frameRate, stream.frameCount);
    for (const FapFrame& frame : stream.frames)
        text += formatFapMaskLine(frame.mask) +
                formatFapValueLine(frame.number, frame.mask, frame.value);
    return writeFileWhole(path, text);
}

void writeFapHeader(TextOutput& out, double frameRate, int frameCount)
{
    out.print("%s", formatFapHeader(frameRate, frameCount).c_str());
}

void writeFapMaskLine(TextOutput& out, const int mask[kFapCount])
{
    out.print("%s", formatFapMaskLine(mask).c_str());
}

void writeFapValueLine(TextOutput& out, int number, const int mask[kFapCount],
                       const int value[kFapCount])
{
    out.print("%s", formatFapValueLine(number, mask, value).c_str());
}
