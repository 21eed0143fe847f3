#pragma once

#include "unit_records.h"

// The total that replaces the accumulated cost when the same frame of the
// same recording is repeated (first variant only).
constexpr double REPETITION_TOTAL = 1e7;

enum class JoinRule { continuation, repetition, distance };

// Which rule joins previous frame p to current frame q, tested in this order:
// p directly precedes q in the same recording; (repeatRule) p is the same
// frame of the same recording as q; otherwise the feature distance.
inline JoinRule joinRule(const DatabaseFrame& p, const DatabaseFrame& q, bool repeatRule)
{
    if (p.name == q.name) {
        if (p.index == q.index - 1.0)
            return JoinRule::continuation;
        if (repeatRule && p.index == q.index)
            return JoinRule::repetition;
    }
    return JoinRule::distance;
}

// Candidate total of moving from p, whose accumulated cost is accumulated, to
// q. joinWeights == nullptr means all 1.0; settings.joinWeights is not read.
double joinCost(const DatabaseFrame& p, const DatabaseFrame& q, double accumulated,
                const UnitSearchSettings& settings, const double* joinWeights);
