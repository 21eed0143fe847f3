#pragma once
// dlib's HOG frontal face detector and 68-point shape predictor behind plain
// records, so that only face_model.cpp sees dlib's headers.
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "area_shrink.h"
#include "face_points.h"

// A face box in frame pixels.
struct FaceBox {
    double left = 0, top = 0, width = 0, height = 0;
};

struct FaceDetection {
    FaceBox box;
    double score = 0; // the detector's confidence (above 0 for every detection)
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

    // How well `box` holds a face: the detector's best score for a face
    // overlapping the box by at least half, searched only about the box and
    // at about its size (the box shown to the detector 84 pixels wide), so
    // that it costs a small fraction of a frame search. kFitFloor when the
    // detector sees nothing face-like there.
    double fitScore(const cv::Mat& gray, const FaceBox& box);

    // predict() and fitScore() of one box, the fit searched on a second
    // thread while the points are predicted: the same points and the same
    // fit as the two calls one after the other, in about the time of the
    // longer one. The thread is started by the first call and kept; it
    // also takes its share of detect()'s searches.
    double predictAndFit(const cv::Mat& gray, const FaceBox& box, FacePoints& points);

private:
    struct Parts;
    static void fitJob(void* parts);

    std::unique_ptr<Parts> parts_;
    cv::Mat scaled_;  // the shrunk search area, reused from call to call
    cv::Mat fitArea_; // the area about a box that fitScore searches
    AreaShrinkScratch fitShrink_;
    std::string notice_;
    bool subpixel_ = false;
};

// The lowest fit score: no face-like window about the box at all.
constexpr double kFitFloor = -1.0;

// Overlap of two boxes: intersection over union, 0 when apart.
double boxOverlap(const FaceBox& a, const FaceBox& b);
double boxArea(const FaceBox& box);
