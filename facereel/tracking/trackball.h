#pragma once

#include "head_rotation.h"
#include "cli/console.h"

// Trackball memory of the whole run, zero at start and never reset: the
// previous sphere vector and the angle and axis of the last step that moved.
struct TrackballState {
    float lastPos[3] = {0, 0, 0};
    float angle = 0;
    float axis[3] = {0, 0, 0};
};

// Lifts pixel (x, y) onto a sphere over a 2 halfWidth x 2 halfHeight window
// centred at (halfWidth, halfHeight); the vector has length 1/25. Points on or
// beyond the rim land on the equator.
void mapToTrackball(int x, int y, int halfWidth, int halfHeight, float v[3]);

// Scales v to unit length when its squared length is positive.
void normalize3(float v[3]);

// One rotation step for the head centre (x, y) on the 400 x 400 trackball at
// (200, 200): updates the state, overwrites rotation, prints the angle/axis and
// Euler angle lines.
void trackballStep(int x, int y, HeadRotation& rotation, TrackballState& state, Console& console);
