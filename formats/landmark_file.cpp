/*
 * Copies between the x and y members of a LandmarkSet and the two-column array that the shared
 * point-file routines work on.
 */
#include "landmark_file.h"

#include "point_file.h"

FileResult readLandmarkFile(const std::string& path, LandmarkSet& landmarks)
{
    double points[kLandmarkCount][2];
    FileResult result = readPointFile(path, "landmark file", points, kLandmarkCount);
    // Runs after a failure too; points is not initialised here, so the zeros promised to the
    // caller must come from readPointFile.
    for (int j = 0; j < kLandmarkCount; ++j) {
        landmarks.point[j].x = points[j][0];
        landmarks.point[j].y = points[j][1];
    }
    return result;
}

FileResult writeLandmarkFile(const std::string& path, const LandmarkSet& landmarks)
{
    double points[kLandmarkCount][2];
    for (int j = 0; j < kLandmarkCount; ++j) {
        points[j][0] = landmarks.point[j].x;
        points[j][1] = landmarks.point[j].y;
    }
    return writePointFile(path, points, kLandmarkCount);
}
