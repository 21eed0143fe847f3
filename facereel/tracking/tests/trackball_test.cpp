/*
 * Checks the way from a pixel position to three rotation angles. mapToTrackball lifts the pixel
 * onto a sphere of radius 0.04, trackballStep turns the move between successive points into an
 * axis, an angle and Euler angles, and axisAngleToEuler is tested alone against written-out
 * formulas and cv::Rodrigues. TrackballState carries the last point, axis and angle between steps,
 * so tests of a movement first make a step that only sets the starting point.
 */
#include "axis_angle_to_euler.h"
#include "trackball.h"

#include <cmath>
#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

struct MapCase {
    int x, y;
    float expected[3];
    const char* what;
};

TEST(MapToTrackball, LiftsPixelsOntoSphereOfLengthOneTwentyFifth)
{
    // With 200, 200 passed in, pixel (200, 200) is the pole and 200 pixels away is the rim.
    // Farther points are pulled back onto the equator: the extreme corner gives 0.04 / sqrt(2) =
    // 0.0282843 in both x and y.
    const std::vector<MapCase> cases = {
        {200, 200, {0.0f, 0.0f, 0.04f}, "centre is the pole"},
        {400, 200, {0.04f, 0.0f, 2.4492937e-18f}, "rim: d = 1 exactly, z = cos(pi/2)"},
        {1000, 200, {0.04f, 0.0f, 0.0f}, "far outside ends on the equator"},
        {200, 0, {0.0f, 0.04f, 2.4492937e-18f}, "top rim: trackball y grows upwards"},
        {2147483647,
         -2147483647 - 1,
         {0.0282843f, 0.0282843f, 0.0f},
         "extreme positions stay finite"},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.what);
        float v[3];
        mapToTrackball(c.x, c.y, 200, 200, v);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(v[i], c.expected[i], 1e-7) << "component " << i;
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        EXPECT_NEAR(length, 0.04f, 1e-8);
    }
    // Beyond the rim the z component is tiny but positive, never exactly zero.
    float rim[3];
    // The tolerance of 1e-7 above cannot tell 2.4e-18 from zero, so the sign and size of z at the
    // rim are checked here.
    mapToTrackball(400, 200, 200, 200, rim);
    EXPECT_GT(rim[2], 0.0f);
    EXPECT_LT(rim[2], 1e-17f);
}

TEST(Normalize3, ScalesToUnitLengthAndLeavesZeroAlone)
{
    float v[3] = {3, 0, 4};
    normalize3(v);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[1], 0.0f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
    // Dividing by a zero length would give NaN, so the null vector has to come back unchanged.
    float zero[3] = {0, 0, 0};
    normalize3(zero);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);
}

// Runs one step with stdout captured.
std::string step(int x, int y, HeadRotation& rotation, TrackballState& state)
{
    Console console;
    testing::internal::CaptureStdout();
    trackballStep(x, y, rotation, state, console);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(TrackballStep, FirstStepOfRunMeasuresFromNullVector)
{
    TrackballState state;
    HeadRotation rotation;
    rotation.angle[0] = rotation.angle[1] = rotation.angle[2] = 9; // overwritten
    const std::string out = step(317, 120, rotation, state);
    // The expected angles fit 90 times the distance between the two points. From the null vector
    // to a point of length 0.04 that is 90 * 0.04 = 3.6. The axis is zero because a cross product
    // with the null vector is zero.
    EXPECT_NEAR(state.angle, 3.6f, 1e-5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(state.axis[i], 0.0f);
        EXPECT_EQ(rotation.angle[i], 0.0);
    }
    float expected[3];
    mapToTrackball(317, 120, 200, 200, expected);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(state.lastPos[i], expected[i]);
    // The zero angles may carry the sign of sin(3.6) (printed as -0.000000).
    char line[160];
    std::snprintf(line, sizeof line,
                  "angle and axis: %f 0.000000 0.000000 0.000000\neular angles: %f %f %f\n",
                  double(state.angle), rotation.angle[0], rotation.angle[1], rotation.angle[2]);
    EXPECT_EQ(out, line);
}

TEST(TrackballStep, MoveRightAtCentreRotatesAboutYOnly)
{
    TrackballState state;
    HeadRotation rotation;
    step(200, 200, rotation, state);
    const std::string out = step(210, 200, rotation, state);
    EXPECT_NEAR(state.axis[0], 0.0f, 1e-6);
    EXPECT_NEAR(state.axis[1], 1.0f, 1e-6);
    EXPECT_NEAR(state.axis[2], 0.0f, 1e-6);
    // Ten pixels move the point by about 0.04 * 10 / 200 = 0.002 on the sphere, and 90 * 0.002 =
    // 0.18.
    EXPECT_NEAR(state.angle, 0.180, 0.001);
    EXPECT_NEAR(rotation.angle[0], 0.0, 1e-6);
    EXPECT_NEAR(rotation.angle[1], double(state.angle), 1e-6);
    EXPECT_NEAR(rotation.angle[2], 0.0, 1e-6);
    EXPECT_NE(out.find("angle and axis: 0.180"), std::string::npos) << out;
    EXPECT_NE(out.find("0.000000 1.000000 0.000000\neular angles: "), std::string::npos) << out;
}

TEST(TrackballStep, RepeatedCentreReportsTheLastMovementAgain)
{
    TrackballState state;
    // Two separate results, so that equal angles show the second step wrote them itself.
    HeadRotation first, second;
    step(150, 260, first, state);
    const std::string out1 = step(180, 240, first, state);
    const TrackballState before = state;
    const std::string out2 = step(180, 240, second, state);
    EXPECT_EQ(out1, out2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first.angle[i], second.angle[i]);
        EXPECT_EQ(state.lastPos[i], before.lastPos[i]);
        EXPECT_EQ(state.axis[i], before.axis[i]);
    }
    EXPECT_EQ(state.angle, before.angle);
    EXPECT_NE(first.angle[0], 0.0); // a real rotation was repeated, not zeros
}

struct EulerCase {
    double x, y, z, angle;
    // In the order x, y, z: angle[0] turns about x, angle[1] about y and angle[2] about z.
    double expected[3];
    const char* what;
};

TEST(AxisAngleToEuler, PoleThresholdsCompareStrictly)
{
    // With angle pi/2, sin is exactly 1 and q = x y t + z = z when y = 0.
    const double halfPi = kPi / 2;
    // The nearest double beyond the threshold, so that a change from > to >= would show in the
    // cases on and next to it.
    const double above = std::nextafter(0.998, 1.0);
    const double below = std::nextafter(-0.998, -1.0);
    // At a pole the x angle is set to 0 and the y angle takes the whole turn: 2 * atan2(0.5 *
    // sin(pi/4), cos(pi/4)) = 2 * atan(0.5), about 0.927, with the sign changed at the other pole.
    const double pole1 = 2 * std::atan2(0.5 * std::sin(halfPi / 2), std::cos(halfPi / 2));
    const double t = 1 - std::cos(halfPi);
    // These axes are not unit vectors. They are chosen to put q exactly where it is wanted, and
    // the expected values simply follow the formulas.
    const std::vector<EulerCase> cases = {
        {0.5, 0, above, halfPi, {0, pole1, halfPi}, "q just above 0.998"},
        {0.5, 0, below, halfPi, {0, -pole1, -halfPi}, "q just below -0.998"},
        {0.5,
         0,
         0.998,
         halfPi,
         {std::atan2(0.5, 1 - (0.25 + 0.998 * 0.998) * t),
          std::atan2(-0.5 * 0.998 * t, 1 - 0.998 * 0.998 * t), std::asin(0.998)},
         "q exactly 0.998 takes the regular formulas"},
        {0.5,
         0,
         -0.998,
         halfPi,
         {std::atan2(0.5, 1 - (0.25 + 0.998 * 0.998) * t),
          std::atan2(0.5 * 0.998 * t, 1 - 0.998 * 0.998 * t), std::asin(-0.998)},
         "q exactly -0.998 takes the regular formulas"},
        {0, 0, 0, 3.6, {0, 0, 0}, "zero axis gives zero angles"},
    };
    for (const EulerCase& c : cases) {
        SCOPED_TRACE(c.what);
        HeadRotation out;
        axisAngleToEuler(c.x, c.y, c.z, c.angle, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(out.angle[i], c.expected[i]) << "angle " << i;
    }
}

cv::Matx33d rotX(double a)
{
    return {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
}
cv::Matx33d rotY(double a)
{
    return {std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)};
}
cv::Matx33d rotZ(double a)
{
    return {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
}

TEST(AxisAngleToEuler, RegularAnglesRebuildTheRotationAsRyRzRx)
{
    const double axes[][4] = {
        {1, 0, 0, 0.3},  {0, 1, 0, 1.1},    {0, 0, 1, -0.7},
        {1, 2, -2, 0.9}, {-3, 1, 0.5, 2.4}, {0.2, -0.4, 1, 0.18},
    };
    for (const auto& a : axes) {
        // The axis must have unit length here, or the angles would not describe a pure rotation.
        const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const cv::Vec3d axis(a[0] / n, a[1] / n, a[2] / n);
        cv::Matx33d expected;
        // cv::Rodrigues takes axis and angle as one vector whose length is the angle in radians.
        cv::Rodrigues(axis * a[3], expected);
        HeadRotation out;
        axisAngleToEuler(axis[0], axis[1], axis[2], a[3], out);
        // The order matters, as matrix products do not commute: a column vector is turned about x
        // first, then z, then y. Whole matrices are compared because different angle triples can
        // describe the same rotation.
        const cv::Matx33d rebuilt = rotY(out.angle[1]) * rotZ(out.angle[2]) * rotX(out.angle[0]);
        EXPECT_LT(cv::norm(rebuilt - expected), 1e-12) << "axis " << axis << " angle " << a[3];
    }
}

} // namespace
