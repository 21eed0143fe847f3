/*
 * Keeps two maps that tell, for each output pixel, where in the photo to sample, and applies them
 * with remap. An update first undoes the area the last one rewrote, then fills the triangles that
 * moved and records their joint bounding box for the next call. The maps must be prepared at the
 * photo's size before the first update, and the same maps must be passed on from frame to frame.
 */
#include "face_warp.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

void restoreIdentity(WarpMaps& maps, cv::Rect area)
{
    for (int y = area.y; y < area.y + area.height; ++y) {
        float* mx = maps.mapX.ptr<float>(y);
        float* my = maps.mapY.ptr<float>(y);
        for (int x = area.x; x < area.x + area.width; ++x) {
            mx[x] = static_cast<float>(x);
            my[x] = static_cast<float>(y);
        }
    }
}

// Fills the maps over one moved triangle: an output pixel's barycentric
// weights in the moved triangle pick its source in the neutral one. Pixels on
// a shared edge are written by both triangles, which agree there.
cv::Rect fillTriangle(const cv::Point2f d[3], const cv::Point2f s[3], WarpMaps& maps)
{
    // Twice the triangle's signed area. Dividing by it with its sign gives the same weights for
    // either winding of the corners. A triangle squeezed to a line covers no pixels and would
    // divide by zero.
    const double area = (d[1].x - d[0].x) * (d[2].y - d[0].y) - (d[2].x - d[0].x) * (d[1].y - d[0].y);
    if (std::fabs(area) < 1e-6)
        return {};
    const int width = maps.mapX.cols, height = maps.mapX.rows;
    // The box is cut to the picture, as moved points may lie outside it and the loops below write
    // through raw row pointers.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({d[0].x, d[1].x, d[2].x}))));
    const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({d[0].x, d[1].x, d[2].x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({d[0].y, d[1].y, d[2].y}))));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({d[0].y, d[1].y, d[2].y}))));
    if (x0 > x1 || y0 > y1)
        return {};
    const double inv = 1.0 / area;
    // The tolerance lets both neighbours claim a pixel on their common edge, so rounding leaves no
    // gap between them.
    const double eps = 1e-6;
    for (int y = y0; y <= y1; ++y) {
        float* mx = maps.mapX.ptr<float>(y);
        float* my = maps.mapY.ptr<float>(y);
        for (int x = x0; x <= x1; ++x) {
            // Weights of d[1] and d[2]; d[0] takes the rest.
            const double px = x - d[0].x, py = y - d[0].y;
            // For d = (0,0), (10,0), (0,10) the area value is 100, and pixel (2,3) gets w1 = 0.2,
            // w2 = 0.3, w0 = 0.5. With s = (0,0), (10,0), (0,20) it samples the photo at (2,6).
            const double w1 = (px * (d[2].y - d[0].y) - py * (d[2].x - d[0].x)) * inv;
            const double w2 = (py * (d[1].x - d[0].x) - px * (d[1].y - d[0].y)) * inv;
            const double w0 = 1 - w1 - w2;
            if (w0 < -eps || w1 < -eps || w2 < -eps)
                continue;
            mx[x] = static_cast<float>(w0 * s[0].x + w1 * s[1].x + w2 * s[2].x);
            my[x] = static_cast<float>(w0 * s[0].y + w1 * s[1].y + w2 * s[2].y);
        }
    }
    return cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

} // namespace

void prepareWarpMaps(cv::Size picture, WarpMaps& maps)
{
    maps.mapX.create(picture, CV_32F);
    maps.mapY.create(picture, CV_32F);
    maps.changed = cv::Rect(0, 0, picture.width, picture.height);
    restoreIdentity(maps, maps.changed);
    // The whole map is the identity now, so the first update has nothing to restore.
    maps.changed = cv::Rect();
}

void updateWarpMaps(const FaceMesh& mesh, const std::vector<cv::Point2f>& moved, WarpMaps& maps)
{
    // This must come before the fill: a triangle that moved last time may be still now, and it is
    // skipped below on the assumption that its pixels hold the identity.
    restoreIdentity(maps, maps.changed);
    cv::Rect changed;
    for (const cv::Vec3i& t : mesh.triangles) {
        const cv::Point2f d[3] = {moved[t[0]], moved[t[1]], moved[t[2]]};
        const cv::Point2f s[3] = {mesh.points[t[0]], mesh.points[t[1]], mesh.points[t[2]]};
        bool still = true;
        for (int c = 0; c < 3; ++c)
            still = still && std::fabs(d[c].x - s[c].x) < 1e-4f && std::fabs(d[c].y - s[c].y) < 1e-4f;
        if (still)
            continue;
        const cv::Rect area = fillTriangle(d, s, maps);
        // The first non-empty box starts the union, so the result does not depend on how an empty
        // rectangle is joined.
        if (area.area() > 0)
            changed = changed.area() > 0 ? (changed | area) : area;
    }
    maps.changed = changed;
}

void warpPhoto(const cv::Mat& photo, const WarpMaps& maps, cv::Mat& out)
{
    cv::remap(photo, out, maps.mapX, maps.mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
}
