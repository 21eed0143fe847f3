#include "steady_region.h"

#include <algorithm>
#include <cmath>

namespace {

// Layout points (docs/facemarks.md): eye centres, nose bottom, upper
// eyelids, brows.
constexpr int kRightEyeCentre = 47;
constexpr int kLeftEyeCentre = 57;
constexpr int kNoseBottom = 36;
constexpr int kUpperEyelid[] = {41, 42, 44, 50, 51, 52};
constexpr int kFirstBrow = 58, kLastBrow = 71;

} // namespace

void drawSteadyRegion(const LandmarkSet& landmarks, cv::Size frameSize, cv::Mat& region)
{
    CV_Assert(frameSize.width > 0 && frameSize.height > 0);
    region.create(frameSize, CV_8UC1);
    const double w = frameSize.width, h = frameSize.height;
    auto at = [&](int j) {
        return cv::Point2d(landmarks.point[j].x * w, landmarks.point[j].y * h);
    };

    // Depth below the eye line: along the unit normal of the eye axis that
    // points down the face. Eye centres on one spot (no face) give the
    // picture's own axes.
    const cv::Point2d origin = at(kRightEyeCentre);
    cv::Point2d axis = at(kLeftEyeCentre) - origin;
    const double length = std::hypot(axis.x, axis.y);
    axis = length > 0 ? axis / length : cv::Point2d(1, 0);
    cv::Point2d down(-axis.y, axis.x);
    if (down.y < 0)
        down = -down;
    auto depth = [&](cv::Point2d p) { return (p - origin).dot(down); };

    double browTop = depth(at(kFirstBrow)), eyelidTop = depth(at(kUpperEyelid[0]));
    for (int j = kFirstBrow; j <= kLastBrow; ++j)
        browTop = std::min(browTop, depth(at(j)));
    for (int j : kUpperEyelid)
        eyelidTop = std::min(eyelidTop, depth(at(j)));
    const double foreheadEnd = browTop - kSteadyMargin;
    const double noseBottom = depth(at(kNoseBottom));

    for (int y = 0; y < frameSize.height; ++y) {
        uchar* row = region.ptr<uchar>(y);
        // Depth is linear along the row: start and step.
        const double d0 = (cv::Point2d(0, y) - origin).dot(down);
        for (int x = 0; x < frameSize.width; ++x) {
            const double d = d0 + x * down.x;
            const bool steady = d < foreheadEnd || (d >= eyelidTop && d <= noseBottom);
            row[x] = steady ? 255 : 0;
        }
    }
}
