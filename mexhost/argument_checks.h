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
// class (int32(3) is 3); text, containers, function handles, complex, sparse
// and empty values are not.
bool isRealNumber(const mxArray* array);

// Ends the call when fewer than `expected` arguments are given (arguments
// past the last one are ignored); `usage` lists the arguments, e.g.
// "numSamples, x, maxLag, normType".
void requireArgumentCount(int nrhs, int expected, const char* usage);

// Ends the call when more outputs are asked for than the module makes.
void requireOutputCount(int nlhs, int most, const char* outputs);

// Ends the call unless the array is a real, full double array.
void requireRealDouble(const mxArray* array, const char* name);

// The first element of a real numeric argument, truncated toward zero to an
// int. Ends the call for text, cells, structures, complex, sparse or empty
// arguments, NaN, infinities and values outside -2147483647 .. 2147483646
// (so that value + 1 is an int too).
int truncatedInt(const mxArray* array, const char* name);
