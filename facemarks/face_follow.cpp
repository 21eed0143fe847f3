#include "face_follow.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

// The detector's face and the predictor's points on it become the state.
void adopt(FaceModel& model, const cv::Mat& gray, const FaceDetection& face, FollowState& state,
           FrameFace& frame)
{
    model.predict(gray, face.box, state.points);
    state.box = face.box;
    state.relation = measureRelation(face.box, pointsBox(state.points));
    state.haveFace = true;
    state.framesSinceCheck = 0;
    frame.source = BoxSource::Detected;
    frame.score = face.score;
    frame.scored = true;
}

// True when the picture changed sharply since the previous frame.
bool sharpChange(const cv::Mat& gray, const FollowSettings& settings, FollowState& state)
{
    std::swap(state.thumbnail, state.previousThumbnail);
    const double shrink = 1.0 / settings.thumbnailStep;
    cv::resize(gray, state.thumbnail, cv::Size(), shrink, shrink, cv::INTER_AREA);
    if (state.previousThumbnail.size() != state.thumbnail.size())
        return false;
    const double change = cv::norm(state.thumbnail, state.previousThumbnail, cv::NORM_L1) /
                          static_cast<double>(state.thumbnail.total());
    return change > settings.sharpChange;
}

// Less than half of the box inside the frame.
bool mostlyOutside(const FaceBox& box, const cv::Mat& gray)
{
    const FaceBox frame {0, 0, static_cast<double>(gray.cols), static_cast<double>(gray.rows)};
    const double w = std::min(box.left + box.width, frame.width) - std::max(box.left, 0.0);
    const double h = std::min(box.top + box.height, frame.height) - std::max(box.top, 0.0);
    return w <= 0 || h <= 0 || w * h < 0.5 * boxArea(box);
}

cv::Rect checkWindow(const FaceBox& box, double factor)
{
    const double cx = box.left + box.width / 2, cy = box.top + box.height / 2;
    const double w = box.width * factor, h = box.height * factor;
    return cv::Rect(static_cast<int>(std::floor(cx - w / 2)),
                    static_cast<int>(std::floor(cy - h / 2)), static_cast<int>(std::ceil(w)),
                    static_cast<int>(std::ceil(h)));
}

} // namespace

FaceBox pointsBox(const FacePoints& points)
{
    double x0 = points.x[0], x1 = points.x[0], y0 = points.y[0], y1 = points.y[0];
    for (int i = 1; i < kFacePoints; ++i) {
        x0 = std::min(x0, points.x[i]);
        x1 = std::max(x1, points.x[i]);
        y0 = std::min(y0, points.y[i]);
        y1 = std::max(y1, points.y[i]);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

BoxRelation measureRelation(const FaceBox& detected, const FaceBox& points)
{
    BoxRelation r;
    if (points.width <= 0 || points.height <= 0)
        return r;
    r.dx = (detected.left + detected.width / 2 - points.left - points.width / 2) / points.width;
    r.dy = (detected.top + detected.height / 2 - points.top - points.height / 2) / points.height;
    r.width = detected.width / points.width;
    r.height = detected.height / points.height;
    return r;
}

FaceBox applyRelation(const BoxRelation& relation, const FaceBox& points)
{
    const double cx = points.left + points.width / 2 + relation.dx * points.width;
    const double cy = points.top + points.height / 2 + relation.dy * points.height;
    const double w = relation.width * points.width, h = relation.height * points.height;
    return {cx - w / 2, cy - h / 2, w, h};
}

void followFace(FaceModel& model, const cv::Mat& gray, const FollowSettings& settings,
                FollowState& state, FrameFace& frame)
{
    frame = FrameFace {};
    const bool changed = sharpChange(gray, settings, state);
    const cv::Rect wholeFrame(0, 0, gray.cols, gray.rows);

    if (!state.haveFace) {
        frame.detector = DetectorRun::Frame;
        model.detect(gray, wholeFrame, 1.0, state.faces);
        if (!state.faces.empty())
            adopt(model, gray, state.faces.front(), state, frame);
        return;
    }

    const FaceBox box = applyRelation(state.relation, pointsBox(state.points));
    ++state.framesSinceCheck;
    const bool check =
        changed || state.framesSinceCheck >= settings.checkEvery || mostlyOutside(box, gray);
    if (!check) {
        model.predict(gray, box, state.points);
        state.box = box;
        frame.source = BoxSource::Tracked;
        return;
    }

    state.framesSinceCheck = 0;
    frame.detector = DetectorRun::Window;
    const double scale = std::min(1.0, settings.windowFaceSize / std::max(box.width, 1.0));
    model.detect(gray, checkWindow(box, settings.windowFactor), scale, state.faces);
    const FaceDetection* best = nullptr;
    double bestOverlap = 0;
    for (const FaceDetection& face : state.faces) {
        const double overlap = boxOverlap(face.box, box);
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &face;
        }
    }
    if (best && bestOverlap >= settings.keepOverlap) {
        // Still there: keep following the steadier box.
        model.predict(gray, box, state.points);
        state.box = box;
        frame.source = BoxSource::Tracked;
        frame.score = best->score;
        frame.scored = true;
        return;
    }
    if (!state.faces.empty()) {
        adopt(model, gray, state.faces.front(), state, frame);
        return;
    }
    frame.detector = DetectorRun::WindowThenFrame;
    model.detect(gray, wholeFrame, 1.0, state.faces);
    if (!state.faces.empty()) {
        adopt(model, gray, state.faces.front(), state, frame);
        return;
    }
    state.haveFace = false; // lost: the points of the last face stay
}

const char* boxSourceName(BoxSource source)
{
    switch (source) {
    case BoxSource::Detected:
        return "detected";
    case BoxSource::Tracked:
        return "tracked";
    case BoxSource::Kept:
        return "kept";
    }
    return "?";
}

const char* detectorRunName(DetectorRun run)
{
    switch (run) {
    case DetectorRun::None:
        return "";
    case DetectorRun::Window:
        return "window";
    case DetectorRun::Frame:
        return "frame";
    case DetectorRun::WindowThenFrame:
        return "window,frame";
    }
    return "?";
}
