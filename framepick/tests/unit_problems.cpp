/*
 * Makes random unit selection problems that can be repeated from a seed, and exposes them as the
 * pointer records a search reads. Each generator fills the owning vectors first and calls bind()
 * last, because the records point into those vectors. Resizing or replacing a vector afterwards
 * calls for another bind(). The settings are built separately for each variant and also point into
 * the problem, so it must outlive them. Adding, removing or reordering a random draw changes
 * everything generated after it.
 */
#include "unit_problems.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

void UnitProblem::bind()
{
    database.resize(mfcc.size());
    // Resized and overwritten rather than appended to, so bind() can be repeated after the vectors
    // are edited.
    for (size_t i = 0; i < mfcc.size(); ++i)
        database[i] = DatabaseFrame {mfcc[i].data(), names[i], indices[i]};
    clusters.resize(centers.size());
    // The count comes from sizes, not from the length of the member list, which may be longer.
    for (size_t k = 0; k < centers.size(); ++k)
        clusters[k] = UnitCluster {centers[k].data(), members[k].data(), sizes[k]};
    frames = SourceFrames {source.data(), numberOfFeatures, numberOfFrames};
}

// nBest goes through as given; limiting it to the chosen clusters is left to the search's caller.
UnitSearchSettings UnitProblem::settings(int variant, int nBest) const
{
    UnitSearchSettings s;
    s.targetWeights = targetWeights.data();
    s.nBest = nBest;
    // Variant 1 joins with the target weights over the source's features; any other value joins
    // with separate weights over the full database vector, which may be longer.
    if (variant == 1) {
        s.joinWeights = targetWeights.data();
        s.joinFeatureCount = numberOfFeatures;
        s.repeatRule = true;
        s.stepTargetCost = true;
    } else {
        s.joinWeights = joinWeights.data();
        s.joinFeatureCount = numberOfMFCC;
        s.repeatRule = false;
        s.stepTargetCost = false;
    }
    return s;
}

namespace {

// Both ends are included, so an array of five is indexed with 0 to 4.
int uniform(std::mt19937_64& r, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(r);
}

std::vector<double> weightsFrom(std::mt19937_64& r, int count)
{
    std::vector<double> w(size_t(count), 1.0);
    if (uniform(r, 0, 2) == 0)
        return w; // all exactly 1.0: the fast path
    // A weight of 0.0 drops its feature from the distance, which makes more ties.
    const double choices[] = {0.5, 1.0, 2.0, 0.0, 3.0};
    for (double& x : w)
        x = choices[uniform(r, 0, 4)];
    return w;
}

} // namespace

UnitProblem tieHeavyProblem(std::mt19937_64& r, bool longerDatabaseVectors, bool nonFinite)
{
    UnitProblem p;
    p.numberOfFeatures = uniform(r, 1, 9); // below, at and past a block of eight terms
    // The extra database features have no counterpart in the source or the centres, so they count
    // in joins alone.
    p.numberOfMFCC = p.numberOfFeatures + (longerDatabaseVectors ? uniform(r, 0, 3) : 0);
    p.numberOfFrames = uniform(r, 1, 9);
    // With one level every finite feature is 0, so costs tie throughout.
    const int levels = uniform(r, 1, 3); // feature values 0 .. levels-1
    auto value = [&]() -> double {
        // The flag is tested first, so finite problems spend no draw here.
        if (nonFinite && uniform(r, 0, 40) == 0) {
            const double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
            return odd[uniform(r, 0, 2)];
        }
        return double(uniform(r, 0, levels - 1));
    };

    const int frames = uniform(r, 1, 14);
    for (int i = 0; i < frames; ++i) {
        if (i > 0 && uniform(r, 0, 3) == 0) {
            p.mfcc.push_back(p.mfcc[size_t(uniform(r, 0, i - 1))]); // duplicate vector
        } else {
            std::vector<double> v(static_cast<size_t>(p.numberOfMFCC));
            for (double& x : v)
                x = value();
            p.mfcc.push_back(v);
        }
        // Three names and five indices over at most 14 frames make repeats and continuations
        // common: name 2, index 3 can be followed by name 2, index 4.
        p.names.push_back(double(uniform(r, 1, 3)));
        p.indices.push_back(double(uniform(r, 0, 4)));
        if (nonFinite && uniform(r, 0, 15) == 0)
            p.names.back() = std::nan("");
        if (nonFinite && uniform(r, 0, 15) == 0)
            p.indices.back() = uniform(r, 0, 1) ? std::nan("") : HUGE_VAL;
    }

    const int clusterCount = uniform(r, 1, 3);
    for (int k = 0; k < clusterCount; ++k) {
        std::vector<double> c(static_cast<size_t>(p.numberOfFeatures));
        // A third of the later centres' coordinates are copied from centre 0, so clusters often
        // lie equally far from a source frame. Centres stay finite even when nonFinite is set.
        for (double& x : c)
            x = k > 0 && uniform(r, 0, 2) == 0 ? p.centers[0][&x - c.data()]
                                               : double(uniform(r, 0, levels - 1));
        p.centers.push_back(c);
        std::vector<int> m(size_t(uniform(r, 1, 7)));
        for (int& x : m)
            x = uniform(r, 0, frames - 1); // repeats allowed
        p.members.push_back(m);
        // May be less than the list: with 7 members and a size of 4, the last three must be
        // ignored.
        p.sizes.push_back(uniform(r, 1, int(m.size())));
    }

    for (int i = 0; i < p.numberOfFeatures * p.numberOfFrames; ++i)
        p.source.push_back(value());
    p.targetWeights = weightsFrom(r, p.numberOfFeatures);
    p.joinWeights = weightsFrom(r, p.numberOfMFCC);
    p.bind();
    return p;
}

// recordings and clusterCount must be at least 1: one is a divisor, the other bounds a draw.
UnitProblem realisticProblem(unsigned seed, int databaseFrames, int features, int recordings,
                             int clusterCount, int sourceFrames)
{
    std::mt19937_64 r(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    UnitProblem p;
    p.numberOfFeatures = features;
    p.numberOfMFCC = features;
    p.numberOfFrames = sourceFrames;

    p.centers.resize(size_t(clusterCount));
    for (auto& c : p.centers) {
        c.resize(size_t(features));
        for (double& x : c)
            x = 2.0 * normal(r);
    }
    p.members.resize(size_t(clusterCount));

    // A trajectory dwells near one centre for a few frames, then glides to
    // another, with a little frame-to-frame noise: what speech features do.
    auto trajectory = [&](int length, auto&& emit) {
        int k = uniform(r, 0, clusterCount - 1);
        std::vector<double> x(p.centers[size_t(k)]);
        int dwell = 0;
        for (int f = 0; f < length; ++f) {
            // The test comes before the decrement, so a drawn dwell of 3 holds the centre for 4
            // frames. The next draw may pick the same centre again.
            if (dwell-- <= 0) {
                k = uniform(r, 0, clusterCount - 1);
                dwell = uniform(r, 3, 12);
            }
            // Each step leaves 0.6 of the gap to the centre, before noise: 0.6, 0.36, then 0.216.
            for (int i = 0; i < features; ++i)
                x[size_t(i)] =
                    0.6 * x[size_t(i)] + 0.4 * p.centers[size_t(k)][size_t(i)] + 0.3 * normal(r);
            emit(f, k, x);
        }
    };

    const int perRecording = databaseFrames / recordings;
    for (int rec = 0; rec < recordings; ++rec) {
        // The last recording takes the remainder: 2001 frames in 10 recordings give nine of 200
        // and one of 201.
        const int length =
            rec < recordings - 1 ? perRecording : databaseFrames - perRecording * (recordings - 1);
        trajectory(length, [&](int f, int, const std::vector<double>& x) {
            p.mfcc.push_back(x);
            // Indices restart at 1 under a new name, so consecutive frames continue each other
            // within a recording but not across its end.
            p.names.push_back(double(rec + 1));
            p.indices.push_back(double(f + 1));
        });
    }
    // Members: each frame joins the cluster whose centre is nearest.
    for (size_t i = 0; i < p.mfcc.size(); ++i) {
        int best = 0;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (int k = 0; k < clusterCount; ++k) {
            double s = 0.0;
            for (int f = 0; f < features; ++f) {
                const double d = p.mfcc[i][size_t(f)] - p.centers[size_t(k)][size_t(f)];
                s += d * d;
            }
            // Squared distances order the same as their roots; on a tie the lower cluster keeps
            // the frame.
            if (s < bestDistance) {
                bestDistance = s;
                best = k;
            }
        }
        p.members[size_t(best)].push_back(int(i));
    }
    for (auto& m : p.members) {
        // Frame 0 may then belong to two clusters.
        if (m.empty())
            m.push_back(0); // keep every cluster usable
        p.sizes.push_back(int(m.size()));
    }

    p.source.resize(size_t(features) * size_t(sourceFrames));
    trajectory(sourceFrames, [&](int f, int, const std::vector<double>& x) {
        std::copy(x.begin(), x.end(), p.source.begin() + ptrdiff_t(f) * features);
    });
    p.targetWeights.assign(size_t(features), 1.0);
    p.joinWeights.assign(size_t(features), 1.0);
    p.bind();
    return p;
}

UnitProblem changingSourceProblem(unsigned seed, int databaseFrames, int features, int recordings,
                                  int clusterCount, int sourceFrames)
{
    UnitProblem p =
        realisticProblem(seed, databaseFrames, features, recordings, clusterCount, sourceFrames);
    std::mt19937_64 r(seed + 1);
    std::normal_distribution<double> normal(0.0, 1.0);
    int k = -1;
    for (int f = 0; f < sourceFrames; ++f) {
        int next = uniform(r, 0, clusterCount - 1);
        // With a single cluster the redraw would never end, hence the guard. The initial k of -1
        // lets the first frame take any cluster.
        if (clusterCount > 1)
            while (next == k)
                next = uniform(r, 0, clusterCount - 1);
        k = next;
        for (int i = 0; i < features; ++i)
            p.source[size_t(f) * size_t(features) + size_t(i)] =
                p.centers[size_t(k)][size_t(i)] + 0.3 * normal(r);
    }
    p.bind();
    return p;
}

std::string recordingFileName(double name)
{
    char text[32];
    // Pads to four digits and drops any fraction: 82 gives a0082.wav.
    std::snprintf(text, sizeof text, "a%04d.wav", int(name));
    return text;
}
