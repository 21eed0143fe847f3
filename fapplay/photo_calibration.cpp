/*
 * Derives calibration points from face landmarks by averaging groups and taking midpoints, then
 * copies them in table order to the caller's array. Coordinates keep the landmarks' own units.
 */
#include "photo_calibration.h"

namespace {

LandmarkPoint meanOf(const LandmarkSet& face, int first, int count)
{
    LandmarkPoint sum;
    for (int i = first; i < first + count; ++i) {
        sum.x += face.point[i].x;
        sum.y += face.point[i].y;
    }
    // The count must be positive, as it divides both sums.
    return {sum.x / count, sum.y / count};
}

} // namespace

void calibrationFromLandmarks(const LandmarkSet& face, CalibrationPoints& calibration)
{
    const LandmarkPoint rightEye = meanOf(face, 40, 9);
    const LandmarkPoint leftEye = meanOf(face, 49, 9);
    const LandmarkPoint eyeLine {(rightEye.x + leftEye.x) / 2, (rightEye.y + leftEye.y) / 2};
    const LandmarkPoint nose = face.point[36];
    const LandmarkPoint mouth {(face.point[25].x + face.point[29].x) / 2,
                               (face.point[25].y + face.point[29].y) / 2};
    // Lower minus upper lid is positive for an open eye, as y grows downward. Openings of 0.03 and
    // 0.05 average 0.04, putting the last two points 0.02 above and below the right eye's centre.
    const double iris = ((face.point[48].y - face.point[44].y) +
                         (face.point[56].y - face.point[52].y)) / 2;
    const LandmarkPoint points[kCalibrationPoints] = {
        face.point[13], face.point[19], rightEye, leftEye, eyeLine, nose, nose, mouth,
        {rightEye.x, rightEye.y - iris / 2}, {rightEye.x, rightEye.y + iris / 2}};
    for (int i = 0; i < kCalibrationPoints; ++i) {
        calibration.point[i][0] = points[i].x;
        calibration.point[i][1] = points[i].y;
    }
}
