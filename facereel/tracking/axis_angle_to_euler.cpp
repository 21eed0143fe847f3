/*
 * Reads the three angles off entries of the rotation matrix that the axis and angle define, with a
 * separate branch near each pole, where both arguments of the two atan2 calls shrink towards zero.
 */
#include "axis_angle_to_euler.h"

#include <cmath>

void axisAngleToEuler(double x, double y, double z, double angle, HeadRotation& out)
{
    const double pi = 3.14159265358979323846;
    const double sn = std::sin(angle);
    const double cs = std::cos(angle);
    const double t = 1 - cs;
    // Sine of the z angle. Axis (0, 0, 1) with angle pi/2 gives q = 1, so the first branch returns
    // (0, 0, pi/2).
    const double q = x * y * t + z * sn;
    if (q > 0.998) {
        out.angle[0] = 0;
        out.angle[1] = 2 * std::atan2(x * std::sin(angle / 2), std::cos(angle / 2));
        out.angle[2] = pi / 2;
        return;
    }
    if (q < -0.998) {
        out.angle[0] = 0;
        out.angle[1] = -2 * std::atan2(x * std::sin(angle / 2), std::cos(angle / 2));
        out.angle[2] = -pi / 2;
        return;
    }
    out.angle[0] = std::atan2(x * sn - y * z * t, 1 - (x * x + z * z) * t);
    out.angle[1] = std::atan2(y * sn - x * z * t, 1 - (y * y + z * z) * t);
    out.angle[2] = std::asin(q);
}
