// The exported entry of framepick, and of framepick2 when built with
// FRAMEPICK_VARIANT=2.
#include "mex.h"
#include "unit_selection_gateway.h"

#ifndef FRAMEPICK_VARIANT
#define FRAMEPICK_VARIANT 1
#endif

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[],
                                                                   int nrhs, const mxArray* prhs[])
{
    unitSelectionGateway(FRAMEPICK_VARIANT == 2 ? UnitSelectionVariant::framepick2
                                                : UnitSelectionVariant::framepick,
                         nlhs, plhs, nrhs, prhs);
}
