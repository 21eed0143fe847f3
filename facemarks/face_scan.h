#pragma once
// dlib's HOG face detector, run level by level over its image pyramid so that
// two threads can share one search. The detections are those of
// dlib::object_detector's own call, bit for bit and in the same order: the
// same pyramid, features and filters per level, each filter bank's
// detections gathered level after level and sorted as dlib sorts them, and
// the same non-maximum suppression. Only which thread computes a level
// changes.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>

#include "fhog_features.h"
#include "fhog_filters.h"
#include "pyramid_region.h"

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
    dlib::array<dlib::array2d<float>> filtered; // the part of `features` a search about a box filters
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
    std::vector<double> levelBoxWidths; // a detection's width at each pyramid level, in picture pixels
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
    std::vector<std::vector<std::pair<double, dlib::rectangle>>> bankFound; // per bank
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

// A search about one box of a picture: the detections of the whole
// picture's search (scanFaces) that lie about the box, bit for bit, found
// with the whole picture's own pyramid but only on the levels whose window
// is about the box's size and only near it. The levels' pictures are
// computed only where these parts need them (pyramid_region.h); each part's
// features are those of the whole level away from the part's edges, and
// only windows that lie wholly in that interior are scanned, so each
// window scores as in the whole search. Kept from search to search.
//
// A second thread may share the levels' parts (joinNearScan): the owner
// marks the search kPending before it hands it over; the search opens its
// levels to the other thread once their pictures are made, and closes when
// all are scanned.
struct NearFaceScan {
    PyramidLayout layout;
    PyramidRegions regions;
    std::vector<PixelRegion> wanted, parts;
    std::vector<FaceScanLevel> levels; // each level's features and filters, kept for its size
    std::vector<std::vector<std::pair<double, dlib::rectangle>>> bankFound; // per bank
    std::vector<dlib::rect_detection> candidates;
    // The search under way, for the thread that shares it: its stage and
    // the levels' count of those finished are waited for asleep, not in a
    // loop, so that a waiting thread leaves the processor to others (two
    // runs sharing two cores, the decoder's thread).
    static constexpr int kClosed = 0, kPending = 1, kOpen = 2;
    std::mutex sync;
    std::condition_variable changed;
    int stage = kClosed; // under `sync`
    std::atomic<int> nextLevel {0}, doneLevels {0};
    const FaceScanSetup* setup = nullptr;
    GreyPixels image;
    double adjust = 0;
    int lastLevel = -1;
};

// How far from a part's edge (in its pixels) a window's features may lie
// and still be the whole level's: a feature cell draws on the cells about
// it, each of those on the pixels a cell and a half about it.
constexpr long kNearScanMargin = 24;

// The levels searched about a box: those whose detector box is between
// 1/kNearScanSizes and kNearScanSizes times the box's width. The detector's
// own boxes for one face differ by a step of its pyramid (1.2); a box it
// would give a face about this box lies among these levels.
constexpr double kNearScanSizes = 1.3;

// The detections of scanFaces(image, adjust) that the search about `box`
// (picture pixels) can see: on the levels above, every one placed so that
// it can overlap the box by half, and some about them. Suppression of
// overlapping windows runs among these as among all in the whole search.
// Returns false, finding nothing, when no level has windows of about the
// box's size (a box much smaller than the detector's window or larger than
// the picture).
bool scanFacesNear(const FaceScanSetup& setup, NearFaceScan& scan, const GreyPixels& image,
                   const dlib::drectangle& box, double adjust,
                   std::vector<dlib::rect_detection>& found);

// Another thread's share of a search marked kPending: waits until its
// levels open and scans those still untaken, or returns when it has closed
// (or never opens: the owner must close it, as scanFacesNear does, also
// when it is not run or finds no level). The results are the same whichever
// thread scans a level.
void joinNearScan(NearFaceScan& scan);

// Marks a search about to be handed to another thread, which joinNearScan
// may then share; and its end, also when it never ran or opened.
void markNearScanPending(NearFaceScan& scan);
void closeNearScan(NearFaceScan& scan);
