#pragma once
// The 68 points of dlib's shape predictor (iBUG 300-W layout, 0-based): jaw
// 0-16 (chin 8), eyebrows 17-21 and 22-26, nose bridge 27-30, nose bottom
// 31-35, eyes 36-41 and 42-47, outer lips 48-59, inner lips 60-67. Point 0,
// 17, 36 and 48 lie on the left of the picture: the speaker's right.
constexpr int kFacePoints = 68;

// Pixel coordinates in the upright frame.
struct FacePoints {
    double x[kFacePoints] = {};
    double y[kFacePoints] = {};
};
