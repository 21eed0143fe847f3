#include "fap_agreement.h"

#include <algorithm>
#include <cmath>

#include "face_reconstruction.h"

namespace {

// The change since frame 0 of frames first..frames-1.
std::vector<double> changes(const FapStream& stream, int fap, size_t first, size_t frames)
{
    std::vector<double> values;
    for (size_t k = first; k < frames; ++k)
        values.push_back(fapChange(stream, static_cast<int>(k), fap));
    return values;
}

// Over the frames where a[k] and b[k + lag] both exist: the sums of
// (a - mean a)(b - mean b) and (a - mean a)^2 and (b - mean b)^2, and the count.
struct Moments {
    double ab = 0, aa = 0, bb = 0;
    size_t n = 0;
};

Moments momentsAt(const std::vector<double>& a, const std::vector<double>& b, int lag)
{
    Moments m;
    double sa = 0, sb = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        const long j = static_cast<long>(k) + lag;
        if (j < 0 || j >= static_cast<long>(b.size()))
            continue;
        sa += a[k];
        sb += b[j];
        ++m.n;
    }
    if (m.n == 0)
        return m;
    const double ma = sa / m.n, mb = sb / m.n;
    for (size_t k = 0; k < a.size(); ++k) {
        const long j = static_cast<long>(k) + lag;
        if (j < 0 || j >= static_cast<long>(b.size()))
            continue;
        m.ab += (a[k] - ma) * (b[j] - mb);
        m.aa += (a[k] - ma) * (a[k] - ma);
        m.bb += (b[j] - mb) * (b[j] - mb);
    }
    return m;
}

// Pearson correlation of a[k] with b[k + lag] over the frames both cover.
double correlationAt(const std::vector<double>& a, const std::vector<double>& b, int lag)
{
    const Moments m = momentsAt(a, b, lag);
    if (m.n < 3)
        return 0;
    return m.aa > 0 && m.bb > 0 ? m.ab / std::sqrt(m.aa * m.bb) : 0;
}

// Adds the squares of b[k + lag] - a[k] over the frames both cover to
// `squares`, and their number to `count`.
void addSquaresAt(const std::vector<double>& a, const std::vector<double>& b, int lag,
                  double& squares, size_t& count)
{
    for (size_t k = 0; k < a.size(); ++k) {
        const long j = static_cast<long>(k) + lag;
        if (j < 0 || j >= static_cast<long>(b.size()))
            continue;
        squares += (b[j] - a[k]) * (b[j] - a[k]);
        ++count;
    }
}

} // namespace

std::vector<FapGroup> fapGroups()
{
    return {{"jaw", {3, 14}},
            {"inner lips", {4, 5, 8, 9, 10, 11, 16, 17}},
            {"outer lips", {51, 52, 55, 56, 57, 58}},
            {"lip corners", {6, 7, 53, 54}},
            {"brows", {31, 32, 33, 34, 35, 36}}};
}

GroupAgreement compareGroup(const FapStream& input, const FapStream& recovered,
                            const FapGroup& group, int maxLag, int skip)
{
    GroupAgreement g;
    const size_t all = std::min(input.frames.size(), recovered.frames.size());
    const size_t first = std::min<size_t>(all, static_cast<size_t>(std::max(0, skip)));
    const size_t frames = all - first;
    std::vector<std::vector<double>> a, b;
    for (int fap : group.faps) {
        std::vector<double> in = changes(input, fap, first, all);
        const auto [low, high] = std::minmax_element(in.begin(), in.end());
        if (frames < 3 || *high - *low <= 0)
            continue;
        g.range += *high - *low;
        a.push_back(std::move(in));
        b.push_back(changes(recovered, fap, first, all));
    }
    g.fapsCompared = static_cast<int>(a.size());
    if (a.empty())
        return g;
    g.range /= a.size();
    double squares = 0;
    size_t count = 0;
    for (size_t f = 0; f < a.size(); ++f) {
        g.correlation += correlationAt(a[f], b[f], 0) / a.size();
        addSquaresAt(a[f], b[f], 0, squares, count);
    }
    g.rms = std::sqrt(squares / count);
    g.bestCorrelation = -2;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double mean = 0;
        for (size_t f = 0; f < a.size(); ++f)
            mean += correlationAt(a[f], b[f], lag) / a.size();
        if (mean > g.bestCorrelation) {
            g.bestCorrelation = mean;
            g.bestLag = lag;
        }
    }
    double lagSquares = 0;
    size_t lagCount = 0;
    for (size_t f = 0; f < a.size(); ++f)
        addSquaresAt(a[f], b[f], g.bestLag, lagSquares, lagCount);
    g.bestLagRms = lagCount > 0 ? std::sqrt(lagSquares / lagCount) : 0;

    // One gain for the group, an offset per FAP: the residual of b - mean b
    // against gain * (a - mean a) is ab^2/aa summed away from bb.
    std::vector<Moments> moments;
    double ab = 0, aa = 0;
    size_t covered = 0;
    for (size_t f = 0; f < a.size(); ++f) {
        moments.push_back(momentsAt(a[f], b[f], g.bestLag));
        ab += moments.back().ab;
        aa += moments.back().aa;
        covered += moments.back().n;
    }
    if (aa > 0 && covered > 0) {
        g.gain = ab / aa;
        double residual = 0;
        for (const Moments& m : moments)
            residual += m.bb - 2 * g.gain * m.ab + g.gain * g.gain * m.aa;
        g.residualRms = std::sqrt(std::max(0.0, residual) / covered);
    }
    return g;
}
