#pragma once
// The ten calibration points of a face known only by its 72 landmarks (a
// photo), so that FAP values are turned into distances in that face's own
// proportions, the way the face units are meant to be used.
#include "formats/calibration_file.h"
#include "formats/landmark_file.h"

// 0/1 outer lip corners (13, 19); 2/3 eye centres (mean of each eye's nine
// points, 40-48 and 49-57); 4 their midpoint; 5 and 6 the nose bottom (36);
// 7 the mouth line, midway between the inner lip middles (25, 29); 8/9 the
// iris edges, an eye opening (upper to lower eyelid, 44-48 and 52-56, mean
// of both eyes) apart about the right eye's centre. Fractions, as the points.
void calibrationFromLandmarks(const LandmarkSet& face, CalibrationPoints& calibration);
