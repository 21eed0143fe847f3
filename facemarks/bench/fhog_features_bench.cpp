// The detector's FHOG features of one picture: dlib's own extraction
// (dlib::extract_fhog_features, as compiled here) against extractFhogFeatures
// in each instruction set the processor runs, on the photograph grey at a
// frame's sizes (640 x 360 and 720 x 528) and at the fit check's (110 x 110),
// with the detector's cell size and window padding. A bench program, not a
// test: the figures depend on the machine and its load.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms/fhog.h>
#include <dlib/opencv/cv_image.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench_timing.h"
#include "fhog_features.h"

namespace {

bool sameFeatures(const FhogFeatureImage& a, const FhogFeatureImage& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t p = 0; p < a.size(); ++p)
        if (!sameBits(a[p], b[p]))
            return false;
    return true;
}

} // namespace

int main()
{
    const cv::Mat photo = benchPhoto();
    if (photo.empty())
        return 1;
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    const auto& scanner = detector.get_scanner();
    const int cell = int(scanner.get_cell_size());
    const int rowsPadding = int(scanner.get_fhog_window_height());
    const int colsPadding = int(scanner.get_fhog_window_width());

    std::printf("FHOG features of one grey picture, median ms per picture "
                "(the ratio: median of the turns' ratios)\n");
    for (cv::Size size : {cv::Size(640, 360), cv::Size(720, 528), cv::Size(110, 110)}) {
        cv::Mat sized;
        cv::resize(photo, sized, size, 0, 0, cv::INTER_AREA);
        const dlib::cv_image<unsigned char> image(sized);
        // About a fiftieth of a second a timing; dlib and each variant take
        // turns, so that a change in the machine's speed touches them all alike.
        const int reps = std::max(1, 5000000 / (size.width * size.height));
        const int runs = 21;

        FhogFeatureImage expected;
        dlib::extract_fhog_features(image, expected, cell, rowsPadding, colsPadding);
        const InstructionSet initial = selectedFhogFeatureInstructionSet();
        const std::vector<InstructionSet> sets = availableInstructionSets();
        std::vector<bool> same;
        std::vector<FhogFeatureScratch> scratch(sets.size());
        FhogFeatureImage hog;
        for (size_t k = 0; k < sets.size(); ++k) {
            forceFhogFeatureInstructionSet(sets[k]);
            extractFhogFeatures(image, hog, cell, rowsPadding, colsPadding, scratch[k]);
            same.push_back(sameFeatures(hog, expected));
        }

        const VariantTimes t = timeVariants(
            runs, reps, sets.size(),
            [&] { dlib::extract_fhog_features(image, expected, cell, rowsPadding, colsPadding); },
            [&](size_t k) { forceFhogFeatureInstructionSet(sets[k]); },
            [&](size_t k) {
                extractFhogFeatures(image, hog, cell, rowsPadding, colsPadding, scratch[k]);
            });
        forceFhogFeatureInstructionSet(initial);

        std::printf("picture %d x %d, features %ld x %ld x %lu: dlib %.3f ms\n", size.width,
                    size.height, expected[0].nr(), expected[0].nc(), expected.size(),
                    median(t.reference) * 1e3);
        printVariantTimes(t, sets, same, 1e3, 3, "ms");
    }
    return 0;
}
