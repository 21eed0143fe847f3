// Predictor and reflection coefficients from an autocorrelation sequence by
// the split Levinson recursion of Delsarte and Genin. Plain arrays only:
// nothing here knows of the host.
#pragma once

constexpr int MAX_PREDICTOR_ORDER = 100;

// Outcome of a run. On failure `error` holds the message text (exact, spaces
// included); when the failing step reports its recursion index first,
// `printsM` is set and `m` is the value to print as "%d\n" before the error.
struct SplitlevStatus {
    const char* error = nullptr; // null on success
    bool printsM = false;
    int m = 0;
};

// The values of r the recursion reads for an accepted order p (0 .. MAX_PREDICTOR_ORDER):
// max(p + 1, 3).
constexpr int splitlevValuesNeeded(int p)
{
    return p + 1 > 3 ? p + 1 : 3;
}

// The recursion itself: reads r[0 .. max(p, 2)] (r[0 .. p] for p < 2), writes
// k[0 .. p] and a[0 .. p], prints nothing. p = 0 gives a = k = (1), p = 1 the
// order-1 result a = k = (1, -r[1]/r[0]); both pass the same checks of r[0]
// and |k[1]|. On failure, what was written before it stays: a[0] = k[0] = 1
// once the order is accepted, and k[1] up to the offending coefficient.
// No allocation: two fixed arrays of MAX_PREDICTOR_ORDER / 2 + 1 doubles.
SplitlevStatus splitlevRecursion(int p, const double* r, double* k, double* a);

// Host-free use: runs the recursion and, when the failing step reports its
// index, prints it as "%d\n" on standard output. The caller reports the error.
SplitlevStatus splitlev(int p, const double* r, double* k, double* a);
