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

#include "bench_timing.h"
#include "fhog_filters.h"

using FeatureImage = dlib::array<dlib::array2d<float>>;

int main()
{
    const cv::Mat photo = benchPhoto();
    if (photo.empty())
        return 1;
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
        const std::vector<InstructionSet> sets = availableInstructionSets();
        std::vector<bool> same;
        std::vector<FhogFilterScratch> scratch(sets.size());
        dlib::array2d<float> saliency;
        for (size_t k = 0; k < sets.size(); ++k) {
            forceFhogInstructionSet(sets[k]);
            bool equal = true;
            for (size_t b = 0; b < banks.size(); ++b) {
                applyFhogFilters(banks[b], feats, saliency, scratch[k]);
                equal = equal && sameBits(saliency, expected[b]);
            }
            same.push_back(equal);
        }

        const VariantTimes t = timeVariants(
            runs, reps, sets.size(),
            [&] {
                for (size_t b = 0; b < banks.size(); ++b)
                    dlib::impl::apply_filters_to_fhog(banks[b], feats, expected[b]);
            },
            [&](size_t k) { forceFhogInstructionSet(sets[k]); },
            [&](size_t k) {
                for (const FhogFilterBank& w : banks)
                    applyFhogFilters(w, feats, saliency, scratch[k]);
            });
        forceFhogInstructionSet(initial);

        std::printf("picture %d x %d, features %ld x %ld x %lu: dlib %.1f us\n", size.width,
                    size.height, feats[0].nr(), feats[0].nc(), feats.size(),
                    median(t.reference) * 1e6);
        printVariantTimes(t, sets, same, 1e6, 1, "us");
    }
    return 0;
}
