// The face detector's five filter banks over one feature image: dlib's own
// application (dlib::impl::apply_filters_to_fhog, as compiled here) against
// applyFhogFilters in each instruction set the processor runs, on the
// features of the photograph at the fit search's size (109 x 109) and at a
// frame's (720 x 528). A bench program, not a test: the figures depend on the
// machine and its load.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "fhog_filters.h"

namespace {

using FeatureImage = dlib::array<dlib::array2d<float>>;

double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Seconds a call of `work`, over `reps` calls.
double perCall(int reps, const std::function<void()>& work)
{
    const double start = seconds();
    for (int k = 0; k < reps; ++k)
        work();
    return (seconds() - start) / reps;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool sameBits(const dlib::array2d<float>& a, const dlib::array2d<float>& b)
{
    if (a.nr() != b.nr() || a.nc() != b.nc())
        return false;
    for (long r = 0; r < a.nr(); ++r)
        if (std::memcmp(&a[r][0], &b[r][0], size_t(a.nc()) * sizeof(float)) != 0)
            return false;
    return true;
}

} // namespace

int main()
{
    const cv::Mat photo =
        cv::imread(std::string(FIXTURE_DIR) + "/astronaut_face.png", cv::IMREAD_GRAYSCALE);
    if (photo.empty()) {
        std::fprintf(stderr, "cannot read the photograph\n");
        return 1;
    }
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    const auto& scanner = detector.get_scanner();
    std::vector<FhogFilterBank> banks;
    for (unsigned long i = 0; i < detector.num_detectors(); ++i)
        banks.push_back(scanner.build_fhog_filterbank(detector.get_w(i)));

    std::printf("five banks over one feature image, median per application of all five "
                "(the ratio: median of the turns' ratios)\n");
    for (cv::Size size : {cv::Size(109, 109), cv::Size(720, 528)}) {
        cv::Mat sized;
        cv::resize(photo, sized, size, 0, 0, cv::INTER_AREA);
        FeatureImage feats;
        dlib::extract_fhog_features(
            dlib::cv_image<unsigned char>(sized), feats, int(scanner.get_cell_size()),
            int(scanner.get_fhog_window_height()), int(scanner.get_fhog_window_width()));
        // About a twentieth of a second a timing on either size; dlib and
        // each variant take turns, so that a change in the machine's speed
        // touches them all alike.
        const int reps = size.width < 200 ? 200 : 10;
        const int runs = 21;

        dlib::array2d<float> expected[5];
        for (size_t b = 0; b < banks.size(); ++b)
            dlib::impl::apply_filters_to_fhog(banks[b], feats, expected[b]);
        const InstructionSet initial = selectedFhogInstructionSet();
        std::vector<InstructionSet> sets;
        std::vector<bool> same;
        std::vector<FhogFilterScratch> scratch;
        dlib::array2d<float> saliency;
        for (InstructionSet set :
             {InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512}) {
            if (!forceFhogInstructionSet(set))
                continue;
            sets.push_back(set);
            scratch.emplace_back();
            bool equal = true;
            for (size_t b = 0; b < banks.size(); ++b) {
                applyFhogFilters(banks[b], feats, saliency, scratch.back());
                equal = equal && sameBits(saliency, expected[b]);
            }
            same.push_back(equal);
        }

        std::vector<double> dlibTimes;
        std::vector<std::vector<double>> times(sets.size()), ratios(sets.size());
        for (int run = 0; run < runs; ++run) {
            dlibTimes.push_back(perCall(reps, [&] {
                for (size_t b = 0; b < banks.size(); ++b)
                    dlib::impl::apply_filters_to_fhog(banks[b], feats, expected[b]);
            }));
            for (size_t k = 0; k < sets.size(); ++k) {
                forceFhogInstructionSet(sets[k]);
                times[k].push_back(perCall(reps, [&] {
                    for (const FhogFilterBank& w : banks)
                        applyFhogFilters(w, feats, saliency, scratch[k]);
                }));
                ratios[k].push_back(dlibTimes.back() / times[k].back());
            }
        }
        forceFhogInstructionSet(initial);

        std::printf("picture %d x %d, features %ld x %ld x %lu: dlib %.1f us\n", size.width,
                    size.height, feats[0].nr(), feats[0].nc(), feats.size(),
                    median(dlibTimes) * 1e6);
        for (size_t k = 0; k < sets.size(); ++k)
            std::printf("  %-6s %8.1f us  dlib / this %.2f  %s\n", instructionSetName(sets[k]),
                        median(times[k]) * 1e6, median(ratios[k]),
                        same[k] ? "same bits" : "DIFFERENT BITS");
    }
    return 0;
}
