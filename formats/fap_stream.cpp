/*
 * Turns FAP text into a FapStream and back. Reading loads the whole text, drops blank lines, takes
 * the first line left as the header and the rest as pairs of mask line and value line; the mask
 * has to be parsed first, because it decides how many numbers its value line holds and which FAP
 * each belongs to. The line parsers return only a problem text, to which the file reader adds the
 * path and line number. Whole-file and line-by-line writing share the same three format functions,
 * so both give the same text.
 */
#include "fap_stream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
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

// Accepts a word only if strtol uses it up and the result fits an int; on failure value keeps what
// it held. "12x" stops at the x and is refused, while "+5" passes as 5.
bool parseInt(const std::string& word, int& value)
{
    // strtol sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(word.c_str(), &end, 10);
    // A word holds no white space, but a NUL would end strtol early.
    if (word.empty() || end != word.c_str() + word.size() || errno == ERANGE || parsed < INT_MIN ||
        parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Splits the text into lines, keeping each line's number; blank lines are
// skipped. The words are split once, by the line's parser.
struct Line {
    int number;
    std::string text;
};

std::vector<Line> textLines(const std::string& text)
{
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
        if (std::any_of(line.begin(), line.end(),
                        [](char c) { return !std::isspace(static_cast<unsigned char>(c)); }))
            lines.push_back({number, std::move(line)});
    return lines;
}

std::string quoted(const std::string& word)
{
    return "\"" + printableWord(word) + "\"";
}

FileResult readFapFileText(const std::string& path, FapStream& stream)
{
    // The caller may pass a stream that was used before; old frames left in it would upset the
    // expected frame numbers and the final count.
    stream = FapStream();
    std::string text;
    FileResult result = loadNumberText(path, text, true);
    if (!result.ok())
        return result;
    const std::vector<Line> lines = textLines(text);
    if (lines.empty())
        return malformed(path, 0, "the file is empty (a header line is needed)");
    const Line& header = lines[0];
    std::string problem = parseFapHeader(header.text, stream);
    if (!problem.empty())
        return malformed(path, header.number, problem);
    // Entry 0 is the header, so mask lines sit at odd indices, each followed by its value line:
    // frame k comes from entries 2k + 1 and 2k + 2.
    for (size_t i = 1; i < lines.size(); i += 2) {
        FapFrame frame;
        problem = parseFapMaskLine(lines[i].text, frame);
        // Must come before lines[i + 1] is read below. With 4 entries the second mask line is i =
        // 3, and i + 1 == 4 shows that its value line is absent.
        if (problem.empty() && i + 1 == lines.size())
            problem = "the file ends after a mask line";
        if (!problem.empty()) {
            stream.frames.clear();
            return malformed(path, lines[i].number, problem);
        }
        // The frames stored so far give the number the next one must carry, so a skipped, repeated
        // or swapped frame stops the reading at the first line out of step.
        const int expected = static_cast<int>(stream.frames.size());
        problem = parseFapValueLine(lines[i + 1].text, expected, frame);
        if (!problem.empty()) {
            stream.frames.clear();
            return malformed(path, lines[i + 1].number, problem);
        }
        frame.valueLine = lines[i + 1].number;
        stream.frames.push_back(frame);
    }
    // A file cut at a line end, or frames run together from two runs, still
    // parse line by line: only the header's count tells.
    const size_t present = stream.frames.size();
    // parseFapHeader has refused a negative count, so the cast cannot wrap to a huge number. A
    // header of 50 fails with 48 frames, with the hint of a short copy, and with 52, without it.
    if (present != static_cast<size_t>(stream.frameCount)) {
        stream.frames.clear();
        return malformed(path, header.number,
                         "the header announces " + std::to_string(stream.frameCount) +
                             " frames but the file holds " + std::to_string(present) +
                             (present < static_cast<size_t>(stream.frameCount)
                                  ? " (a copy cut short, or a facereel run that stopped early)"
                                  : ""));
    }
    return fileOk();
}

} // namespace

// Fields are stored as they are parsed, so a refused header can leave frameRate or frameCount
// changed; version is set last, for a good line only.
std::string parseFapHeader(const std::string& line, FapStream& stream)
{
    const std::vector<std::string> words = splitWords(line);
    if (words.size() != 4)
        return "header is not \"<version> <name> <frame rate> <frame count>\"";
    const std::string& rate = words[2];
    char* end = nullptr;
    // splitWords yields no empty words, so a word without a leading number leaves end at its start
    // and fails the test below. "inf" and "nan" are used up whole by strtod and pass that test,
    // which is why the finite check follows.
    stream.frameRate = std::strtod(rate.c_str(), &end);
    if (end != rate.c_str() + rate.size() || !parseInt(words[3], stream.frameCount))
        return "header is not \"<version> <name> <frame rate> <frame count>\"";
    // A player needs a whole frame a second at least: below that, or not
    // finite, no frame would ever be shown at its time.
    if (!std::isfinite(stream.frameRate))
        return "frame rate " + quoted(rate) + " is not a finite number";
    if (!(stream.frameRate >= 1))
        return "frame rate " + quoted(rate) + " is below 1 frame per second";
    if (stream.frameCount < 0)
        return "frame count " + quoted(words[3]) + " is negative";
    stream.version = words[0] + " " + words[1];
    return "";
}

std::string parseFapMaskLine(const std::string& line, FapFrame& frame)
{
    const std::vector<std::string> words = splitWords(line);
    if (words.size() != kFapCount)
        return "mask line holds " + std::to_string(words.size()) + " values, 68 needed";
    for (int n = 0; n < kFapCount; ++n) {
        const std::string& word = words[n];
        // The text itself is compared, so "01" or "1.0" is refused too. Entries before a bad word
        // are already in frame.mask by then; the file reader drops such a frame.
        if (word != "0" && word != "1")
            return "mask value " + std::to_string(n + 1) + " is " + quoted(word) +
                   ", not 0 or 1";
        frame.mask[n] = word == "1";
    }
    return "";
}

// Needs frame.mask from the mask line before it. With only FAPs 3 and 5 in the mask, "7 10 -4" has
// the 3 words needed and gives number 7, value[2] = 10, value[4] = -4 and 0 elsewhere.
std::string parseFapValueLine(const std::string& line, int expectedNumber, FapFrame& frame)
{
    const std::vector<std::string> words = splitWords(line);
    int active = 0;
    for (int n = 0; n < kFapCount; ++n)
        active += frame.mask[n] != 0;
    // This exact count keeps the indexing of words below within range, the frame number in
    // words[0] included.
    if (static_cast<int>(words.size()) != active + 1)
        return "value line holds " + std::to_string(words.size()) + " numbers, " +
               std::to_string(active + 1) +
               " needed (the frame number and one per FAP of the mask)";
    if (!parseInt(words[0], frame.number))
        return "frame number " + quoted(words[0]) + " is not an integer";
    if (frame.number != expectedNumber)
        return "frame number " + std::to_string(frame.number) + " where " +
               std::to_string(expectedNumber) + " belongs (frames run 0, 1, 2, ... in order)";
    // Word 0 is the frame number. next moves on for a FAP in the mask only, and it has already
    // passed the word when an error message is built, hence next - 1 there.
    size_t next = 1;
    for (int n = 0; n < kFapCount; ++n) {
        frame.value[n] = 0;
        if (frame.mask[n] && !parseInt(words[next++], frame.value[n]))
            return "value of FAP " + std::to_string(n + 1) + " " + quoted(words[next - 1]) +
                   " is not an integer";
    }
    return "";
}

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
    // The version text is fixed here, so stream.version has no effect on what is written. A rate
    // of 25 with 50 frames gives "2.1 velka 25.000000 50".
    std::snprintf(text, sizeof text, "%s %f %d\n", "2.1 velka", frameRate, frameCount);
    return text;
}

std::string formatFapMaskLine(const int mask[kFapCount])
{
    std::string line;
    // A digit and a space for each of the 68 FAPs plus the line end: 137 characters.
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
    // The header takes frameCount as it stands, not frames.size(); the caller must keep the two
    // equal, or readFapFile refuses the file.
    std::string text = formatFapHeader(stream.frameRate, stream.frameCount);
    for (const FapFrame& frame : stream.frames)
        text += formatFapMaskLine(frame.mask) +
                formatFapValueLine(frame.number, frame.mask, frame.value);
    return writeFileWhole(path, text);
}

// The caller keeps the order of these three writers: the header once, then for each frame the mask
// line and the value line, both given the same mask.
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
