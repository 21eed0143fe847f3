#pragma once

#include "unit_records.h"

// costs[s] = weighted distance between the source frame and the mfcc of the
// database frame at states[s], over numberOfFeatures components.
// targetWeights == nullptr means all 1.0.
void targetCosts(const double* sourceFrame, int numberOfFeatures, const int* states, int count,
                 const DatabaseFrame* database, const double* targetWeights, double* costs);
