#pragma once

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

// The two face searches of the first frame: the head search (minimum 20 x 20)
// and the skin model's search (minimum 50 x 50), same frame, same detector
// settings (scale step 1.1, two neighbours, Canny pruning flag).
struct FirstFrameFaces {
    std::vector<cv::Rect> head; // minimum size 20
    std::vector<cv::Rect> skin; // minimum size 50
};

// Both searches from one scan of the cascade. The detector scans each window
// size on its own, so the candidates of a search with minimum size 50 are
// exactly the candidates of 50 pixels and more of the search from 20; each
// list is those candidates grouped as the detector groups them. Candidates
// are put in the detector's scan order (window size, row, column) before
// grouping, so with several faces the order is the one a single-threaded
// detector gives, on every run (a multi-threaded detector orders them as its
// threads happen to finish). With one face or none the lists equal the two
// separate searches.
void detectFirstFrameFaces(cv::CascadeClassifier& cascade, const cv::Mat& frame,
                           FirstFrameFaces& faces);
