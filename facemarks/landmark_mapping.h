#pragma once
// The one table that turns the 68 predictor points into the 72-point layout
// facereel reads.
#include "face_points.h"
#include "formats/landmark_file.h"

// Layout point = (1 - weight) * predictor point `from` + weight * point `to`.
struct LayoutSource {
    int from;
    int to;
    double weight;
    const char* name;
};

extern const LayoutSource kLayoutSources[kLandmarkCount];

// Pixels of a width x height frame to the layout, as fractions of the frame.
void mapToLayout(const FacePoints& face, int width, int height, LandmarkSet& layout);
