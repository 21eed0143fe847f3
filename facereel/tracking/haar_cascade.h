#pragma once
// A Haar cascade of depth-one trees (stumps), as OpenCV's CascadeClassifier
// reads it from a cascade file of the current format: the same numbers, in
// the same types, so that a scan of its own (haar_scan.h) can compute
// exactly what the classifier computes.
#include <vector>

#include <opencv2/core.hpp>

// One weighted rectangle of a feature, in window pixels.
struct HaarRect {
    int x = 0, y = 0, width = 0, height = 0;
    float weight = 0;
};

// Up to three rectangles; the ones a feature lacks are empty with weight 0,
// which is how the classifier keeps them (and sums them).
struct HaarFeature {
    HaarRect rects[3];
};

// value < threshold gives left, otherwise right; value is the feature's
// weighted sum times the window's variance factor.
struct HaarStump {
    int feature = 0;
    float threshold = 0;
    float left = 0, right = 0;
};

// Stumps first .. first + count - 1 of the cascade; the stage rejects a window
// whose leaf sum is below threshold. The threshold is the file's less 1e-5,
// as the classifier lowers it when reading.
struct HaarStage {
    int first = 0, count = 0;
    float threshold = 0;
};

struct HaarCascade {
    cv::Size window;
    std::vector<HaarStage> stages;
    std::vector<HaarStump> stumps;
    std::vector<HaarFeature> features;
};

// Reads the cascade node of a cascade file (FileStorage's first top-level
// node). False, with `cascade` cleared, for anything the scan does not mirror
// exactly: another stage or feature type (LBP, HOG), trees of more than one
// split, tilted features, the old file format, or any number the classifier
// would reject or read past (a rectangle outside the window, a feature index
// out of range, a tree with other than four node values and two leaves).
// The caller then keeps OpenCV's own detector.
bool readHaarCascade(const cv::FileNode& node, HaarCascade& cascade);
