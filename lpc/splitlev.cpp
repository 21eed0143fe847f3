#include "splitlev.h"

#include <cmath>
#include <cstdio>

namespace {

SplitlevStatus failure(const char* message)
{
    SplitlevStatus s;
    s.error = message;
    return s;
}

} // namespace

SplitlevStatus splitlevRecursion(int p, const double* r, double* k, double* a)
{
    if (p > MAX_PREDICTOR_ORDER)
        return failure("Order > MAX_PREDICTOR_ORDER (100) ");
    if (p < 0)
        return failure("Order < 0: p must not be negative");
    a[0] = 1;
    k[0] = 1;
    if (r[0] < 1.0E-8)
        return failure("r[0] < 1.0E-8");
    if (p == 0)
        return {};

    k[1] = -r[1] / r[0];
    if (std::fabs(k[1]) >= 1)
        return failure(" k[1] >= 1 ");
    if (p == 1) {
        a[1] = k[1];
        return {};
    }

    // Inner coefficients, up to the middle, of the symmetric polynomials of
    // degree n (symCur) and n - 1 (symPrev).
    double symCur[MAX_PREDICTOR_ORDER / 2 + 1];
    double symPrev[MAX_PREDICTOR_ORDER / 2 + 1];

    // Start from p_1 = 1 + z^-1 and p_2 = 1 + 2 k[1] z^-1 + z^-2.
    double tauPrev = r[0] + r[1];
    double tau = (r[0] + r[2]) + 2 * r[1] * k[1];
    double alpha = tau / tauPrev;
    k[2] = 1 - alpha / (1 + k[1]);
    if (std::fabs(k[2]) >= 1)
        return failure(" k[2] >= 1 ");
    symPrev[0] = 2 * k[1];
    // p_3 = (1 + z^-1) p_2 - alpha z^-1 p_1, simplified with k[1] = -r[1]/r[0].
    symCur[0] = -(r[1] + r[2]) / tauPrev;

    // symCur holds p_{m+1}, symPrev p_m, tau belongs to p_m.
    for (int m = 2; m <= p - 1; ++m) {
        const int h = m / 2;
        tauPrev = tau;
        tau = r[0] + r[m + 1];
        for (int i = 0; i < h; ++i)
            tau = (r[i + 1] + r[m - i]) * symCur[i] + tau;
        if (m % 2 == 1)
            tau = r[h + 1] * symCur[h] + tau;

        alpha = tau / tauPrev;
        k[m + 1] = 1 - alpha / (1 + k[m]);
        if (std::fabs(k[m + 1]) >= 1) {
            SplitlevStatus s = failure(" k[m+1] >= 1 ");
            s.printsM = true;
            s.m = m;
            return s;
        }

        // p_{m+2} = (1 + z^-1) p_{m+1} - alpha z^-1 p_m, in place.
        for (int i = 0; i < h; ++i) {
            const double t = symCur[i];
            symCur[i] = symPrev[i];
            symPrev[i] = t;
        }
        int s;
        if (m % 2 == 1) {
            symPrev[h] = symCur[h];
            s = h;
        } else {
            symCur[h] = 2 * symPrev[h - 1] - alpha * symCur[h - 1];
            s = h - 1;
        }
        // Descending, so that symCur[i - 1] still holds p_m's coefficient.
        for (int i = s; i >= 1; --i)
            symCur[i] = symPrev[i] + symPrev[i - 1] - alpha * symCur[i - 1];
        symCur[0] = symPrev[0] + 1 - alpha;
    }

    // (1 - z^-1) A(z) = p_{p+1}(z) - (1 + k[p]) z^-1 p_p(z).
    a[1] = symCur[0] - k[p];
    const int L = (p + 1) / 2;
    for (int m = 2; m <= L; ++m)
        a[m] = a[m - 1] + symCur[m - 1] - (1 + k[p]) * symPrev[m - 2];
    for (int m = L + 1; m <= p - 1; ++m)
        a[m] = a[m - 1] + symCur[p - m] - (1 + k[p]) * symPrev[p - m];
    a[p] = k[p];
    return {};
}

SplitlevStatus splitlev(int p, const double* r, double* k, double* a)
{
    const SplitlevStatus s = splitlevRecursion(p, r, k, a);
    if (s.printsM)
        std::printf("%d\n", s.m);
    return s;
}
