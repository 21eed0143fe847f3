#include "argument_checks.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

void failWith(const char* format, ...)
{
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    mexErrMsgTxt(message);
}

bool isRealDouble(const mxArray* array)
{
    return array != nullptr && mxIsDouble(array) && !mxIsComplex(array) && !mxIsSparse(array);
}

bool isRealNumber(const mxArray* array)
{
    // Numeric or logical, so that function handles and objects, which the
    // host cannot read as a number, are refused here with a message.
    return array != nullptr && (mxIsNumeric(array) || mxIsLogical(array)) && !mxIsComplex(array) &&
           !mxIsSparse(array) && mxGetNumberOfElements(array) >= 1;
}

void requireArgumentCount(int nrhs, int expected, const char* usage)
{
    if (nrhs < expected)
        failWith("expected %d arguments (%s), got %d", expected, usage, nrhs);
}

void requireOutputCount(int nlhs, int most, const char* outputs)
{
    if (nlhs > most)
        failWith("returns at most %d output%s (%s), %d asked for", most, most == 1 ? "" : "s",
                 outputs, nlhs);
}

void requireRealDouble(const mxArray* array, const char* name)
{
    if (!isRealDouble(array))
        failWith("%s must be a real double array (not complex, sparse or of another class)", name);
}

int truncatedInt(const mxArray* array, const char* name)
{
    // Any real numeric class reads through mxGetScalar (int32(10) is 10);
    // text, containers, complex and empty values are refused.
    if (!isRealNumber(array))
        failWith("%s must be a real number", name);
    const double value = std::trunc(mxGetScalar(array));
    // Compared as doubles: the conversion below is defined only in range.
    if (!(value >= -2147483647.0 && value <= 2147483646.0))
        failWith("%s must be finite and between -2147483647 and 2147483646", name);
    return int(value);
}
