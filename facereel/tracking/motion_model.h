#pragma once

// Planar head motion from the previous to the current frame, coordinates in
// pixels from the image centre (x right, y down). A point (x, y) moves by
//   u = a0 + a1 x + a2 y - a6 x^2 - a7 x y
//   v = a3 + a4 x + a5 y - a6 x y - a7 y^2
struct MotionModel {
    float a[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};
