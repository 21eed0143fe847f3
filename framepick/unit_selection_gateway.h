#pragma once

#include "mex.h"

// The two deliverables built from the one gateway.
enum class UnitSelectionVariant { framepick, framepick2 };

// The whole call of framepick / framepick2: usage text, argument checks and
// conversion, size lines, preselection, N-best limit, the timed search, the
// result column and the timing report.
void unitSelectionGateway(UnitSelectionVariant variant, int nlhs, mxArray* plhs[], int nrhs,
                          const mxArray* prhs[]);
