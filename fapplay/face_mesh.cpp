/*
 * Builds the point list and the triangles that the warp works on. The points are appended in a
 * fixed order, face, ring, border, and the other code finds each group by its index range. The
 * triangulation runs on a copy in which the lower inner lip may be lowered, and its corners are
 * then turned back into indices into the unaltered points. The triangles therefore hold for
 * whatever positions the points later take.
 */
#include "face_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

namespace {

// Inner lip points facing each other across the mouth: upper, lower.
constexpr int kFacingLips[3][2] = {{24, 30}, {25, 29}, {26, 28}};

// The ring: an ellipse about the face's box, reaching well above the brows
// (the hair) and below the chin (room for the jaw to drop), kept inside the
// picture.
void addRing(FaceMesh& mesh, cv::Size picture)
{
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (int i = 0; i < kMeshFacePoints; ++i) {
        left = std::min(left, mesh.points[i].x);
        right = std::max(right, mesh.points[i].x);
        top = std::min(top, mesh.points[i].y);
        bottom = std::max(bottom, mesh.points[i].y);
    }
    const float halfWidth = (right - left) / 2, height = bottom - top;
    const float cx = (left + right) / 2;
    const float upper = top - 0.6f * height, lower = bottom + 0.3f * height;
    // A face box 200 wide from y = 100 to 350 gives upper -50 and lower 425, so cy = 187.5, ry =
    // 237.5 and rx = 150. The points above the picture are then clamped to y = 1.
    const float cy = (upper + lower) / 2, ry = (lower - upper) / 2, rx = 1.5f * halfWidth;
    const int count = 20;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * M_PI * i / count;
        // The limits 1 and width - 2 keep the ring off the outermost pixels, where the border
        // points lie, so the two groups do not coincide.
        const float x = std::clamp(cx + rx * static_cast<float>(std::cos(a)), 1.0f,
                                   static_cast<float>(picture.width - 2));
        const float y = std::clamp(cy + ry * static_cast<float>(std::sin(a)), 1.0f,
                                   static_cast<float>(picture.height - 2));
        mesh.points.push_back({x, y});
    }
}

void addBorder(FaceMesh& mesh, cv::Size picture)
{
    const float w = static_cast<float>(picture.width - 1), h = static_cast<float>(picture.height - 1);
    for (int i = 0; i <= 4; ++i) {
        const float t = i / 4.0f;
        mesh.points.push_back({t * w, 0});
        mesh.points.push_back({t * w, h});
        // The corners already come from the top and bottom rows, so the sides add only their three
        // inner points: 16 border points in all.
        if (i > 0 && i < 4) {
            mesh.points.push_back({0, t * h});
            mesh.points.push_back({w, t * h});
        }
    }
}

} // namespace

bool buildFaceMesh(const cv::Point2f face[kMeshFacePoints], cv::Size picture, FaceMesh& mesh,
                   std::string& problem)
{
    mesh = FaceMesh();
    for (int i = 0; i < kMeshFacePoints; ++i) {
        const cv::Point2f p = face[i];
        // Written as a negated "inside" test so that a NaN coordinate is refused too.
        if (!(p.x >= 0 && p.y >= 0 && p.x <= picture.width - 1 && p.y <= picture.height - 1)) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "point %d (%.1f, %.1f px) lies outside the %dx%d picture", i, p.x, p.y,
                          picture.width, picture.height);
            problem = text;
            return false;
        }
        mesh.points.push_back(p);
    }
    addRing(mesh, picture);
    // With 72 face and 20 ring points this is 92. The renderer moves only the points before it, so
    // the border must be added last.
    mesh.borderBegin = static_cast<int>(mesh.points.size());
    addBorder(mesh, picture);

    std::vector<cv::Point2f> placed = mesh.points;
    for (const auto& lips : kFacingLips) {
        cv::Point2f& lower = placed[lips[1]];
        // An upper lip at y = 300 pushes a lower one from 300 to 302, while one already at 310
        // stays.
        lower.y = std::max(lower.y, placed[lips[0]].y + 2.0f);
    }
    // The margin leaves room for a lowered lip, since insert rejects points outside the rectangle:
    // at height 528 a lip pushed to y = 529 still fits.
    cv::Subdiv2D subdivision(cv::Rect(-2, -2, picture.width + 4, picture.height + 4));
    std::vector<int> vertexOf(placed.size());
    // Subdiv2D numbers its vertices from 4 in insertion order, and gives a
    // repeated point the vertex it already has.
    for (size_t i = 0; i < placed.size(); ++i)
        vertexOf[i] = subdivision.insert(placed[i]);
    std::vector<int> pointOf(placed.size() + 8, -1);
    // When clamped ring points coincide they share a vertex, and the first index keeps it.
    for (size_t i = 0; i < placed.size(); ++i)
        if (vertexOf[i] >= 0 && vertexOf[i] < static_cast<int>(pointOf.size()) &&
            pointOf[vertexOf[i]] < 0)
            pointOf[vertexOf[i]] = static_cast<int>(i);

    std::vector<cv::Vec6f> triangles;
    subdivision.getTriangleList(triangles);
    for (const cv::Vec6f& t : triangles) {
        cv::Vec3i corners;
        bool inside = true;
        for (int c = 0; c < 3 && inside; ++c) {
            int edge = 0, vertex = 0;
            // The triangle list holds coordinates, so each corner is looked up again as a vertex.
            // Subdiv2D's own outer vertices map to -1, and a triangle that touches one is dropped.
            subdivision.locate(cv::Point2f(t[2 * c], t[2 * c + 1]), edge, vertex);
            inside = vertex >= 0 && vertex < static_cast<int>(pointOf.size()) && pointOf[vertex] >= 0;
            if (inside)
                corners[c] = pointOf[vertex];
        }
        if (inside)
            mesh.triangles.push_back(corners);
    }
    return true;
}
