#pragma once
// The ten calibration points of the speaker's neutral face, from the 68
// predictor points of one frame.
#include "face_points.h"
#include "formats/calibration_file.h"

// 0/1 outer mouth corners (48, 54); 2/3 eye centres (mean of each eye's six
// points); 4 the midpoint of the eye centres, on the eye line; 5 and 6 the
// nose bottom (33); 7 the mouth line, midway between the inner lip middles
// (62, 66); 8/9 the upper and lower edge of the iris. The model has no iris:
// the iris diameter of a neutral face is taken as the eye opening (upper to
// lower eyelid middle, mean of both eyes), as the MPEG-4 face units define
// it, and the two edges are placed that far apart about the right eye's
// centre. Fractions of a width x height frame.
void calibrationFromFace(const FacePoints& face, int width, int height,
                         CalibrationPoints& calibration);
