#pragma once
// What facemarks' bench programs share: the test photograph, a clock, the
// time of one call, a median, a float image compared bit for bit, variants
// timed in turns against a reference.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dlib/array2d.h>
#include <opencv2/imgcodecs.hpp>

#include "instruction_sets.h"

// The test photograph in grey (FIXTURE_DIR is the tests' fixture folder);
// empty, with a line on standard error, when it cannot be read.
inline cv::Mat benchPhoto()
{
    const cv::Mat photo =
        cv::imread(std::string(FIXTURE_DIR) + "/astronaut_face.png", cv::IMREAD_GRAYSCALE);
    if (photo.empty())
        std::fprintf(stderr, "cannot read the photograph %s/astronaut_face.png\n", FIXTURE_DIR);
    return photo;
}

inline double benchSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Seconds a call of `work`, over `reps` calls.
inline double perCall(int reps, const std::function<void()>& work)
{
    const double start = benchSeconds();
    for (int k = 0; k < reps; ++k)
        work();
    return (benchSeconds() - start) / reps;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Same size and the same bits in every row.
inline bool sameBits(const dlib::array2d<float>& a, const dlib::array2d<float>& b)
{
    if (a.nr() != b.nr() || a.nc() != b.nc())
        return false;
    for (long r = 0; r < a.nr(); ++r)
        if (a.nc() > 0 && std::memcmp(&a[r][0], &b[r][0], size_t(a.nc()) * sizeof(float)) != 0)
            return false;
    return true;
}

// A reference against several variants of it, in turns: each turn times the
// reference, then each variant (after `choose(k)` has picked variant k), so
// that a change in the machine's pace falls on all of them alike. Per
// variant, its time and its ratio to the reference of the same turn.
struct VariantTimes {
    std::vector<double> reference;
    std::vector<std::vector<double>> times, ratios;
};

inline VariantTimes timeVariants(int turns, int reps, size_t variants,
                                 const std::function<void()>& reference,
                                 const std::function<void(size_t)>& choose,
                                 const std::function<void(size_t)>& variant)
{
    VariantTimes t;
    t.times.resize(variants);
    t.ratios.resize(variants);
    for (int turn = 0; turn < turns; ++turn) {
        t.reference.push_back(perCall(reps, reference));
        for (size_t k = 0; k < variants; ++k) {
            choose(k);
            t.times[k].push_back(perCall(reps, [&] { variant(k); }));
            t.ratios[k].push_back(t.reference.back() / t.times[k].back());
        }
    }
    return t;
}

// One line a variant: its median time (seconds times `scale`, printed with
// `decimals` decimals and `unit`), its median ratio and whether its bits
// were the reference's.
inline void printVariantTimes(const VariantTimes& t, const std::vector<InstructionSet>& sets,
                              const std::vector<bool>& same, double scale, int decimals,
                              const char* unit)
{
    for (size_t k = 0; k < sets.size(); ++k)
        std::printf("  %-6s %8.*f %s  dlib / this %.2f  %s\n", instructionSetName(sets[k]),
                    decimals, median(t.times[k]) * scale, unit, median(t.ratios[k]),
                    same[k] ? "same bits" : "DIFFERENT BITS");
}
