#pragma once
// dlib's HOG frontal face detector and 68-point shape predictor behind plain
// records, so that only face_model.cpp sees dlib's headers.
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "area_shrink.h"
#include "face_points.h"

class ShapeScratch;

// A face box in frame pixels.
struct FaceBox {
    double left = 0, top = 0, width = 0, height = 0;
};

struct FaceDetection {
    FaceBox box;
    double score = 0; // the detector's confidence (above 0 for every detection)
};

// The lowest fit score: no face-like window about the box at all.
constexpr double kFitFloor = -1.0;

// What the detector sees about a box.
struct BoxCheck {
    // How well the box holds a face: the detector's best score for a window
    // overlapping the box by at least half (intersection over union), or
    // kFitFloor when there is none above it.
    double fit = kFitFloor;
    // The face a search of the whole frame finds there: its largest
    // detection (confidence 0 or more) overlapping the box by at least half,
    // with the box and confidence that search gives it, and the fit of its
    // box as above.
    bool detected = false;
    FaceDetection face;
    double faceFit = kFitFloor;
};

class FaceModel {
public:
    FaceModel();
    ~FaceModel();
    FaceModel(const FaceModel&) = delete;
    FaceModel& operator=(const FaceModel&) = delete;

    // Loads the face detector and the shape predictor, through the model
    // cache (model_cache.h); false with `error` when the file is no model.
    bool load(const std::string& path, std::string& error);

    // After load: one line saying the cache could not be used and the
    // models were loaded the slow way; empty when the cache served.
    const std::string& notice() const { return notice_; }

    // The faces in `area` of the grey frame, largest first, boxes in frame
    // pixels. The area is shrunk by `scale` (at most 1) before the search:
    // the detector's smallest face is 80 pixels at the searched size. The
    // search's pyramid levels are shared with a second thread (face_scan.h);
    // the faces are those of dlib's detector.
    void detect(const cv::Mat& gray, const cv::Rect& area, double scale,
                std::vector<FaceDetection>& faces);

    // The 68 points of the face in `box`: whole pixels, as dlib's predictor
    // returns them, or with setSubpixel(true) the shape model's own
    // fractions of a pixel.
    void predict(const cv::Mat& gray, const FaceBox& box, FacePoints& points) const;
    void setSubpixel(bool subpixel) { subpixel_ = subpixel; }

    // What the detector sees about `box`: the search of the whole frame
    // run only about the box, on the levels of its pyramid whose window is
    // about the box's size (scanFacesNear), so that its detections there
    // are the whole search's, bit for bit, at a small fraction of its cost.
    // A box too small or too large for any level of the pyramid gets only a
    // fit, searched in the box's surroundings scaled so that the box is 84
    // pixels wide (the detector's 80-pixel window at its first two levels).
    BoxCheck checkBox(const cv::Mat& gray, const FaceBox& box);

    // predict() and checkBox() of one box, the check searched on a second
    // thread while the points are predicted: the same points and the same
    // check as the two calls one after the other, in about the time of the
    // longer one. The thread is started by the first call and kept; it
    // also takes its share of detect()'s searches.
    //
    // With `wantFace`, the second thread then asks it whether the points of
    // the check's detection are wanted too, and if so predicts them into
    // `facePoints` (`predictedFace` says whether it did), while the caller's
    // thread still predicts in the box. `wantFace` runs on the second thread
    // and may only read what the caller leaves alone meanwhile.
    // With `fitOnly`, the check is the fit alone, searched in the box's
    // surroundings scaled so that the box is 84 pixels wide (as for a box
    // too small or too large for the pyramid): a fraction of the search's
    // cost, and no detection.
    //
    // `alongside`, when given (`{}`: none), runs on the caller's thread as
    // soon as the points are predicted, while the check may still be
    // searched: work that needs the points but not the check (predict() may
    // be called there; nothing else of this model).
    //
    // `guess`, when given with `facePoints`, is the box the check's detection
    // is expected in (as the last frame's): the caller's thread predicts in
    // it after `alongside`, and when the detection's box is that box in
    // whole pixels and its points are wanted, those are the points, so that
    // the second thread need not predict them after its search. Either way
    // the points are those of the detection's box.
    using FaceWanted = bool (*)(const BoxCheck& check, const void* context);
    struct Alongside {
        void (*run)(const FacePoints& points, void* context);
        void* context;
    };
    BoxCheck predictAndCheck(const cv::Mat& gray, const FaceBox& box, FacePoints& points,
                             FaceWanted wantFace = nullptr, const void* context = nullptr,
                             FacePoints* facePoints = nullptr, bool* predictedFace = nullptr,
                             bool fitOnly = false, Alongside alongside = {},
                             const FaceBox* guess = nullptr);

private:
    struct Parts;
    static void checkJob(void* parts);
    void predictWith(const cv::Mat& gray, const FaceBox& box, FacePoints& points,
                     ShapeScratch& scratch) const;
    double scaledFit(const cv::Mat& gray, const FaceBox& box);

    std::unique_ptr<Parts> parts_;
    cv::Mat scaled_;  // the shrunk search area, reused from call to call
    cv::Mat fitArea_; // the area about a small or large box that scaledFit searches
    AreaShrinkScratch fitShrink_;
    std::string notice_;
    bool subpixel_ = false;
};

// The predictor sees a box in whole pixels: boxes that round alike give the
// same points.
bool sameWholePixels(const FaceBox& a, const FaceBox& b);

// Overlap of two boxes: intersection over union, 0 when apart.
double boxOverlap(const FaceBox& a, const FaceBox& b);
double boxArea(const FaceBox& box);
