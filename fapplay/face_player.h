#pragma once
// A photo made to speak: the photo's neutral face, its warp mesh and the
// scratch of the frames, prepared once; then one call per frame renders the
// photo with its face moved to given points.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "face_mesh.h"
#include "face_warp.h"
#include "mouth_interior.h"

struct FacePlayer {
    cv::Mat photo; // BGR
    FaceMesh mesh;
    WarpMaps maps;
    MouthBuffers mouth;
    double neutralGap = 0;
    std::vector<cv::Point2f> moved; // one per mesh point, this frame
};

// False when a face point lies outside the photo (`problem` says which).
bool prepareFacePlayer(const cv::Mat& photo, const cv::Point2f face[kMeshFacePoints],
                       FacePlayer& player, std::string& problem);

// Renders one frame: the 72 face points at `face` (pixels) and, when
// `headShift` is given, the face and the ring around the head displaced by
// the head's motion (one displacement per point before the border points).
void renderFace(FacePlayer& player, const cv::Point2f face[kMeshFacePoints],
                const std::vector<cv::Point2f>* headShift, cv::Mat& out);
