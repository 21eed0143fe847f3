#include "target_costs.h"

#include "weighted_distance.h"

void targetCosts(const double* sourceFrame, int numberOfFeatures, const int* states, int count,
                 const DatabaseFrame* database, const double* targetWeights, double* costs)
{
    for (int s = 0; s < count; ++s)
        costs[s] = weightedDistance(sourceFrame, database[states[s]].mfcc, targetWeights,
                                    numberOfFeatures);
}
