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

FileResult scanPairs(const std::string& path, const std::string& text, double (*points)[2],
                     int count)
{
    NumberScanner scanner(text);
    for (int i = 0; i < count; ++i) {
        for (int axis = 0; axis < 2; ++axis) {
            double value = 0;
            std::string problem;
            if (!scanner.readNumber(value, problem)) {
                // At the end of the text the line number says nothing more.
                if (!*scanner.position)
                    return malformed(path, 0, pairCountProblem(i, count));
                return malformed(path, scanner.line, problem);
            }
            if (!(std::fabs(value) <= kCoordinateLimit)) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "value %g lies outside -%g to %g (coordinates are fractions of "
                              "the picture size)",
                              value, kCoordinateLimit, kCoordinateLimit);
                return malformed(path, scanner.line, text);
            }
            points[i][axis] = value;
        }
    }
    return fileOk();
}

} // namespace

FileResult readPointFile(const std::string& path, const char* kind, double (*points)[2], int count)
{
    for (int i = 0; i < count; ++i)
        points[i][0] = points[i][1] = 0.0;
    std::string text;
    FileResult result = loadTextFile(path, text);
    if (result.ok())
        result = scanPairs(path, text, points, count);
    if (!result.ok()) {
        result.message = std::string(kind) + " " + result.message;
        for (int i = 0; i < count; ++i)
            points[i][0] = points[i][1] = 0.0;
    }
    return result;
}

FileResult writePointFile(const std::string& path, const double (*points)[2], int count)
{
    std::string text;
    char line[720];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "%.9f %.9f\n", points[i][0], points[i][1]);
        text += line;
    }
    return writeFileWhole(path, text);
}
