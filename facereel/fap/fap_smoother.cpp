#include "fap_smoother.h"

FapSmoother::FapSmoother()
{
    setupFapKalman(filter_);
}

void FapSmoother::update(const FapChannel listOfFaps[kFapCount], const HeadRotation& headRotation)
{
    predictFapKalman(filter_);

    float* z = measurement_;
    for (int i = 0; i < kFapCount; ++i)
        if (i < 47 || i > 49)
            z[i] = static_cast<float>(listOfFaps[i].value);
    // Each step's rotation is that step's only: the sums carry the head's
    // rotation over the run.
    for (int r = 0; r < 3; ++r) {
        const int i = 47 + r;
        headAngleSum_[r] =
            static_cast<float>(headAngleSum_[r] + 2 * headRotation.angle[r] / listOfFaps[i].unit);
        z[i] = headAngleSum_[r];
    }

    correctFapKalman(filter_, z);
}

void FapSmoother::filteredValues(double values[kFapCount]) const
{
    for (int f = 1; f <= kFapCount; ++f)
        values[f - 1] = filtered(f);
}
