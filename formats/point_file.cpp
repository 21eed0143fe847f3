/*
 * Moves coordinate pairs between text files and arrays. Reading loads the text, then scans it line
 * by line, and the first problem ends the scan and travels back as a FileResult that names the
 * path and the line. The public reader puts the file's kind in front of that message. Writing
 * formats the lines in memory first and hands them on in one call.
 */
#include "point_file.h"

#include <cmath>
#include <cstdio>

#include "text_file.h"
#include "whole_file.h"

namespace {

std::string pairCountProblem(int found, int count)
{
    return "ends after " + std::to_string(found) + " of " + std::to_string(count) + " number pairs";
}

FileResult outsideLimit(const std::string& path, int line, double value)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "value %g lies outside -%g to %g (coordinates are fractions of the picture "
                  "size)",
                  value, kCoordinateLimit, kCoordinateLimit);
    return malformed(path, line, text);
}

// One pair a line: a line of one or three numbers would pair every later
// number with the wrong partner and still read as a whole file.
FileResult scanPairs(const std::string& path, const std::string& text, double (*points)[2],
                     int count)
{
    NumberScanner scanner(text);
    // The count advances only at the end of the body, once a full pair is stored.
    for (int i = 0; i < count;) {
        if (!scanner.skipSpace())
            return malformed(path, 0, pairCountProblem(i, count)); // no line to name
        const int line = scanner.line;
        int numbers = 0;
        double pair[2] = {0, 0};
        for (; scanner.skipBlank(); ++numbers) {
            double value = 0;
            std::string problem;
            if (!scanner.readNumber(value, problem))
                return malformed(path, line, problem);
            // The negated comparison would refuse a NaN too; exactly 10 or -10 passes.
            if (!(std::fabs(value) <= kCoordinateLimit))
                return outsideLimit(path, line, value);
            // Further numbers are counted but not stored, so "0.1 0.2 0.3 0.4" is reported as 4
            // numbers.
            if (numbers < 2)
                pair[numbers] = value;
        }
        if (numbers != 2)
            return malformed(path, line,
                             "the line holds " + std::to_string(numbers) +
                                 (numbers == 1 ? " number" : " numbers") +
                                 ", a point is one pair \"x y\" a line");
        points[i][0] = pair[0];
        points[i][1] = pair[1];
        ++i;
    }
    return fileOk();
}

} // namespace

FileResult readPointFile(const std::string& path, const char* kind, double (*points)[2], int count)
{
    for (int i = 0; i < count; ++i)
        points[i][0] = points[i][1] = 0.0;
    std::string text;
    FileResult result = loadNumberText(path, text, false);
    if (result.ok())
        result = scanPairs(path, text, points, count);
    if (!result.ok()) {
        result.message = std::string(kind) + " " + result.message;
        // Pairs before the faulty line are already stored, so they are cleared again.
        for (int i = 0; i < count; ++i)
            points[i][0] = points[i][1] = 0.0;
    }
    return result;
}

FileResult writePointFile(const std::string& path, const double (*points)[2], int count)
{
    std::string text;
    // The longest double takes 320 characters in "%.9f", so two with their separators need 643
    // bytes.
    char line[720];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "%.9f %.9f\n", points[i][0], points[i][1]);
        text += line;
    }
    return writeFileWhole(path, text);
}
