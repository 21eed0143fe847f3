#include "landmark_mapping.h"

namespace {
constexpr double kThird = 1.0 / 3.0;
constexpr double kTwoThirds = 2.0 / 3.0;
} // namespace

// "right"/"left" are the speaker's; the speaker's right is on the left of the
// picture, like predictor points 0, 17, 36 and 48. Rows marked FAP are read by
// the FAP table; the others place the rest of the layout on the same features.
const LayoutSource kLayoutSources[kLandmarkCount] = {
    // 0-12 jaw, speaker's right ear to left ear: the 17 jaw points resampled
    // at every 4/3 of a point, so that 6 is the chin (predictor 8).
    {0, 0, 0, "jaw, right end"},
    {1, 2, kThird, "jaw"},
    {2, 3, kTwoThirds, "jaw"},
    {4, 4, 0, "jaw"},
    {5, 6, kThird, "jaw"},
    {6, 7, kTwoThirds, "jaw"},
    {8, 8, 0, "chin (FAP 3, 14, 15)"},
    {9, 10, kThird, "jaw"},
    {10, 11, kTwoThirds, "jaw"},
    {12, 12, 0, "jaw"},
    {13, 14, kThird, "jaw"},
    {14, 15, kTwoThirds, "jaw"},
    {16, 16, 0, "jaw, left end"},
    // 13-19 outer upper lip, one to one with the predictor's 48-54.
    {48, 48, 0, "outer lip corner, right (FAP 54, 60)"},
    {49, 49, 0, "outer upper lip, right of middle (FAP 56)"},
    {50, 50, 0, "outer upper lip, right peak"},
    {51, 51, 0, "outer upper lip, middle (FAP 51)"},
    {52, 52, 0, "outer upper lip, left peak"},
    {53, 53, 0, "outer upper lip, left of middle (FAP 55)"},
    {54, 54, 0, "outer lip corner, left (FAP 53, 59)"},
    // 20-22 outer lower lip: the points below 53, 51 and 49.
    {55, 55, 0, "outer lower lip, left of middle (FAP 57)"},
    {57, 57, 0, "outer lower lip, middle (FAP 52)"},
    {59, 59, 0, "outer lower lip, right of middle (FAP 58)"},
    // 23-30 inner lips, one to one with the predictor's 60-67.
    {60, 60, 0, "inner lip corner, right (FAP 7, 13)"},
    {61, 61, 0, "inner upper lip, right of middle (FAP 9)"},
    {62, 62, 0, "inner upper lip, middle (FAP 4, 17)"},
    {63, 63, 0, "inner upper lip, left of middle (FAP 8)"},
    {64, 64, 0, "inner lip corner, left (FAP 6, 12)"},
    {65, 65, 0, "inner lower lip, left of middle (FAP 10)"},
    {66, 66, 0, "inner lower lip, middle (FAP 5, 16)"},
    {67, 67, 0, "inner lower lip, right of middle (FAP 11)"},
    // 31-39 nose: bridge top to bottom, the nose bottom right to left, tip.
    {27, 27, 0, "nose bridge, top"},
    {28, 28, 0, "nose bridge"},
    {29, 29, 0, "nose bridge"},
    {31, 31, 0, "right nostril (FAP 62)"},
    {32, 32, 0, "nose bottom, right"},
    {33, 33, 0, "nose bottom (FAP 63, 64)"},
    {34, 34, 0, "nose bottom, left"},
    {35, 35, 0, "left nostril (FAP 61)"},
    {30, 30, 0, "nose tip"},
    // 40-48 right eye.
    {36, 36, 0, "right eye, outer corner"},
    {37, 37, 0, "right eye, upper lid outer"},
    {38, 38, 0, "right eye, upper lid inner"},
    {39, 39, 0, "right eye, inner corner"},
    {37, 38, 0.5, "right eye, upper eyelid (FAP 20)"},
    {40, 40, 0, "right eye, lower lid inner"},
    {41, 41, 0, "right eye, lower lid outer"},
    {36, 39, 0.5, "right eye, centre"},
    {40, 41, 0.5, "right eye, lower eyelid (FAP 22)"},
    // 49-57 left eye.
    {42, 42, 0, "left eye, inner corner"},
    {43, 43, 0, "left eye, upper lid inner"},
    {44, 44, 0, "left eye, upper lid outer"},
    {43, 44, 0.5, "left eye, upper eyelid (FAP 19)"},
    {45, 45, 0, "left eye, outer corner"},
    {46, 46, 0, "left eye, lower lid outer"},
    {47, 47, 0, "left eye, lower lid inner"},
    {46, 47, 0.5, "left eye, lower eyelid (FAP 21)"},
    {42, 45, 0.5, "left eye, centre"},
    // 58-64 right eyebrow, outer to inner, then two midpoints.
    {17, 17, 0, "right eyebrow, outer (FAP 36)"},
    {18, 18, 0, "right eyebrow"},
    {19, 19, 0, "right eyebrow, middle (FAP 34)"},
    {20, 20, 0, "right eyebrow"},
    {21, 21, 0, "right eyebrow, inner (FAP 32, 38)"},
    {18, 19, 0.5, "right eyebrow, outer half"},
    {19, 20, 0.5, "right eyebrow, inner half"},
    // 65-71 left eyebrow, inner to outer, then two midpoints.
    {22, 22, 0, "left eyebrow, inner (FAP 31, 37)"},
    {23, 23, 0, "left eyebrow"},
    {24, 24, 0, "left eyebrow, middle (FAP 33)"},
    {25, 25, 0, "left eyebrow"},
    {26, 26, 0, "left eyebrow, outer (FAP 35)"},
    {23, 24, 0.5, "left eyebrow, inner half"},
    {24, 25, 0.5, "left eyebrow, outer half"},
};

void mapToLayout(const FacePoints& face, int width, int height, LandmarkSet& layout)
{
    for (int j = 0; j < kLandmarkCount; ++j) {
        const LayoutSource& s = kLayoutSources[j];
        const double x = (1 - s.weight) * face.x[s.from] + s.weight * face.x[s.to];
        const double y = (1 - s.weight) * face.y[s.from] + s.weight * face.y[s.to];
        layout.point[j].x = x / width;
        layout.point[j].y = y / height;
    }
}
