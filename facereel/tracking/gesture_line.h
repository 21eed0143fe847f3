#pragma once

#include "motion_model.h"

#include <cstdio>

// One line of the head-gesture file: a0..a7 as "%f " each (the stored single
// precision values, widened), then the capture's frame position as "%d\n".
void writeGestureLine(std::FILE* file, const MotionModel& motion, int framePosition);

// The line of a frame without a measured motion: eight zeros and the position.
void writeZeroGestureLine(std::FILE* file, int framePosition);
