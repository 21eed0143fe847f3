#include "number_pairs.h"

#include <cmath>

InputStatus readNumberPairs(const char* path, double (*points)[2], int count)
{
    for (int i = 0; i < count; ++i)
        points[i][0] = points[i][1] = 0.0;

    FILE* file = std::fopen(path, "r");
    if (!file)
        return InputStatus::CannotOpen;

    InputStatus status = InputStatus::Ok;
    for (int i = 0; i < count && status == InputStatus::Ok; ++i) {
        double x = 0.0, y = 0.0;
        int got = std::fscanf(file, "%lf %lf", &x, &y);
        if (got != 2) {
            // A short read at the end of the file means missing numbers; a
            // short read anywhere else means the scanner met other text.
            status = std::feof(file) ? InputStatus::TooFewNumbers : InputStatus::NotANumber;
            break;
        }
        // "%lf" also accepts inf and nan: they are not usable coordinates.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            status = InputStatus::NotANumber;
            break;
        }
        points[i][0] = x;
        points[i][1] = y;
    }
    std::fclose(file);
    if (status != InputStatus::Ok)
        for (int i = 0; i < count; ++i)
            points[i][0] = points[i][1] = 0.0;
    return status;
}

const char* describeInputStatus(InputStatus status)
{
    switch (status) {
    case InputStatus::Ok:
        return "read";
    case InputStatus::CannotOpen:
        return "cannot be opened";
    case InputStatus::TooFewNumbers:
        return "holds fewer number pairs than needed";
    case InputStatus::NotANumber:
        return "holds text that is not a number";
    }
    return "unusable";
}
