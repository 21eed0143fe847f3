/* Host operations that the extension modules call, and the entry points they
 * export. The host (GNU Octave, MATLAB, or the in-process test host) provides
 * the operations; a module only declares them. Sizes and indices are size_t;
 * numeric data are real doubles stored column by column. */
#ifndef MEXHOST_MEX_H
#define MEXHOST_MEX_H

#include <stddef.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* Exported by every module: the host calls it once per call from the
 * workspace. plhs has room for max(nlhs, 1) arrays. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

/* Exported by some modules: the interface version they were built for. */
const char* mexVersion(void);

/* Array access. The arrays passed in belong to the host: read only. */
size_t mxGetM(const mxArray* array);
size_t mxGetN(const mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);
double* mxGetPr(const mxArray* array);
double mxGetScalar(const mxArray* array);
mxArray* mxGetCell(const mxArray* array, size_t index);
mxArray* mxGetField(const mxArray* array, size_t index, const char* name);

/* Class tests used to check arguments before reading them. */
bool mxIsDouble(const mxArray* array);
bool mxIsNumeric(const mxArray* array);
bool mxIsLogical(const mxArray* array);
bool mxIsChar(const mxArray* array);
bool mxIsCell(const mxArray* array);
bool mxIsStruct(const mxArray* array);
bool mxIsComplex(const mxArray* array);
bool mxIsSparse(const mxArray* array);

/* Text of a character array, allocated by the host; release with mxFree. */
char* mxArrayToString(const mxArray* array);
void mxFree(void* memory);
/* The same text copied into the caller's buffer of `length` bytes (at most
 * length - 1 characters and a terminating NUL): 0 when it all fit, 1 when it
 * was cut short. For character arrays only (mxIsChar). */
int mxGetString(const mxArray* array, char* buffer, size_t length);

/* A new real double matrix, all zero; it belongs to the host once stored in
 * an output slot. */
mxArray* mxCreateDoubleMatrix(size_t rows, size_t columns, mxComplexity complexity);

/* Console output and the error exit. mexErrMsgTxt does not return: the host
 * unwinds the call (in Octave and in the test host by a C++ exception, so
 * destructors of the caller's objects run). */
int mexPrintf(const char* format, ...);
#ifdef __cplusplus
[[noreturn]]
#endif
void mexErrMsgTxt(const char *message);

#ifdef __cplusplus
}
#endif

#endif
