/*
 * Turns successive head centres into rotations by treating them as drags on a virtual trackball.
 * Each step lifts the pixel to a sphere vector, compares it with the one kept in the state, and
 * passes the resulting axis and angle on as Euler angles. Calls must follow frame order, since
 * each step starts from the last stored vector.
 */
#include "trackball.h"

#include "axis_angle_to_euler.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

void mapToTrackball(int x, int y, int halfWidth, int halfHeight, float v[3])
{
    // Doubled in 64 bits: no overflow for any int pixel position.
    v[0] = float(2 * int64_t(x) - 2 * int64_t(halfWidth)) / float(2 * int64_t(halfWidth));
    v[1] = float(2 * int64_t(halfHeight) - 2 * int64_t(y)) /
           float(2 * int64_t(halfHeight)); // rows grow downwards
    float d = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    // Beyond the rim the cosine would turn negative, so d stops at 1 and the height at about 0.
    if (!(d < 1.0f))
        d = 1.0f;
    // With half sizes of 200, pixel (300, 200) gives v = (0.5, 0), d = 0.5 and height cos(45
    // degrees) = 0.707.
    v[2] = float(std::cos(double(d) * 1.5707963267948966));
    const float f = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float scale = f / 25.0f;
    v[0] = scale * v[0];
    v[1] = scale * v[1];
    v[2] = scale * v[2];
}

void normalize3(float v[3])
{
    float squared = 0;
    for (int i = 0; i < 3; ++i)
        squared += v[i] * v[i];
    // A zero axis stays zero instead of being divided by zero. The first step relies on this: its
    // cross product with the zero start vector is zero, though its angle is 90 / 25 = 3.6.
    if (squared > 0) {
        const float length = std::sqrt(squared);
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
    }
}

void trackballStep(int x, int y, HeadRotation& rotation, TrackballState& state, Console& console)
{
    float cur[3];
    mapToTrackball(x, y, 200, 200, cur);
    const float* last = state.lastPos;
    const float d[3] = {cur[0] - last[0], cur[1] - last[1], cur[2] - last[2]};
    if (d[0] != 0 || d[1] != 0 || d[2] != 0) {
        state.angle = 90.0f * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        state.axis[0] = last[1] * cur[2] - last[2] * cur[1];
        state.axis[1] = last[2] * cur[0] - last[0] * cur[2];
        state.axis[2] = last[0] * cur[1] - last[1] * cur[0];
        for (int i = 0; i < 3; ++i)
            state.lastPos[i] = cur[i];
    }
    // A step without movement re-reports the last movement's rotation.
    normalize3(state.axis);
    console.print("angle and axis: %f %f %f %f\n", state.angle, state.axis[0], state.axis[1],
                  state.axis[2]);
    // The angle stays in the trackball's own unit and is taken as radians.
    axisAngleToEuler(state.axis[0], state.axis[1], state.axis[2], state.angle, rotation);
    console.print("eular angles: %f %f %f\n", rotation.angle[0], rotation.angle[1],
                  rotation.angle[2]);
}
