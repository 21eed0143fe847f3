#include "face_follow.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

// The frame's fit and whether it is doubtful.
void judgeFit(double fit, const FollowSettings& settings, FrameFace& frame)
{
    frame.fit = fit;
    frame.doubtful = fit < settings.doubtFit;
}

// The detector's face and the predictor's points on it become the state:
// the box is anchored anew on the detection.
void adopt(FaceModel& model, const cv::Mat& gray, const FaceDetection& face,
           const FollowSettings& settings, FollowState& state, FrameFace& frame)
{
    FaceDetection chosen = face;
    const BoxCheck check = model.predictAndCheck(gray, face.box, state.points);
    double fit = check.fit;
    // A window search shrinks its window, so its box is the detector's at
    // another scale; the search about it gives the box a search of the whole
    // frame gives this face, and the points are found in that.
    if (check.detected && !sameWholePixels(check.face.box, face.box)) {
        chosen = check.face;
        fit = check.faceFit;
        model.predict(gray, chosen.box, state.points);
    }
    state.steady = state.points;
    state.box = chosen.box;
    state.anchor = anchorOn(chosen.box, state.points);
    state.haveFace = true;
    state.framesSinceCheck = 0;
    state.quietFrames = 0;
    frame.source = BoxSource::Detected;
    frame.score = chosen.score;
    frame.scored = true;
    judgeFit(fit, settings, frame);
}

// The points of a frame followed into `box`, where the predictor found
// `found`: the steady points the next box comes from and the frame's
// points. A dropped jaw reaches below the box the predictor was trained on:
// the frame's points are then found again in the box widened by the face's
// lengthening. The next box comes from the steady points alone, so this
// widening never carries over. Found on the caller's thread while the
// search about the box runs on the second (predictAndCheck).
struct FollowedPoints {
    FaceBox box;       // the box the steady points came from
    FacePoints steady; // ... and they
    FacePoints points; // the frame's points
    double widening = 1;
    bool mouthRetried = false;
};

void findFollowedPoints(FaceModel& model, const cv::Mat& gray, const FaceBox& box,
                        const FacePoints& found, const BoxAnchor& anchor,
                        const FollowSettings& settings, std::atomic<bool>* widened,
                        FollowedPoints& out)
{
    // A mouth placed on the chin: the predictor is tried once more in a box
    // a little smaller and higher, and the set whose upper lip lies nearer
    // its place at the detection is kept (both boxes hold the same face).
    if (mouthOnChin(found, anchor, settings) && !out.mouthRetried) {
        out.mouthRetried = true;
        const double w = box.width * settings.retryShrink, h = box.height * settings.retryShrink;
        const FaceBox higher {box.left + (box.width - w) / 2,
                              box.top + (box.height - h) / 2 - settings.retryRaise * box.height, w,
                              h};
        FacePoints again;
        model.predict(gray, higher, again);
        if (std::abs(upperLipDepth(again) - anchor.upperLip) <
            std::abs(upperLipDepth(found) - anchor.upperLip)) {
            findFollowedPoints(model, gray, higher, again, anchor, settings, widened, out);
            return;
        }
    }
    out.steady = found;
    out.box = box;
    const FaceBox wider = lengthenedBox(box, anchor, found, settings);
    out.widening = wider.width / box.width;
    if (wider.width > box.width) {
        if (widened)
            widened->store(true, std::memory_order_relaxed);
        model.predict(gray, wider, out.points);
    } else {
        out.points = found;
    }
}

// The frame followed: its points become the state.
void follow(const FollowedPoints& followed, double fit, const FollowSettings& settings,
            FollowState& state, FrameFace& frame)
{
    state.steady = followed.steady;
    state.box = followed.box;
    state.points = followed.points;
    frame.widening = followed.widening;
    frame.mouthRetried = followed.mouthRetried;
    frame.source = BoxSource::Tracked;
    judgeFit(fit, settings, frame);
}

// Boxes this close give the predictor the same face: corners and sizes
// within `tolerance` of the width (and the half pixel it rounds to).
bool nearlySameBox(const FaceBox& a, const FaceBox& b, double tolerance)
{
    const double w = std::max(a.width, 1.0);
    return std::abs(a.left - b.left) <= tolerance * w + 0.5 &&
           std::abs(a.top - b.top) <= tolerance * w + 0.5 &&
           std::abs(a.width - b.width) <= tolerance * w + 0.5 &&
           std::abs(a.height - b.height) <= tolerance * w + 0.5;
}

BoxRelation relationOf(const FaceBox& detected, const FaceBox& followed)
{
    const double w = std::max(followed.width, 1.0);
    return {(detected.left + detected.width / 2 - followed.left - followed.width / 2) / w,
            (detected.top + detected.height / 2 - followed.top - followed.height / 2) / w,
            detected.width / w};
}

// True when the detector's box stands to the followed box as it did at a
// recent comparison whose two sets of points gave the same face: the same
// box, seen the same way, gives the same answer, so the predictor need not
// run again in it.
bool seenAlike(const FollowState& state, const BoxRelation& r, const FollowSettings& settings)
{
    return state.alikeAge >= 0 && state.alikeAge < settings.alikeFrames &&
           std::abs(r.shiftX - state.alike.shiftX) <= settings.alikeShift &&
           std::abs(r.shiftY - state.alike.shiftY) <= settings.alikeShift &&
           std::abs(r.size - state.alike.size) <= settings.alikeShift;
}

// Whether the points in the detector's box are to be compared with those in
// the followed box `followed` (the points came from it unwidened).
bool compareWanted(const BoxCheck& check, const FaceBox& followed, bool widened,
                   const FollowState& state, const FollowSettings& settings)
{
    if (!check.detected)
        return false;
    if (!widened && nearlySameBox(check.face.box, followed, settings.sameBox))
        return false;
    return !seenAlike(state, relationOf(check.face.box, followed), settings);
}

// One followed frame's check, as both threads see it. The second thread
// decides from the state, the settings, the followed box and `widened`
// whether it predicts the detection's points too; the caller meanwhile finds
// the followed points (followAlongside), reads only the anchor of the state
// and sets `widened` when it is to predict in the widened box. Whichever
// thread predicts the detection's points, they are the same: the flag only
// lets the second thread take them on, beside the caller's work, when it
// sees it in time.
struct FrameCheck {
    FaceModel* model;
    const cv::Mat* gray;
    const FollowState* state;
    const FollowSettings* settings;
    FaceBox followed;
    FollowedPoints* points;
    std::atomic<bool> widened {false};
};

bool wantFacePoints(const BoxCheck& check, const void* context)
{
    const FrameCheck& c = *static_cast<const FrameCheck*>(context);
    return compareWanted(check, c.followed, c.widened.load(std::memory_order_relaxed), *c.state,
                         *c.settings);
}

void followAlongside(const FacePoints& found, void* context)
{
    FrameCheck& c = *static_cast<FrameCheck*>(context);
    *c.points = FollowedPoints {};
    findFollowedPoints(*c.model, *c.gray, c.followed, found, c.state->anchor, *c.settings,
                       &c.widened, *c.points);
}

// The detector's own box for this frame, where the search about the
// followed box found the face there: the points found in it are the
// frame's, unless they give the same face as the followed points. The
// detector is the reference; the followed box, steadier, stays where the two
// agree. The next box still comes from the followed box's own points.
// `facePoints`: the detection's points when the second thread predicted them.
void preferDetection(FaceModel& model, const cv::Mat& gray, const BoxCheck& check,
                     const FacePoints* facePoints, const FollowSettings& settings,
                     FollowState& state, FrameFace& frame)
{
    if (!check.detected)
        return;
    const FaceBox& box = check.face.box;
    if (!compareWanted(check, state.box, frame.widening != 1, state, settings)) {
        if (state.alikeAge >= 0)
            ++state.alikeAge;
        return;
    }
    FacePoints detected;
    if (facePoints)
        detected = *facePoints;
    else
        model.predict(gray, box, detected);
    if (pointsApart(detected, state.points) <= settings.samePoints) {
        state.alike = relationOf(box, state.box);
        state.alikeAge = 0;
        return;
    }
    state.alikeAge = -1;
    state.faceGuessed = true;
    state.points = detected;
    state.box = box;
    frame.source = BoxSource::Detected;
    frame.detector = DetectorRun::Box;
    frame.score = check.face.score;
    frame.scored = true;
    frame.widening = 1;
    judgeFit(check.faceFit, settings, frame);
}

// The followed box predicted and checked, and the detection's points
// predicted beside when they will be wanted. A face whose points the
// detector's box has not changed for a while is settled: the search about
// the box then runs only every few frames, the fit alone in between.
// `followed` gets the followed points meanwhile (findFollowedPoints).
BoxCheck predictAndCheck(FaceModel& model, const cv::Mat& gray, const FaceBox& box,
                         const FollowSettings& settings, FollowState& state, FacePoints& found,
                         FacePoints& facePoints, bool& predictedFace, FollowedPoints& followed)
{
    const bool settled = state.quietFrames >= settings.settledAfter &&
                         ++state.sinceSearch < settings.settledEvery;
    if (!settled)
        state.sinceSearch = 0;
    FrameCheck frameCheck {&model, &gray, &state, &settings, box, &followed};
    // A face whose detector's box decided the last frame likely has its
    // points compared again, in the same detector box: the caller predicts
    // in it while the second thread searches.
    const BoxCheck check =
        model.predictAndCheck(gray, box, found, &wantFacePoints, &frameCheck, &facePoints,
                              &predictedFace, settled, {&followAlongside, &frameCheck},
                              state.faceGuessed ? &state.box : nullptr);
    state.faceGuessed = false; // until this frame's detection decides it
    return check;
}

// Counts the frames in a row whose points the detector's box did not change.
void countQuiet(const FrameFace& frame, FollowState& state)
{
    if (frame.detector == DetectorRun::Box)
        state.quietFrames = 0;
    else
        ++state.quietFrames;
}

// No face in this frame: the points of the last face stay.
void lose(FollowState& state, FrameFace& frame)
{
    state.haveFace = false;
    frame.source = BoxSource::Kept;
    frame.doubtful = true;
}

// True when the picture changed sharply since the previous frame.
bool sharpChange(const cv::Mat& gray, const FollowSettings& settings, FollowState& state)
{
    std::swap(state.thumbnail, state.previousThumbnail);
    const double shrink = 1.0 / settings.thumbnailStep;
    shrinkByArea(gray, shrink, state.thumbnail, state.thumbnailShrink);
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

// The whole frame searched; the largest face adopted, or the face is lost.
void searchFrame(FaceModel& model, const cv::Mat& gray, const FollowSettings& settings,
                 FollowState& state, FrameFace& frame)
{
    model.detect(gray, cv::Rect(0, 0, gray.cols, gray.rows), 1.0, state.faces);
    if (!state.faces.empty())
        adopt(model, gray, state.faces.front(), settings, state, frame);
    else
        lose(state, frame);
}

} // namespace

BoxAnchor anchorOn(const FaceBox& detected, const FacePoints& points)
{
    BoxAnchor anchor;
    anchor.box = detected;
    for (int i = 0; i < kSteadyPoints; ++i) {
        anchor.x[i] = points.x[kSteadyIndex[i]];
        anchor.y[i] = points.y[kSteadyIndex[i]];
    }
    anchor.length = faceLength(points);
    anchor.lip = lowerLipDepth(points);
    anchor.upperLip = upperLipDepth(points);
    return anchor;
}

namespace {

// The spread of the steady points about their centre: a face's size that
// speech does not change.
double steadySpread(const FacePoints& points)
{
    double cx = 0, cy = 0;
    for (int i : kSteadyIndex) {
        cx += points.x[i];
        cy += points.y[i];
    }
    cx /= kSteadyPoints, cy /= kSteadyPoints;
    double spread = 0;
    for (int i : kSteadyIndex)
        spread += (points.x[i] - cx) * (points.x[i] - cx) + (points.y[i] - cy) * (points.y[i] - cy);
    return std::sqrt(spread / kSteadyPoints);
}

// The distance from point a to point b in units of the steady spread.
double spreadDistance(const FacePoints& points, int a, int b)
{
    const double spread = steadySpread(points);
    if (!(spread > 0))
        return 0;
    return std::hypot(points.x[b] - points.x[a], points.y[b] - points.y[a]) / spread;
}

} // namespace

double faceLength(const FacePoints& points)
{
    return spreadDistance(points, 27, 8);
}

double lowerLipDepth(const FacePoints& points)
{
    return spreadDistance(points, 33, 57);
}

double upperLipDepth(const FacePoints& points)
{
    return spreadDistance(points, 33, 62);
}

bool mouthOnChin(const FacePoints& points, const BoxAnchor& anchor, const FollowSettings& settings)
{
    return anchor.upperLip > 0 && upperLipDepth(points) > settings.mouthOnChin * anchor.upperLip;
}

FaceBox lengthenedBox(const FaceBox& box, const BoxAnchor& anchor, const FacePoints& points,
                      const FollowSettings& settings)
{
    if (anchor.length <= 0)
        return box;
    // The predictor's chin also wanders on a turned or drawn face whose mouth
    // stays shut: a longer face counts only as far as the lower lip dropped
    // with the jaw.
    const double longer = faceLength(points) - anchor.length;
    const double lipDrop = std::max(0.0, lowerLipDepth(points) - anchor.lip);
    const double explained = std::min(longer, settings.chinPerLip * lipDrop);
    const double factor = std::min(1 + explained / anchor.length, settings.longestFace);
    if (!(factor >= settings.longerFace))
        return box;
    const double w = box.width * factor, h = box.height * factor;
    return {box.left + box.width / 2 - w / 2, box.top + box.height / 2 - h / 2, w, h};
}

FaceBox anchoredBox(const BoxAnchor& anchor, const FacePoints& points)
{
    // Least-squares similarity from the anchor's steady points to these:
    // q - qc = [a -b; b a] (p - pc).
    double px = 0, py = 0, qx = 0, qy = 0;
    for (int i = 0; i < kSteadyPoints; ++i) {
        px += anchor.x[i];
        py += anchor.y[i];
        qx += points.x[kSteadyIndex[i]];
        qy += points.y[kSteadyIndex[i]];
    }
    px /= kSteadyPoints, py /= kSteadyPoints, qx /= kSteadyPoints, qy /= kSteadyPoints;
    double pp = 0, dot = 0, cross = 0;
    for (int i = 0; i < kSteadyPoints; ++i) {
        const double ux = anchor.x[i] - px, uy = anchor.y[i] - py;
        const double vx = points.x[kSteadyIndex[i]] - qx, vy = points.y[kSteadyIndex[i]] - qy;
        pp += ux * ux + uy * uy;
        dot += ux * vx + uy * vy;
        cross += ux * vy - uy * vx;
    }
    double a = 1, b = 0;
    if (pp > 0) {
        a = dot / pp;
        b = cross / pp;
    }
    const double scale = std::hypot(a, b);
    // The box keeps the detector's shape; its centre moves with the face.
    const double cx = anchor.box.left + anchor.box.width / 2 - px;
    const double cy = anchor.box.top + anchor.box.height / 2 - py;
    const double mx = qx + a * cx - b * cy, my = qy + b * cx + a * cy;
    const double w = anchor.box.width * scale, h = anchor.box.height * scale;
    return {mx - w / 2, my - h / 2, w, h};
}

double pointsApart(const FacePoints& a, const FacePoints& b)
{
    const double spread = steadySpread(b);
    if (!(spread > 0))
        return 0;
    // The 62nd of the 68 distances from the nearest: a mouth the predictor
    // moved (20 points) counts whole, one stray point does not.
    double d[kFacePoints];
    for (int i = 0; i < kFacePoints; ++i)
        d[i] = std::hypot(a.x[i] - b.x[i], a.y[i] - b.y[i]);
    constexpr int rank = kFacePoints * 9 / 10;
    std::nth_element(d, d + rank, d + kFacePoints);
    return d[rank] / spread;
}

bool agreesClosely(const FaceBox& followed, const FaceBox& detected, const FollowSettings& settings)
{
    if (detected.width <= 0)
        return false;
    const double shift =
        std::hypot(followed.left + followed.width / 2 - detected.left - detected.width / 2,
                   followed.top + followed.height / 2 - detected.top - detected.height / 2);
    return shift <= settings.closeShift * detected.width &&
           std::abs(std::log(followed.width / detected.width)) <= std::log(settings.closeSize);
}

void followFace(FaceModel& model, const cv::Mat& gray, const FollowSettings& settings,
                FollowState& state, FrameFace& frame)
{
    frame = FrameFace {};
    const bool changed = sharpChange(gray, settings, state);

    if (!state.haveFace || settings.detectEveryFrame) {
        frame.detector = DetectorRun::Frame;
        searchFrame(model, gray, settings, state, frame);
        return;
    }

    const FaceBox box = anchoredBox(state.anchor, state.steady);
    ++state.framesSinceCheck;
    const bool check =
        changed || state.framesSinceCheck >= settings.checkEvery || mostlyOutside(box, gray);
    FacePoints found, facePoints;
    bool predictedFace = false;
    BoxCheck seen;
    FollowedPoints followed;
    // A doubtful fit looks about the box at once; the face found there, or
    // the box as it is when none is found on it.
    bool doubtful = false;
    if (!check) {
        seen = predictAndCheck(model, gray, box, settings, state, found, facePoints, predictedFace,
                               followed);
        if (seen.fit >= settings.doubtFit) {
            follow(followed, seen.fit, settings, state, frame);
            preferDetection(model, gray, seen, predictedFace ? &facePoints : nullptr, settings,
                            state, frame);
            countQuiet(frame, state);
            return;
        }
        doubtful = seen.fit >= settings.failFit;
        frame.fitFailed = !doubtful; // the box holds no face: look for it now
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
        // The same face. After a cut or a failed fit the previous points say
        // nothing about this picture, and a box that strays from the
        // detection is re-anchored on it: the detector is the reference,
        // following only bridges the frames between its checks.
        if (!changed && !frame.fitFailed && agreesClosely(box, best->box, settings)) {
            if (!doubtful) // a doubtful frame's box was predicted and checked already
                seen = predictAndCheck(model, gray, box, settings, state, found, facePoints,
                                       predictedFace, followed);
            follow(followed, seen.fit, settings, state, frame);
            frame.score = best->score;
            frame.scored = true;
            preferDetection(model, gray, seen, predictedFace ? &facePoints : nullptr, settings,
                            state, frame);
            countQuiet(frame, state);
            return;
        }
        adopt(model, gray, *best, settings, state, frame);
        return;
    }
    if (doubtful) {
        follow(followed, seen.fit, settings, state, frame);
        countQuiet(frame, state);
        return;
    }
    if (!state.faces.empty()) {
        adopt(model, gray, state.faces.front(), settings, state, frame);
        return;
    }
    frame.detector = DetectorRun::WindowThenFrame;
    searchFrame(model, gray, settings, state, frame);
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
    case DetectorRun::Box:
        return "box";
    }
    return "?";
}
