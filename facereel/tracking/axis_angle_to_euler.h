#pragma once

#include "head_rotation.h"

// Euler angles of a rotation by angle radians about the unit (or zero) axis
// (x, y, z): the rotation equals Ry(out[1]) Rz(out[2]) Rx(out[0]). Near the
// poles (|q| > 0.998, strictly) the z angle is fixed at +-pi/2 and x at 0.
void axisAngleToEuler(double x, double y, double z, double angle, HeadRotation& out);
