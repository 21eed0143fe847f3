// Autocorrelation of a signal for lags 0 to maxLag, with a choice of
// normalisation. Plain arrays only: nothing here knows of the host.
#pragma once

// Largest maxLag the callers accept beyond the signal (an 8 MiB result): lags
// at or past numSamples hold no data, so a longer tail only exhausts memory.
constexpr int LAGSUM_MAX_TAIL_LAG = (1 << 20) - 1;

// Writes r[0 .. maxLag] from x[0 .. numSamples - 1]:
//   r[lag] = sum over j = 0, 1, ... while j + lag < numSamples of x[j] * x[j + lag],
// a running sum in increasing j; then normType 1 divides by (numSamples - lag)
// (unbiased), normType 2 by numSamples (biased), any other value keeps the raw
// sums. Reads only x[0 .. numSamples - 1]; writes nothing when maxLag < 0.
// Lags at or beyond numSamples have an empty sum; with normType 1 the lag
// equal to numSamples gives 0 / 0 = NaN. No allocation.
void lagsum(double* r, int numSamples, const double* x, int maxLag, int normType);
