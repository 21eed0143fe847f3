#pragma once
// The scales OpenCV's CascadeClassifier::detectMultiScale scans a picture at
// (4.6, cascades of the current format), and for each the scaled picture and
// the windows it visits, with the classifier's own rounding: its factors are
// the powers of the scale step as floats, sizes are rounded from float
// products and quotients, and the windows step 2 pixels below a factor of 2
// (1 from 2 on) across and down. The rows a scale visits end where the
// classifier's stripes end, which can be a row before the last full window.
#include <vector>

#include <opencv2/core.hpp>

struct HaarScale {
    float factor = 1; // scaled picture = picture / factor
    cv::Size image;   // the scaled picture
    int step = 2;     // window step across and down, in scaled pixels
    int columns = 0;  // windows at x = 0, step, ... below columns
    int rows = 0;     // and at y = 0, step, ... below rows
    cv::Size found;   // a window's rectangle in the picture at this scale
};

// The scales of a search for objects from minSize to maxSize (0 x 0: no
// maximum) in a picture of `picture` pixels by a cascade of `window` pixels,
// in the classifier's order (growing), into `scales`. When no scale falls
// between the two sizes the classifier still scans the one whose window is
// nearest to minSize; a picture smaller than the window has none. `factors`
// is working space. scaleFactor must be above 1.
void haarScales(cv::Size window, cv::Size picture, double scaleFactor, cv::Size minSize,
                cv::Size maxSize, std::vector<float>& factors, std::vector<HaarScale>& scales);
