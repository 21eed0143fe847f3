#pragma once
// Finding the speaker's face frame after frame: the detector where the face
// must be found, otherwise a box that follows the previous frame's points.
//
// The predictor always returns a face-shaped set of points, even where the
// face has gone (a shot cut, a fast turn), so the points alone cannot say
// that the face is lost. The detector therefore looks again in a window
// around the followed box every `checkEvery` frames and whenever the picture
// changes sharply; when it finds nothing there it searches the whole frame,
// and when that finds nothing either the face is lost.
#include <vector>

#include <opencv2/core.hpp>

#include "face_model.h"

struct FollowSettings {
    int checkEvery = 15;         // frames between two detector checks
    double sharpChange = 10;     // mean grey change (0-255) of the thumbnail that
                                 // counts as a cut
    int thumbnailStep = 8;       // thumbnail = frame shrunk by this factor
    double windowFactor = 2;     // check window = box grown by this factor
    double windowFaceSize = 100; // box width the check window is shrunk to
    double keepOverlap = 0.5;    // a check that finds the face at least this
                                 // much over the box keeps following the box
};

enum class BoxSource {
    Detected, // the detector found the box in this frame
    Tracked,  // built from the previous frame's points
    Kept,     // no face: the points of an earlier frame are kept
};

// Where the detector ran in a frame.
enum class DetectorRun { None, Window, Frame, WindowThenFrame };

// The detector box relative to the bounding box of the points the predictor
// found in it: offsets in units of the points' box size, and size ratios.
struct BoxRelation {
    double dx = 0, dy = 0, width = 1, height = 1;
};

struct FollowState {
    bool haveFace = false;
    FacePoints points; // the latest points found
    FaceBox box;       // the box they were found in
    BoxRelation relation;
    int framesSinceCheck = 0;
    cv::Mat thumbnail, previousThumbnail;
    std::vector<FaceDetection> faces; // reused detector output
};

struct FrameFace {
    BoxSource source = BoxSource::Kept;
    DetectorRun detector = DetectorRun::None;
    double score = 0; // of the detection that decided the frame, when the detector ran
    bool scored = false;
};

// One frame: updates `state` (its points are the frame's points; for a Kept
// frame those of the last frame with a face).
void followFace(FaceModel& model, const cv::Mat& gray, const FollowSettings& settings,
                FollowState& state, FrameFace& frame);

// The bounding box of the points, and the box the detector would give them.
FaceBox pointsBox(const FacePoints& points);
BoxRelation measureRelation(const FaceBox& detected, const FaceBox& points);
FaceBox applyRelation(const BoxRelation& relation, const FaceBox& points);

const char* boxSourceName(BoxSource source);
const char* detectorRunName(DetectorRun run);
