#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include "haar_cascade.h"
#include "haar_scan.h"

// The two face searches of the first frame: the head search (minimum 20 x 20)
// and the skin model's search (minimum 50 x 50), same frame, same detector
// settings (scale step 1.1, two neighbours, Canny pruning flag).
struct FirstFrameFaces {
    std::vector<cv::Rect> head; // minimum size 20
    std::vector<cv::Rect> skin; // minimum size 50
};

// One cascade file read once into two detectors, one for each scan thread (a
// detector keeps scan state and serves one thread at a time). A stump cascade
// of Haar features, such as the frontal face cascades OpenCV ships, is also
// kept as a HaarCascade and scanned by scanHaarWindows, which finds exactly
// the detector's candidates in a fraction of its time; any other cascade is
// scanned by the detectors.
struct FaceDetectors {
    cv::CascadeClassifier small; // windows under 30 px
    cv::CascadeClassifier large; // windows of 30 px and more
    HaarCascade haar;            // the same cascade, when haarScan is set
    bool haarScan = false;
    HaarScan smallScan, largeScan; // scanHaarWindows' arrays, one per thread
    bool empty() const { return small.empty() || large.empty(); }
};

// Parses the cascade file once and builds both detectors from it, and the
// HaarCascade when readHaarCascade takes it. False when the file cannot be
// read or holds no cascade; OpenCV may also throw on a malformed file.
bool loadFaceDetectors(const std::string& path, FaceDetectors& detectors);

// Both searches side by side. The detector scans each window size on its own,
// so the candidates of a search from 20 px are those of its windows from 20 to
// 49 px together with those of the search from 50 px: one thread scans the
// windows under 30 px, the other those of 30 to 49 px and then those of 50 px
// and more (the skin search's), and each list is its candidates grouped as
// the detector groups them. Candidates are put in
// the detector's scan order (window size, row, column) before grouping, so
// with several faces the order is the one a single-threaded detector gives,
// on every run (a multi-threaded detector orders them as its threads happen to
// finish). With one face or none the lists equal the two separate searches.
void detectFirstFrameFaces(FaceDetectors& detectors, const cv::Mat& frame, FirstFrameFaces& faces);
