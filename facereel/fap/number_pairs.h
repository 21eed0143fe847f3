#pragma once
#include <cstdio>

// Outcome of reading a text input of white-space separated number pairs.
enum class InputStatus {
    Ok,
    CannotOpen,
    TooFewNumbers, // the file ends before the last pair
    NotANumber,    // text that does not parse as a decimal number, or inf/nan
};

// Reads `count` pairs with "%lf %lf" from the start of `path` into
// points[i][0] (x) and points[i][1] (y); anything after the last pair is
// ignored. On any status but Ok the points are left fully defined (zero
// where nothing was read), so no caller can read an undefined value.
InputStatus readNumberPairs(const char* path, double (*points)[2], int count);

// Short description of a failed status for the one-line error message.
const char* describeInputStatus(InputStatus status);
