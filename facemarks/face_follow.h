#pragma once
// Finding the speaker's face frame after frame: the detector where the face
// must be found, otherwise a box that follows the previous frame's points.
//
// The followed box is the detector's own box carried along by the points
// speech does not move (eye corners, nose bridge, temples): it keeps the
// detector's shape, and its size changes only with the size of the face, so
// an opening mouth or a dropping jaw cannot make it grow.
//
// Every followed frame runs the detector about the box with the whole
// frame's own pyramid (FaceModel::checkBox): its score there is the frame's
// fit, so a box that holds no face is noticed in the frame it happens and
// the face is searched for at once, and its box for the face is the one a
// search of the whole frame would give. Where the points found in that box
// differ from the followed points, the detector's box decides the frame. A
// mouth the predictor put on the chin is predicted once more in a slightly
// smaller, higher box.
//
// The detector also looks again in a window around the followed box every
// `checkEvery` frames, whenever the picture changes sharply, when the box
// is mostly outside the picture and when the fit is doubtful. A face found
// there re-anchors the box on the detection, unless the two agree closely;
// when the window holds no face the whole frame is searched, and when that
// finds none the face is lost.
#include <vector>

#include <opencv2/core.hpp>

#include "face_model.h"

struct FollowSettings {
    int checkEvery = 15;           // frames between two detector checks
    double sharpChange = 10;       // mean grey change (0-255) of the thumbnail that
                                   // counts as a cut
    int thumbnailStep = 8;         // thumbnail = frame shrunk by this factor
    double windowFactor = 2;       // check window = box grown by this factor
    double windowFaceSize = 100;   // box width the check window is shrunk to
    double keepOverlap = 0.5;      // a detection at least this much over the box
                                   // (intersection over union) is the same face
    double closeShift = 0.15;      // the followed box agrees closely with a detection:
    double closeSize = 1.25;       // centres apart by at most closeShift of the
                                   // detector box's width, widths within a factor
                                   // closeSize (one step of the detector's pyramid,
                                   // 1.2, and its whole-pixel rounding)
    double failFit = -0.5;         // fit below this: no face in the box, search at once
    double doubtFit = 0.0;         // fit below this: the frame is doubtful
    double longestFace = 1.25;     // the most a lengthened face widens the box
    double longerFace = 1.03;      // a face at least this much longer widens it
                                   // (a rigidly moving face: up to 1.01)
    double mouthOnChin = 1.5;      // the inner upper lip this many times as deep
                                   // below the nose as at the detection: the
                                   // predictor put the mouth on the chin
    double retryShrink = 0.95;     // ... and tries again in the box this much
    double retryRaise = 0.05;      // smaller, raised by this much of its height
    double chinPerLip = 1.5;       // a dropped jaw lengthens the face at most this
                                   // many times as far as it lowers the lower lip
    double samePoints = 0.1;      // the points found in the detector's box and in
                                   // the followed box give the same face: nine in
                                   // ten lie this many steady spreads apart or less
    double sameBox = 0.03;         // boxes whose corners and sizes differ by at most
                                   // this much of the width: the same points, not
                                   // compared
    double alikeShift = 0.05;      // the detector's box stands to the followed box as
                                   // at a comparison that found them alike (centre
                                   // and size within this much of the width) ...
    int alikeFrames = 15;          // ... at most this many frames ago: not compared again
    int settledAfter = 20;         // after this many frames in a row whose points the
                                   // detector's box did not change ...
    int settledEvery = 5;          // ... the search about the box runs only every this
                                   // many frames (the fit alone in between; an odd
                                   // number, so that a detector box that changes
                                   // every other frame is seen both ways)
    bool detectEveryFrame = false; // the reference: the whole frame searched always
};

enum class BoxSource {
    Detected, // the detector found the box in this frame
    Tracked,  // built from the previous frame's points
    Kept,     // no face: the points of an earlier frame are kept
};

// Where the detector ran in a frame (beside the search about the followed
// box, which runs in every followed frame): Box when that search gave the
// frame's box.
enum class DetectorRun { None, Window, Frame, WindowThenFrame, Box };

// The points speech does not move: both temples (jaw ends), the nose bridge
// and the four eye corners.
constexpr int kSteadyPoints = 10;
constexpr int kSteadyIndex[kSteadyPoints] = {0, 16, 27, 28, 29, 30, 36, 39, 42, 45};

// The last detection: its box and the steady points the predictor found in
// it. Each later box is this box carried by the similarity (shift, turn,
// uniform scale) that carries these points onto the previous frame's.
struct BoxAnchor {
    FaceBox box;
    double x[kSteadyPoints] = {}, y[kSteadyPoints] = {};
    double length = 0;   // faceLength of the detection's points
    double lip = 0;      // lowerLipDepth of the detection's points
    double upperLip = 0; // upperLipDepth of the detection's points
};

// Where a detector's box stands against the followed box: its centre's
// shift and its size, in the followed box's widths.
struct BoxRelation {
    double shiftX = 0, shiftY = 0, size = 0;
};

struct FollowState {
    bool haveFace = false;
    FacePoints points; // the latest points found
    FacePoints steady; // the points found in the followed box itself
    FaceBox box;       // the detector's or the followed box of the latest frame
    BoxAnchor anchor;
    int framesSinceCheck = 0;
    // The detector's box against the followed box (its centre's shift and its
    // size, in the followed box's widths) when the points found in both last
    // gave the same face, and the frames since (-1: none since a detection
    // was preferred).
    BoxRelation alike;
    int alikeAge = -1;
    int quietFrames = 0; // followed frames in a row whose points the detector's box did not change
    int sinceSearch = 0; // frames since the last search about the box while settled
    // The detector's box (`box`) decided the last frame: the next search's
    // detection is guessed to lie in the same box.
    bool faceGuessed = false;
    cv::Mat thumbnail, previousThumbnail;
    AreaShrinkScratch thumbnailShrink;
    std::vector<FaceDetection> faces; // reused detector output
};

struct FrameFace {
    BoxSource source = BoxSource::Kept;
    DetectorRun detector = DetectorRun::None;
    double score = 0; // of the detection that decided the frame, when the detector ran
    bool scored = false;
    double fit = kFitFloor;    // the fit of the box the frame's points came
                               // from (none for a frame without a face)
    bool fitFailed = false;    // the followed box failed the fit: searched at once
    bool doubtful = false;     // no face, or a fit below doubtFit
    bool mouthRetried = false; // the mouth was on the chin: predicted again
    double widening = 1;       // the points came from the box widened this much
};

// One frame: updates `state` (its points are the frame's points; for a Kept
// frame those of the last frame with a face).
void followFace(FaceModel& model, const cv::Mat& gray, const FollowSettings& settings,
                FollowState& state, FrameFace& frame);

// The anchor of a detection, and the box it gives for later points.
BoxAnchor anchorOn(const FaceBox& detected, const FacePoints& points);
FaceBox anchoredBox(const BoxAnchor& anchor, const FacePoints& points);

// The face's length (nose bridge top to chin) in units of the spread of
// its steady points: grows when the jaw drops, not with the face's size.
double faceLength(const FacePoints& points);

// How far the outer lower lip lies below the nose bottom, in the units of
// faceLength: grows as the jaw drops, since the jaw carries the lower lip.
double lowerLipDepth(const FacePoints& points);

// How far the inner upper lip lies below the nose bottom, in the units of
// faceLength. The upper lip hangs from the upper jaw, so speech hardly moves
// it; the predictor's mouth placed on the chin moves it far down.
double upperLipDepth(const FacePoints& points);

// True when the inner upper lip lies more than settings.mouthOnChin times
// as deep as at the detection.
bool mouthOnChin(const FacePoints& points, const BoxAnchor& anchor, const FollowSettings& settings);

// The followed box widened about its centre as much as the face is longer
// than at the anchor, when that is at least settings.longerFace times (at
// most settings.longestFace times); the box itself otherwise. Only the
// lengthening a lowered lower lip explains counts (at most
// settings.chinPerLip times the lip's drop).
FaceBox lengthenedBox(const FaceBox& box, const BoxAnchor& anchor, const FacePoints& points,
                      const FollowSettings& settings);

// How far apart two sets of points are: the 90th percentile of the 68
// points' distances (the 62nd from the nearest), in units of the spread of
// b's steady points (so the face's size changes nothing); 0 when b has no
// spread.
double pointsApart(const FacePoints& a, const FacePoints& b);

// True when the followed box and a detection agree closely enough to keep
// the followed box.
bool agreesClosely(const FaceBox& followed, const FaceBox& detected,
                   const FollowSettings& settings);

const char* boxSourceName(BoxSource source);
const char* detectorRunName(DetectorRun run);
