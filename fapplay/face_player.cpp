/*
 * Prepares the mesh, the identity maps and the neutral lip gap once, then renders each frame from
 * them. A frame sets the moved points, updates the maps, warps the photo and draws the mouth's
 * inside over the result.
 */
#include "face_player.h"

bool prepareFacePlayer(const cv::Mat& photo, const cv::Point2f face[kMeshFacePoints],
                       FacePlayer& player, std::string& problem)
{
    if (!buildFaceMesh(face, photo.size(), player.mesh, problem))
        return false;
    player.photo = photo;
    prepareWarpMaps(photo.size(), player.maps);
    player.neutralGap = innerLipGap(face);
    // This also sets the border points, which renderFace leaves as they are.
    player.moved = player.mesh.points;
    return true;
}

void renderFace(FacePlayer& player, const cv::Point2f face[kMeshFacePoints],
                const std::vector<cv::Point2f>* headShift, cv::Mat& out)
{
    std::vector<cv::Point2f>& moved = player.moved;
    for (int i = 0; i < kMeshFacePoints; ++i)
        moved[i] = face[i];
    // The ring is reset each frame because the head shift below is added in place and would
    // otherwise accumulate.
    for (int i = kMeshFacePoints; i < player.mesh.borderBegin; ++i)
        moved[i] = player.mesh.points[i];
    if (headShift)
        for (int i = 0; i < player.mesh.borderBegin; ++i)
            moved[i] += (*headShift)[i];
    updateWarpMaps(player.mesh, moved, player.maps);
    warpPhoto(player.photo, player.maps, out);
    drawMouthInterior(moved.data(), player.neutralGap, player.mouth, out);
}
