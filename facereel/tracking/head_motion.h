#pragma once

#include "head_ellipse.h"
#include "tracking_context.h"

// Tracks up to 100 corners of the previous frame inside head into the current
// frame, fits the motion model, moves the search window centre to the predicted
// head centre, runs the trackball step there and writes one gesture line.
void estimateHeadMotion(HeadEllipse& searchWindow, const HeadEllipse& head, TrackingContext& ctx);
