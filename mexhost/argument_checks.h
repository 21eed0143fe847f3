// Checks shared by the gateways: a malformed call ends with a host error that
// names the argument and says what is wrong, instead of reading memory that
// is not there.
#pragma once

#include "mex.h"

// mexErrMsgTxt with a printf format.
[[noreturn]] void failWith(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A real, full double array (null is not).
bool isRealDouble(const mxArray* array);

// A value read as one number with mxGetScalar: any real numeric or logical
// class (int32(3) is 3); text, containers, complex, sparse and empty values
// are not.
bool isRealNumber(const mxArray* array);
