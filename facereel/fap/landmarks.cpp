#include "landmarks.h"

void initFapValues(const LandmarkSet& landmarks, FapChannel listOfFaps[kFapCount], FapuSet fapus)
{
    auto y = [&](int j) { return landmarks.point[j].y; };
    const double mns = fapus.mns;
    // Each bottom-lip FAP starts at minus half the gap to the top-lip point
    // above it; the jaw starts at a fifth of the outer mid-lip gap.
    listOfFaps[5 - 1].value = (y(25) - y(29)) / (2 * mns);
    listOfFaps[10 - 1].value = (y(26) - y(28)) / (2 * mns);
    listOfFaps[11 - 1].value = (y(24) - y(30)) / (2 * mns);
    listOfFaps[52 - 1].value = (y(16) - y(21)) / (2 * mns);
    listOfFaps[3 - 1].value = -(y(16) - y(21)) / (5 * mns);
    listOfFaps[57 - 1].value = (y(18) - y(20)) / (2 * mns);
    listOfFaps[58 - 1].value = (y(14) - y(22)) / (2 * mns);
}

void measureFaps(const MotionModel& motionModel, int width, int height,
                 LandmarkSet& previousLandmarks, const LandmarkSet& currentLandmarks,
                 LandmarkSet& displacements, FapChannel listOfFaps[kFapCount])
{
    const MotionModel m = motionModel;
    const float* a = m.a;
    const int hw = width / 2;
    const int hh = height / 2;

    for (int j = 0; j < kLandmarkCount; ++j) {
        const LandmarkPoint p = previousLandmarks.point[j];
        const LandmarkPoint q = currentLandmarks.point[j];
        // Pixel coordinates about the image centre, kept in single precision
        // as the motion model itself is.
        const float x = static_cast<float>(width * p.x - hw);
        const float y = static_cast<float>(height * p.y - hh);
        const float xm = hw + (x + a[0] + a[1] * x + a[2] * y - a[6] * x * x - a[7] * x * y);
        const float ym = hh + (y + a[3] + a[4] * x + a[5] * y - a[7] * y * y - a[6] * x * y);
        displacements.point[j].x = q.x - static_cast<double>(xm) / width;
        displacements.point[j].y = q.y - static_cast<double>(ym) / height;
        previousLandmarks.point[j] = q;
    }

    for (int i = 0; i < kFapCount; ++i) {
        FapChannel& row = listOfFaps[i];
        const LandmarkPoint d = displacements.point[row.landmark];
        if (row.axis == 'x')
            row.value = row.value + d.x / row.unit;
        else if (row.axis == 'y')
            row.value = row.value + d.y / row.unit;
        else
            row.value = 0;
    }
}
