#pragma once
// dlib's HOG face detector, run level by level over its image pyramid so that
// two threads can share one search. The detections are those of
// dlib::object_detector's own call, bit for bit and in the same order: the
// same pyramid, features and filters per level, each filter bank's
// detections gathered level after level and sorted as dlib sorts them, and
// the same non-maximum suppression. Only which thread computes a level
// changes.
#include <atomic>
#include <utility>
#include <vector>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>

#include "fhog_features.h"
#include "fhog_filters.h"

class HelperThread;

using FaceScanner = dlib::scan_fhog_pyramid<dlib::pyramid_down<6>>;

// One pyramid level's picture (level 0 is the searched image itself), its
// features, and each filter bank's detections on it; kept from search to
// search so that a search of the same size allocates nothing new.
struct FaceScanLevel {
    dlib::array2d<unsigned char> picture;
    dlib::array<dlib::array2d<float>> features;
    FhogFeatureScratch featureScratch;
    dlib::array2d<float> saliency;
    FhogFilterScratch filters;
    std::vector<std::vector<std::pair<double, dlib::rectangle>>> found; // per filter bank
};

// What every search needs of the detector, taken from it once: its pyramid
// settings, its filter banks (dlib's separable form of them) and thresholds,
// its overlap test.
struct FaceScanSetup {
    FaceScanner scanner; // the detector's configuration only
    std::vector<FaceScanner::fhog_filterbank> banks;
    std::vector<double> thresholds; // each bank's own, as dlib subtracts it
    dlib::test_box_overlap overlap;
    unsigned long fhogWidth = 0, fhogHeight = 0; // the filters' window in cells
    unsigned long boxWidth = 0, boxHeight = 0;   // the same without its padding
};

// One search's working state, kept from search to search.
struct FaceScan {
    const FaceScanSetup* setup = nullptr;
    const dlib::cv_image<unsigned char>* image = nullptr;
    double adjust = 0;
    int levelCount = 0;
    std::vector<FaceScanLevel> levels;
    std::atomic<int> nextLevel {0};  // the next level a thread may take
    std::atomic<int> builtLevel {0}; // pictures ready up to this level
    std::vector<std::pair<double, dlib::rectangle>> bankFound;
    std::vector<dlib::rect_detection> candidates;
};

// Takes the detector's filter banks, thresholds and pyramid settings.
void setUpFaceScan(const dlib::frontal_face_detector& detector, FaceScanSetup& setup);

// What detector(image, found, adjust) gives. With `helper`, the levels are
// shared between the calling thread and the helper thread; without it (or
// when the helper has no thread), the caller computes them all. Searches
// that may run at the same time need a FaceScan each; the setup is only read.
void scanFaces(const FaceScanSetup& setup, FaceScan& scan,
               const dlib::cv_image<unsigned char>& image, double adjust,
               std::vector<dlib::rect_detection>& found, HelperThread* helper);
