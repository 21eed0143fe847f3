#pragma once
// A synthetic talking head: a face drawn with primitives whose pose and
// mouth/eyebrow deformation are known exactly in every frame, so that the
// landmarks, the calibration and the ground truth follow from the same
// geometry as the picture.
#include <string>

#include <opencv2/core.hpp>

constexpr int kHeadLandmarks = 72;
constexpr int kHeadCalibrationPoints = 10;

// What happens over the sentence.
enum class MotionScript {
    Still,     // nothing moves
    Translate, // head translates, face does not deform
    Rotate,    // small in-plane rotation
    Scale,     // the head comes closer and goes away
    Rigid,     // translation, rotation and scale together, no deformation
    Talk,      // still head, mouth opens and closes, eyebrows rise and fall
    Open,      // still head, mouth opens over frames 1-4 and stays open,
               // eyebrows rise with it
    Full,      // rigid motion and talking
    Hold,      // still head, mouth and jaw open over frames 1-6, hold open to
               // frame 25, close over frames 26-31 and stay closed
};

bool parseMotionScript(const std::string& name, MotionScript& script);
const char* motionScriptName(MotionScript script);

// Pose and deformation of one frame. Face coordinates are in units of the
// neutral half face height R, origin at the face centre, v downwards.
struct HeadFrame {
    double tx = 0, ty = 0; // translation of the face centre, pixels
    double angle = 0;      // in-plane rotation, radians (clockwise on screen)
    double scale = 1;      // relative to the neutral face
    double mouthOpen = 0;  // inner lip gap, face units
    double browRaise = 0;  // eyebrow lift, face units
    double jawDrop = 0;    // chin lowering, face units (jaw contour and face outline)
};

struct HeadGeometry {
    int width = 320, height = 240;
    double centreX = 160, centreY = 120; // neutral face centre, pixels
    double radius = 77;                  // neutral half face height R, pixels
    double noise = 3;                    // sensor noise, standard deviation in grey levels
};

HeadGeometry makeHeadGeometry(int width, int height);

// The pose of frame k of a sentence of `frames` frames.
HeadFrame headFrameAt(MotionScript script, int k, int frames);

// Image position (pixels) of face point (u, v) in the given frame.
cv::Point2d facePointToImage(const HeadGeometry& g, const HeadFrame& f, double u, double v);

// The 72 landmarks in face coordinates for the given deformation.
void faceLandmarks(const HeadFrame& f, cv::Point2d points[kHeadLandmarks]);

// The 72 landmarks as fractions of the picture width and height.
void imageLandmarks(const HeadGeometry& g, const HeadFrame& f, cv::Point2d points[kHeadLandmarks]);

// The 10 calibration points of the neutral face, fractions of the picture.
void calibrationPoints(const HeadGeometry& g, cv::Point2d points[kHeadCalibrationPoints]);

// Draws the frame (BGR, 8 bit); `rng` adds the mild sensor noise.
void drawHead(const HeadGeometry& g, const HeadFrame& f, cv::RNG& rng, cv::Mat& image);
