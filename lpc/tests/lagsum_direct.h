// The straightforward double loop over lags and samples: one lag at a time.
// Kept as the reference that the blocked routine must match bit for bit, and
// as the baseline of the benchmark.
#pragma once

inline void lagsumDirect(double* r, int numSamples, const double* x, int maxLag, int normType)
{
    for (int lag = 0; lag <= maxLag; ++lag) {
        r[lag] = 0;
        for (int j = 0; j + lag < numSamples; ++j)
            r[lag] = x[j] * x[j + lag] + r[lag];
        if (normType == 1)
            r[lag] = r[lag] / (numSamples - lag);
        if (normType == 2)
            r[lag] = r[lag] / numSamples;
    }
}
