#pragma once
// The calibration file: 10 points "x y" of the speaker's neutral face, each a
// fraction of the picture width and height: 0/1 mouth corners, 2/3 eye
// centres, 4 a point on the eye line and 5 the nose bottom, 6 the nose bottom
// and 7 the mouth line, 8/9 upper and lower edge of an iris.
#include <string>

#include "file_result.h"

constexpr int kCalibrationPoints = 10;

struct CalibrationPoints {
    double point[kCalibrationPoints][2] = {};
};

// On failure the points hold zeros.
FileResult readCalibrationFile(const std::string& path, CalibrationPoints& calibration);
FileResult writeCalibrationFile(const std::string& path, const CalibrationPoints& calibration);
