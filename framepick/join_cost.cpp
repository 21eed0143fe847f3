/*
 * Turns the rule picked by joinRule into a total: continuation adds nothing, repetition discards
 * the accumulated cost, and only the distance case reads the features.
 */
#include "join_cost.h"

#include "weighted_distance.h"

double joinCost(const DatabaseFrame& p, const DatabaseFrame& q, double accumulated,
                const UnitSearchSettings& settings, const double* joinWeights)
{
    switch (joinRule(p, q, settings.repeatRule)) {
    case JoinRule::continuation:
        return accumulated;
    case JoinRule::repetition:
        return REPETITION_TOTAL;
    case JoinRule::distance:
        break;
    }
    return accumulated + weightedDistance(p.mfcc, q.mfcc, joinWeights, settings.joinFeatureCount);
}
