/*
 * Averages groups of landmarks into feature positions, working in frame pixels throughout, and
 * divides by the frame's width and height only in the last loop. The order of the point table is
 * the order of the output.
 */
#include "calibration_points.h"

namespace {

struct Pixel {
    double x, y;
};

Pixel meanOf(const FacePoints& face, int first, int count)
{
    Pixel sum {0, 0};
    for (int i = first; i < first + count; ++i) {
        sum.x += face.x[i];
        sum.y += face.y[i];
    }
    return {sum.x / count, sum.y / count};
}

// Upper eyelid middle to lower eyelid middle; the lids are the point pairs
// (upper1, upper2) and (lower1, lower2).
double eyeOpening(const FacePoints& face, int upper1, int upper2, int lower1, int lower2)
{
    // Image y grows downwards, so an open eye gives a positive value.
    return (face.y[lower1] + face.y[lower2]) / 2 - (face.y[upper1] + face.y[upper2]) / 2;
}

} // namespace

void calibrationFromFace(const FacePoints& face, int width, int height,
                         CalibrationPoints& calibration)
{
    const Pixel rightEye = meanOf(face, 36, 6);
    const Pixel leftEye = meanOf(face, 42, 6);
    const Pixel eyeLine {(rightEye.x + leftEye.x) / 2, (rightEye.y + leftEye.y) / 2};
    const Pixel noseBottom {face.x[33], face.y[33]};
    const Pixel mouthLine {(face.x[62] + face.x[66]) / 2, (face.y[62] + face.y[66]) / 2};
    // Openings of 10 and 12 pixels give 11, which puts the edges 5.5 pixels above and below the
    // right eye's centre.
    const double iris = (eyeOpening(face, 37, 38, 40, 41) + eyeOpening(face, 43, 44, 46, 47)) / 2;

    const Pixel points[kCalibrationPoints] = {
        {face.x[48], face.y[48]},
        {face.x[54], face.y[54]},
        rightEye,
        leftEye,
        eyeLine,
        noseBottom,
        noseBottom,
        mouthLine,
        {rightEye.x, rightEye.y - iris / 2},
        {rightEye.x, rightEye.y + iris / 2},
    };
    for (int i = 0; i < kCalibrationPoints; ++i) {
        // x and y are divided by different sizes, so distances must be taken before this step.
        calibration.point[i][0] = points[i].x / width;
        calibration.point[i][1] = points[i].y / height;
    }
}
