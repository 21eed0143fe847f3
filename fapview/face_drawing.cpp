#include "face_drawing.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace {

// Sub-pixel drawing: coordinates carry this many fractional bits.
constexpr int kShift = 4;

struct PointGroup {
    std::vector<int> points;
    bool closed;
};

// The line groups of the 72-point layout (jaw contour, lips, nose, eyes, brows).
const std::vector<PointGroup>& faceGroups()
{
    static const std::vector<PointGroup> groups = {
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false}, // jaw
        {{13, 14, 15, 16, 17, 18, 19, 20, 21, 22}, true},    // lips, outer
        {{23, 24, 25, 26, 27, 28, 29, 30}, true},            // lips, inner
        {{31, 32, 33, 34, 35, 36, 37, 38, 39}, true},        // nose
        {{40, 41, 42, 43, 44, 45, 46, 47, 48}, true},        // right eye
        {{50, 51, 52, 53, 54, 55, 56}, true},                // left eye
        {{58, 59, 60, 61, 62, 64, 63}, true},                // right brow
        {{65, 66, 67, 68, 69, 71, 70}, true},                // left brow
    };
    return groups;
}

cv::Point fixedPoint(const cv::Point2d& p)
{
    return {cvRound(p.x * (1 << kShift)), cvRound(p.y * (1 << kShift))};
}

} // namespace

PanelMapping pictureMapping(int width, int height)
{
    PanelMapping m;
    m.width = width;
    m.height = height;
    m.centreX = m.panelX = width / 2.0;
    m.centreY = m.panelY = height / 2.0;
    return m;
}

PanelMapping faceMapping(const LandmarkSet& face, int width, int height, cv::Size panel)
{
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const LandmarkPoint& p : face.point) {
        left = std::min(left, p.x * width);
        right = std::max(right, p.x * width);
        top = std::min(top, p.y * height);
        bottom = std::max(bottom, p.y * height);
    }
    PanelMapping m = pictureMapping(width, height);
    // A margin all round, more at the top for the panel's caption.
    const double boxW = std::max(right - left, 1.0) * 1.3;
    const double boxH = std::max(bottom - top, 1.0) * 1.45;
    m.zoom = std::min(panel.width / boxW, panel.height / boxH);
    m.centreX = (left + right) / 2;
    m.centreY = (top + bottom) / 2;
    m.panelX = panel.width / 2.0;
    m.panelY = panel.height / 2.0 + 0.05 * boxH * m.zoom;
    return m;
}

void drawFaceLines(cv::Mat& image, const LandmarkSet& face, const PanelMapping& mapping,
                   const cv::Scalar& colour, int thickness)
{
    for (const PointGroup& group : faceGroups()) {
        std::vector<cv::Point> line;
        for (int j : group.points)
            line.push_back(fixedPoint(mapping.toPanel(face.point[j])));
        cv::polylines(image, line, group.closed, colour, thickness, cv::LINE_AA, kShift);
    }
    for (int pupil : {49, 57})
        cv::circle(image, fixedPoint(mapping.toPanel(face.point[pupil])), 2 << kShift, colour,
                   cv::FILLED, cv::LINE_AA, kShift);
}

void drawFacePoints(cv::Mat& image, const LandmarkSet& face, const PanelMapping& mapping,
                    const cv::Scalar& colour)
{
    for (const LandmarkPoint& p : face.point)
        cv::circle(image, fixedPoint(mapping.toPanel(p)), 1 << kShift, colour, cv::FILLED,
                   cv::LINE_AA, kShift);
}
