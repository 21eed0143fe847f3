#pragma once
// The triangle mesh the photo is warped with: the 72 face points, a ring of
// points around the head and points on the picture's border. The border never
// moves, so the background stays put; the ring moves only with the head, so
// the hair and the neck follow the head but not the mouth.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

constexpr int kMeshFacePoints = 72;

struct FaceMesh {
    std::vector<cv::Point2f> points; // neutral positions, pixels: face, ring, border
    int ringBegin = kMeshFacePoints;
    int borderBegin = 0;            // first border point; the ring lies in between
    std::vector<cv::Vec3i> triangles;
};

// Triangulates (Delaunay) the neutral face of a `picture`-sized photo. The
// inner lips of a closed mouth touch; for the triangulation only, the lower
// inner lip is held 2 px below the upper one so the mouth's opening gets
// triangles of its own and none crosses it. False when a point lies outside
// the picture.
bool buildFaceMesh(const cv::Point2f face[kMeshFacePoints], cv::Size picture, FaceMesh& mesh,
                   std::string& problem);
