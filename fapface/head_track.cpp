/*
 * Carries a set of points through a sentence by applying each frame's motion model to the previous
 * frame's points, so errors add up along the track.
 */
#include "head_track.h"

void moveByMotionModel(const GestureRecord& motion, int width, int height,
                       std::vector<PixelPoint>& points)
{
    const double* a = motion.a;
    const int hw = width / 2;
    const int hh = height / 2;
    for (PixelPoint& p : points) {
        // Both offsets are taken before p changes, because the y update also needs the old x.
        const double x = p.x - hw;
        const double y = p.y - hh;
        p.x += a[0] + a[1] * x + a[2] * y - a[6] * x * x - a[7] * x * y;
        p.y += a[3] + a[4] * x + a[5] * y - a[6] * x * y - a[7] * y * y;
    }
}

std::vector<std::vector<PixelPoint>> trackHeadPoints(const std::vector<PixelPoint>& start,
                                                     const std::vector<GestureRecord>& gestures,
                                                     int width, int height)
{
    std::vector<std::vector<PixelPoint>> track;
    track.push_back(start);
    // Record 0 is skipped: entry 0 is the start itself, even without gestures.
    for (size_t k = 1; k < gestures.size(); ++k) {
        std::vector<PixelPoint> moved = track.back();
        moveByMotionModel(gestures[k], width, height, moved);
        track.push_back(moved);
    }
    return track;
}
