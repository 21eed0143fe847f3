// [a, k] = splitlev(r, p): predictor and reflection coefficients of order p
// from the autocorrelation r. Checks the call, runs the recursion over plain
// arrays and reports its failure through the host.
#include <cstddef>
#include <cstring>

#include "argument_checks.h"
#include "mex.h"
#include "splitlev.h"

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[],
                                                                   int nrhs, const mxArray* prhs[])
{
    requireArgumentCount(nrhs, 2, "r, p");
    requireOutputCount(nlhs, 2, "a, k");
    requireRealDouble(prhs[0], "r");
    const int p = truncatedInt(prhs[1], "p");

    // Orders outside 0 .. MAX_PREDICTOR_ORDER are rejected by the recursion
    // with its own message before it reads r.
    if (p >= 0 && p <= MAX_PREDICTOR_ORDER) {
        const size_t needed = size_t(splitlevValuesNeeded(p));
        const size_t available = mxGetNumberOfElements(prhs[0]);
        if (available < needed)
            failWith("r holds %zu values, order p = %d needs at least %zu (max(p + 1, 3))",
                     available, p, needed);
    }

    // The recursion writes into local storage, so a rejected order allocates
    // nothing and a failure leaves no half-filled host arrays.
    double a[MAX_PREDICTOR_ORDER + 1];
    double k[MAX_PREDICTOR_ORDER + 1];
    const SplitlevStatus status = splitlevRecursion(p, mxGetPr(prhs[0]), k, a);
    if (status.error) {
        if (status.printsM)
            mexPrintf("%d\n", status.m);
        mexErrMsgTxt(status.error);
    }

    const size_t count = size_t(p) + 1;
    plhs[0] = mxCreateDoubleMatrix(1, count, mxREAL);
    std::memcpy(mxGetPr(plhs[0]), a, count * sizeof(double));
    // The host has room for max(nlhs, 1) outputs: k only when asked for.
    if (nlhs >= 2) {
        plhs[1] = mxCreateDoubleMatrix(1, count, mxREAL);
        std::memcpy(mxGetPr(plhs[1]), k, count * sizeof(double));
    }
}

extern "C" __attribute__((visibility("default"))) const char* mexVersion(void)
{
    return "MATLAB 4 compatible";
}
