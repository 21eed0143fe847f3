/*
 * Converts head-gesture records to text and back. The reader moves one NumberScanner through the
 * whole text, so it has to notice line ends itself: it keeps the line a record starts on and
 * compares scanner.line with it after each step. Any failure leaves records empty. The writers,
 * whether for a whole file or a single line, all print through formatGestureLine.
 */
#include "gesture_file.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "text_file.h"
#include "whole_file.h"

namespace {

FileResult readGestureFileText(const std::string& path, std::vector<GestureRecord>& records)
{
    records.clear();
    std::string text;
    FileResult result = loadNumberText(path, text, true);
    if (!result.ok())
        return result;
    NumberScanner scanner(text);
    while (scanner.skipSpace()) {
        GestureRecord record;
        const int line = scanner.line;
        std::string problem;
        for (int i = 0; i < kGestureParameters; ++i) {
            // A number may have been read from the next line, so success alone is not enough. With
            // 5 numbers on the line, the step i = 5 crosses the line end and the message says 5 of
            // 9.
            if (!scanner.readNumber(record.a[i], problem) || scanner.line != line) {
                records.clear();
                if (scanner.line != line)
                    problem = "the line ends after " + std::to_string(i) + " of 9 numbers";
                return malformed(path, line, problem);
            }
        }
        scanner.skipSpace();
        // Has to precede strtol, which skips line ends as white space and would take the next
        // line's first number as the frame position.
        if (scanner.line != line) {
            records.clear();
            return malformed(path, line, "the line ends after 8 of 9 numbers");
        }
        char* end = nullptr;
        errno = 0;
        const long position = std::strtol(scanner.position, &end, 10);
        // "12.5" stops strtol at the point, which is neither white space nor the end of the text,
        // so it is refused.
        if (end == scanner.position || (*end && !std::isspace(static_cast<unsigned char>(*end))) ||
            errno == ERANGE || position < INT_MIN || position > INT_MAX) {
            records.clear();
            return malformed(path, line,
                             "frame position \"" + printableWord(scanner.word()) +
                                 "\" is not an integer");
        }
        // strtol worked beside the scanner, so the scanner is moved past the number by hand before
        // looking for a tenth word.
        scanner.position = end;
        scanner.skipSpace();
        if (*scanner.position && scanner.line == line) {
            records.clear();
            return malformed(path, line, "more than 9 numbers on the line");
        }
        record.framePosition = static_cast<int>(position);
        records.push_back(record);
    }
    return fileOk();
}

} // namespace

FileResult readGestureFile(const std::string& path, std::vector<GestureRecord>& records)
{
    FileResult result = readGestureFileText(path, records);
    if (!result.ok())
        result.message = "gesture file " + result.message;
    return result;
}

std::string formatGestureLine(const double a[kGestureParameters], int framePosition)
{
    std::string line;
    // The largest double takes over 300 characters in "%f", so a small buffer would cut it.
    char number[512];
    for (int i = 0; i < kGestureParameters; ++i) {
        std::snprintf(number, sizeof number, "%f ", a[i]);
        line += number;
    }
    std::snprintf(number, sizeof number, "%d\n", framePosition);
    return line + number;
}

std::string formatGestureLine(const float a[kGestureParameters], int framePosition)
{
    // Widening a float is exact, and the double array selects the other overload instead of
    // calling this one again.
    double widened[kGestureParameters];
    for (int i = 0; i < kGestureParameters; ++i)
        widened[i] = static_cast<double>(a[i]);
    return formatGestureLine(widened, framePosition);
}

FileResult writeGestureFile(const std::string& path, const std::vector<GestureRecord>& records)
{
    std::string text;
    for (const GestureRecord& record : records)
        text += formatGestureLine(record.a, record.framePosition);
    return writeFileWhole(path, text);
}

void writeGestureLine(TextOutput& out, const float a[kGestureParameters], int framePosition)
{
    out.print("%s", formatGestureLine(a, framePosition).c_str());
}

void writeZeroGestureLine(TextOutput& out, int framePosition)
{
    const float zero[kGestureParameters] = {};
    writeGestureLine(out, zero, framePosition);
}
