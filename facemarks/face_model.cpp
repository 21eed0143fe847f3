#include "face_model.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>

#include <opencv2/imgproc.hpp>

#include "face_scan.h"
#include "helper_thread.h"
#include "model_cache.h"
#include "shape_trees.h"

namespace {

// A detection's box in the frame: found in an area whose corner is (x, y)
// of the frame, shrunk `scale` times before the search.
FaceBox scaledBox(const dlib::rectangle& rect, double x, double y, double scale)
{
    return {x + rect.left() / scale, y + rect.top() / scale, rect.width() / scale,
            rect.height() / scale};
}

} // namespace

struct FaceModel::Parts {
    FaceScanSetup detector;      // the detector's banks, set up by load()
    FaceScan frameScan, fitScan; // a search's working arrays, each kept
    NearFaceScan nearScan;
    ShapeTrees shape;            // filled by load()
    ShapeScratch shapeScratch, faceScratch; // the caller's and the second thread's
    std::vector<dlib::rect_detection> found, fitFound, nearFound;
    HelperThread helper; // shares detector searches, runs the fit search
    // The check handed to the helper: the frame and box go in, the check
    // comes back. The caller waits for it before it touches the frame
    // again, so the frame needs no copy.
    FaceModel* model = nullptr;
    const cv::Mat* fitGray = nullptr;
    FaceBox fitBox;
    BoxCheck check;
    FaceWanted wantFace = nullptr;
    const void* wantContext = nullptr;
    FacePoints* facePoints = nullptr;
    bool facePredicted = false;
    bool fitOnly = false;
    // The caller's guess at the detection's box and its points there: the
    // second thread reads only the box, the caller alone writes the points.
    bool guessed = false;
    FaceBox guessBox;
    FacePoints guessPoints;
    bool guessRight = false; // the detection's points are the guess's
};

FaceModel::FaceModel()
    : parts_(new Parts)
{
    parts_->model = this;
}

FaceModel::~FaceModel() = default;

void FaceModel::checkJob(void* arg)
{
    Parts& p = *static_cast<Parts*>(arg);
    // checkBox uses the check's own buffers only; predict, on the caller's
    // thread meanwhile, uses none of them.
    p.facePredicted = false;
    p.guessRight = false;
    if (p.fitOnly) {
        p.check = BoxCheck {};
        p.check.fit = p.model->scaledFit(*p.fitGray, p.fitBox);
        return;
    }
    p.check = p.model->checkBox(*p.fitGray, p.fitBox);
    closeNearScan(p.nearScan);
    if (p.wantFace && p.check.detected && p.wantFace(p.check, p.wantContext)) {
        // The predictor sees whole pixels: the guessed box gives these points.
        if (p.guessed && sameWholePixels(p.guessBox, p.check.face.box))
            p.guessRight = true;
        else
            p.model->predictWith(*p.fitGray, p.check.face.box, *p.facePoints, p.faceScratch);
        p.facePredicted = true;
    }
}

BoxCheck FaceModel::predictAndCheck(const cv::Mat& gray, const FaceBox& box, FacePoints& points,
                                    FaceWanted wantFace, const void* context,
                                    FacePoints* facePoints, bool* predictedFace, bool fitOnly,
                                    Alongside alongside, const FaceBox* guess)
{
    Parts& p = *parts_;
    p.fitOnly = fitOnly;
    // A guess needs the second thread, which searches while this one
    // predicts in the guess; it is set before that thread reads it.
    p.guessed = guess && facePoints && wantFace && !fitOnly;
    if (p.guessed)
        p.guessBox = *guess;
    p.fitGray = &gray;
    p.fitBox = box;
    p.wantFace = facePoints ? wantFace : nullptr;
    p.wantContext = context;
    p.facePoints = facePoints;
    if (!fitOnly)
        markNearScanPending(p.nearScan);
    const bool shared = p.helper.start(&FaceModel::checkJob, &p);
    if (!shared)
        p.guessed = false; // one thread: the search's own box is predicted
    predict(gray, box, points);
    if (alongside.run)
        alongside.run(points, alongside.context);
    if (!shared) {
        checkJob(&p);
    } else {
        if (p.guessed)
            predict(gray, p.guessBox, p.guessPoints);
        // The search's levels left when this thread is done are shared.
        if (!fitOnly)
            joinNearScan(p.nearScan);
        p.helper.wait();
        if (p.guessRight)
            *facePoints = p.guessPoints;
    }
    if (predictedFace)
        *predictedFace = p.facePredicted;
    return p.check;
}

bool FaceModel::load(const std::string& path, std::string& error)
{
    // Both models come from the cache when it holds them (milliseconds),
    // else the slow way, after which the cache is written.
    std::string detectorProblem, shapeProblem;
    try {
        std::istringstream bytes(frontalFaceDetectorBytes(detectorProblem));
        dlib::frontal_face_detector detector;
        dlib::deserialize(detector, bytes);
        setUpFaceScan(detector, parts_->detector);
    } catch (const std::exception& e) {
        error = std::string("dlib's frontal face detector does not load (") + e.what() + ")";
        return false;
    }
    if (!loadShapeModel(path, parts_->shape, shapeProblem, error))
        return false;
    // One line, however many models missed the cache.
    const char* slow = !shapeProblem.empty() && !detectorProblem.empty()
                           ? "the face detector and the shape model"
                       : !shapeProblem.empty()    ? "the shape model"
                       : !detectorProblem.empty() ? "the face detector"
                                                  : nullptr;
    if (slow)
        notice_ = "model cache not used (" +
                  (shapeProblem.empty() ? detectorProblem : shapeProblem) + "): " + slow +
                  " loaded the slow way";
    if (parts_->shape.parts != kFacePoints) {
        error = path + ": a model of " + std::to_string(parts_->shape.parts) + " points, not " +
                std::to_string(kFacePoints);
        return false;
    }
    return true;
}

void FaceModel::detect(const cv::Mat& gray, const cv::Rect& area, double scale,
                       std::vector<FaceDetection>& faces)
{
    faces.clear();
    const cv::Rect inside = area & cv::Rect(0, 0, gray.cols, gray.rows);
    if (inside.width < 1 || inside.height < 1)
        return;
    cv::Mat searched = gray(inside);
    if (scale < 1) {
        cv::resize(searched, scaled_, cv::Size(), scale, scale, cv::INTER_AREA);
        searched = scaled_;
    } else {
        scale = 1;
    }
    // The wrapper reads rows through the row step: a sub-rectangle needs no copy.
    dlib::cv_image<unsigned char> image(searched);
    scanFaces(parts_->detector, parts_->frameScan, image, 0.0, parts_->found, &parts_->helper);
    for (const dlib::rect_detection& d : parts_->found) {
        FaceDetection face;
        face.box = scaledBox(d.rect, inside.x, inside.y, scale);
        face.score = d.detection_confidence;
        faces.push_back(face);
    }
    std::stable_sort(faces.begin(), faces.end(),
                     [](const FaceDetection& a, const FaceDetection& b) {
                         return boxArea(a.box) > boxArea(b.box);
                     });
}

void FaceModel::predict(const cv::Mat& gray, const FaceBox& box, FacePoints& points) const
{
    predictWith(gray, box, points, parts_->shapeScratch);
}

void FaceModel::predictWith(const cv::Mat& gray, const FaceBox& box, FacePoints& points,
                            ShapeScratch& scratch) const
{
    const GrayView image {gray.ptr<unsigned char>(), gray.cols, gray.rows, gray.step[0]};
    const long left = std::lrint(box.left);
    const long top = std::lrint(box.top);
    const PixelBox rect {left, top, left + std::lrint(box.width) - 1,
                         top + std::lrint(box.height) - 1};
    float shape[2 * kFacePoints];
    long x[kFacePoints], y[kFacePoints];
    predictShapeTrees(parts_->shape, image, rect, scratch, shape, x, y);
    if (subpixel_) {
        // dlib's own mapping of the box's shape onto the picture, which the
        // whole-pixel points are rounded from; only the rounding is left out.
        const dlib::point_transform_affine toImage = dlib::impl::unnormalizing_tform(
            dlib::rectangle(rect.left, rect.top, rect.right, rect.bottom));
        for (int i = 0; i < kFacePoints; ++i) {
            const dlib::dpoint p = toImage(dlib::dpoint(shape[2 * i], shape[2 * i + 1]));
            points.x[i] = p.x();
            points.y[i] = p.y();
        }
        return;
    }
    for (int i = 0; i < kFacePoints; ++i) {
        points.x[i] = x[i];
        points.y[i] = y[i];
    }
}

BoxCheck FaceModel::checkBox(const cv::Mat& gray, const FaceBox& box)
{
    BoxCheck check;
    if (!(box.width >= 1 && box.height >= 1))
        return check;
    Parts& p = *parts_;
    const GreyPixels pixels {gray.ptr<unsigned char>(), static_cast<long>(gray.step[0]), gray.rows,
                             gray.cols};
    const dlib::drectangle around(box.left, box.top, box.left + box.width - 1,
                                  box.top + box.height - 1);
    if (!scanFacesNear(p.detector, p.nearScan, pixels, around, kFitFloor, p.nearFound)) {
        check.fit = scaledFit(gray, box);
        return check;
    }
    // The boxes as detect() gives them; the whole search would keep those
    // of confidence 0 or more, and its caller takes the largest face.
    for (const dlib::rect_detection& d : p.nearFound) {
        const FaceBox face = scaledBox(d.rect, 0, 0, 1);
        if (boxOverlap(face, box) < 0.5)
            continue;
        check.fit = std::max(check.fit, d.detection_confidence);
        if (d.detection_confidence >= 0 &&
            (!check.detected || boxArea(face) > boxArea(check.face.box))) {
            check.detected = true;
            check.face.box = face;
            check.face.score = d.detection_confidence;
        }
    }
    if (check.detected) {
        for (const dlib::rect_detection& d : p.nearFound) {
            if (boxOverlap(scaledBox(d.rect, 0, 0, 1), check.face.box) >= 0.5)
                check.faceFit = std::max(check.faceFit, d.detection_confidence);
        }
    }
    return check;
}

double FaceModel::scaledFit(const cv::Mat& gray, const FaceBox& box)
{
    // The detector's window is 80 pixels; a box shown 84 wide is matched by
    // the windows of the first two pyramid levels (80 and 96 pixels), just
    // smaller and just larger than the box.
    const double shownWidth = 84, margin = 1.3;
    if (!(box.width >= 1 && box.height >= 1))
        return kFitFloor;
    const double cx = box.left + box.width / 2, cy = box.top + box.height / 2;
    const double side = std::max(box.width, box.height) * margin;
    const cv::Rect area(static_cast<int>(std::floor(cx - side / 2)),
                        static_cast<int>(std::floor(cy - side / 2)),
                        static_cast<int>(std::ceil(side)), static_cast<int>(std::ceil(side)));
    const cv::Rect inside = area & cv::Rect(0, 0, gray.cols, gray.rows);
    if (inside.width < 2 || inside.height < 2)
        return kFitFloor;
    const double scale = shownWidth / box.width;
    if (scale < 1)
        shrinkByArea(gray(inside), scale, fitArea_, fitShrink_);
    else
        cv::resize(gray(inside), fitArea_, cv::Size(), scale, scale, cv::INTER_LINEAR);
    const dlib::cv_image<unsigned char> image(fitArea_);
    scanFaces(parts_->detector, parts_->fitScan, image, kFitFloor, parts_->fitFound, nullptr);
    double best = kFitFloor;
    for (const dlib::rect_detection& d : parts_->fitFound) {
        const FaceBox face = scaledBox(d.rect, inside.x, inside.y, scale);
        if (boxOverlap(face, box) >= 0.5)
            best = std::max(best, d.detection_confidence);
    }
    return best;
}

bool sameWholePixels(const FaceBox& a, const FaceBox& b)
{
    return std::lrint(a.left) == std::lrint(b.left) && std::lrint(a.top) == std::lrint(b.top) &&
           std::lrint(a.width) == std::lrint(b.width) &&
           std::lrint(a.height) == std::lrint(b.height);
}

double boxArea(const FaceBox& box)
{
    return box.width * box.height;
}

double boxOverlap(const FaceBox& a, const FaceBox& b)
{
    const double w = std::min(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
    const double h = std::min(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
    if (w <= 0 || h <= 0)
        return 0;
    const double common = w * h;
    return common / (boxArea(a) + boxArea(b) - common);
}
