#include "argument_checks.h"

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
    return array != nullptr && !mxIsChar(array) && !mxIsCell(array) && !mxIsStruct(array) &&
           !mxIsComplex(array) && !mxIsSparse(array) && mxGetNumberOfElements(array) >= 1;
}
