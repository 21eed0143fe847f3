#pragma once
#include "fap_table.h"
#include "formats/landmark_file.h"
#include "../tracking/motion_model.h"

// Starting values of the seven lip and jaw FAPs from the frame-0 landmarks.
void initFapValues(const LandmarkSet& landmarks, FapChannel listOfFaps[kFapCount], FapuSet fapus);

// One frame of measurement: moves the previous landmarks by the head motion,
// takes the displacement to the current ones into `displacements`, accumulates it
// in FAPU into every row of `listOfFaps` and makes the current landmarks the
// previous ones. `width` and `height` are the frame size in pixels.
void measureFaps(const MotionModel& motionModel, int width, int height,
                 LandmarkSet& previousLandmarks, const LandmarkSet& currentLandmarks,
                 LandmarkSet& displacements, FapChannel listOfFaps[kFapCount]);
