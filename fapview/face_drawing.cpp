#include "face_drawing.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace {

// Sub-pixel drawing: coordinates carry this many fractional bits.
constexpr int kShift = 4;

// The layout fixes which indices belong to which feature, not the order of
// the points along it (sources of landmarks order them differently), so each
// closed feature is drawn as the convex hull of its points: centre points
// such as pupils fall inside and are drawn as dots.
struct PointRange {
    int first, last;
};

const PointRange kLipsOuter {13, 22}, kLipsInner {23, 30}, kNose {31, 39}, kEyes {40, 57},
    kRightBrow {58, 64}, kLeftBrow {65, 71};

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

namespace {

void drawHull(cv::Mat& image, const std::vector<cv::Point2f>& points, const cv::Scalar& colour,
              int thickness)
{
    std::vector<cv::Point2f> hull;
    cv::convexHull(points, hull);
    std::vector<cv::Point> line;
    for (const cv::Point2f& p : hull)
        line.push_back(fixedPoint(p));
    cv::polylines(image, line, true, colour, thickness, cv::LINE_AA, kShift);
}

} // namespace

void drawFaceLines(cv::Mat& image, const LandmarkSet& face, const PanelMapping& mapping,
                   const cv::Scalar& colour, int thickness)
{
    auto at = [&](int j) { return cv::Point2f(mapping.toPanel(face.point[j])); };
    // The jaw contour runs from one end (0) through the chin (6) to the other (12).
    std::vector<cv::Point> jaw;
    for (int j = 0; j <= 12; ++j)
        jaw.push_back(fixedPoint(at(j)));
    cv::polylines(image, jaw, false, colour, thickness, cv::LINE_AA, kShift);

    for (PointRange range : {kLipsOuter, kLipsInner, kNose, kRightBrow, kLeftBrow}) {
        std::vector<cv::Point2f> points;
        for (int j = range.first; j <= range.last; ++j)
            points.push_back(at(j));
        drawHull(image, points, colour, thickness);
    }
    // The eye points, split at the face's middle (the nose bottom, 36); the
    // points inside each eye's outline are its centre or pupil.
    const float middle = at(36).x;
    std::vector<cv::Point2f> eye[2];
    for (int j = kEyes.first; j <= kEyes.last; ++j)
        eye[at(j).x < middle ? 0 : 1].push_back(at(j));
    for (const std::vector<cv::Point2f>& points : eye) {
        if (points.size() < 3)
            continue;
        drawHull(image, points, colour, thickness);
        std::vector<cv::Point2f> hull;
        cv::convexHull(points, hull);
        for (const cv::Point2f& p : points)
            if (cv::pointPolygonTest(hull, p, true) > 1.0)
                cv::circle(image, fixedPoint(p), 2 << kShift, colour, cv::FILLED, cv::LINE_AA,
                           kShift);
    }
}

void drawFacePoints(cv::Mat& image, const LandmarkSet& face, const PanelMapping& mapping,
                    const cv::Scalar& colour)
{
    for (const LandmarkPoint& p : face.point)
        cv::circle(image, fixedPoint(mapping.toPanel(p)), 1 << kShift, colour, cv::FILLED,
                   cv::LINE_AA, kShift);
}
