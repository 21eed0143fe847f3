#pragma once
// The face a FAP stream describes: the frame-0 landmarks are the neutral face,
// and every point a FAP reads moves by that FAP's change since frame 0, in
// its face unit, along its axis. The head's own motion is not in the FAPs, so
// the face stays in the pose of frame 0.
#include "fap/fap_table.h"
#include "formats/fap_stream.h"
#include "formats/landmark_file.h"

// The FAPs that move one coordinate of one point.
struct PointAxisSource {
    int count = 0;
    int fap[4] = {}; // FAP numbers, all read with the same step
};

// For every landmark, the FAPs that move its x and its y coordinate.
struct FaceMotionPlan {
    PointAxisSource x[kLandmarkCount];
    PointAxisSource y[kLandmarkCount];
};

// The change of FAP `fap` between frame 0 and frame `frame` of the stream, in
// FAPU: frame 0 stores the starting value as is, later frames store the
// filtered value times the file scale (0.1 for some FAPs), so the scale is
// undone for frames >= 1 only. 0 where the FAP is not in the frame's mask.
double fapChange(const FapStream& stream, int frame, int fap);

// Chooses the FAPs of each point coordinate from the correspondence table:
// among the FAPs that read a coordinate, those whose stored integer carries
// the displacement in the finest step (a full-scale FAP before a x0.1 one);
// of these, those whose frame-0 value is 0 (the smoothing filter starts every
// FAP at 0, so a FAP with a starting value lags for its first frames) when
// there are any. The coordinate then moves by the mean of the chosen FAPs.
void planFaceMotion(const FapChannel table[kFapCount], const FapStream& stream,
                    FaceMotionPlan& plan);

// The 72 points of frame `frame`.
void reconstructFace(const LandmarkSet& neutral, const FapStream& stream, int frame,
                     const FapChannel table[kFapCount], const FaceMotionPlan& plan,
                     LandmarkSet& face);
