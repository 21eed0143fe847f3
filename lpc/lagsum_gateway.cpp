// lagsum(numSamples, x, maxLag, normType): the autocorrelation of x as a
// 1 x (maxLag + 1) row. Checks the call, then hands plain arrays to lagsum.
#include <cstddef>

#include "argument_checks.h"
#include "lagsum.h"
#include "mex.h"

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[],
                                                                   int nrhs, const mxArray* prhs[])
{
    requireArgumentCount(nrhs, 4, "numSamples, x, maxLag, normType");
    requireOutputCount(nlhs, 1, "r");
    const int numSamples = truncatedInt(prhs[0], "numSamples");
    requireRealDouble(prhs[1], "x");
    const int maxLag = truncatedInt(prhs[2], "maxLag");
    const int normType = truncatedInt(prhs[3], "normType");

    const size_t available = mxGetNumberOfElements(prhs[1]);
    if (numSamples < 0)
        failWith("numSamples must not be negative, got %d", numSamples);
    if (size_t(numSamples) > available)
        failWith("numSamples (%d) exceeds the number of elements of x (%zu)", numSamples,
                 available);
    if (maxLag < 0)
        failWith("maxLag must not be negative, got %d", maxLag);
    // Lags at or past numSamples hold no data (zero sums); a tail of them is
    // allowed up to a modest size, not up to what would exhaust the host.
    if (maxLag >= numSamples && maxLag > LAGSUM_MAX_TAIL_LAG)
        failWith("maxLag (%d) must be below numSamples (%d) or at most %d: lags past the "
                 "signal hold no data",
                 maxLag, numSamples, LAGSUM_MAX_TAIL_LAG);

    plhs[0] = mxCreateDoubleMatrix(1, size_t(maxLag) + 1, mxREAL);
    // x may be empty when numSamples is 0; lagsum then reads nothing.
    lagsum(mxGetPr(plhs[0]), numSamples, mxGetPr(prhs[1]), maxLag, normType);
}

extern "C" __attribute__((visibility("default"))) const char* mexVersion(void)
{
    return "MATLAB R12 native";
}
