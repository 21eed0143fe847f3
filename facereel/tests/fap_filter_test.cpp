/*
 * Tests the FAP filter built on cv::KalmanFilter: the matrices after setup, how constant input
 * settles, how head rotation is summed up, and the line printed in a pass. The fixture sets up the
 * table, the filter and the measurement vector, and pass() then runs one step on them. Tests
 * change rows or rotation between passes and read the outcome from the filter, the measurement or
 * the sink. State carries over from pass to pass, so the order of the calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fap/fap_filter.h"

namespace {

class FapFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        FapuSet fapus {0.001, 0.001, 0.001, 0.001, 0.001, 0.0001};
        buildFapTable(rows, fapus);
        setupFapFilter(filter, measurement);
        sink = std::tmpfile();
        ASSERT_NE(sink, nullptr);
    }
    void TearDown() override { std::fclose(sink); }

    void pass() { runFapFilterPass(filter, measurement, rows, rotation, sink); }

    // GoogleTest makes a new fixture object for each test, so filter state and summed angles never
    // leak from one test into another.
    FapChannel rows[kFapCount];
    cv::KalmanFilter filter;
    cv::Mat measurement;
    HeadRotation rotation;
    FILE* sink = nullptr;
};

TEST_F(FapFilter, SetupBuildsTheModelAndPredictsOnce)
{
    // The state holds 68 values followed by their 68 velocities, so FAP n has its value at index n
    // - 1 and its velocity at 68 + n - 1. The measurement covers the values alone.
    ASSERT_EQ(filter.transitionMatrix.rows, 136);
    ASSERT_EQ(filter.measurementMatrix.rows, 68);
    ASSERT_EQ(filter.transitionMatrix.type(), CV_32F);
    EXPECT_EQ(filter.transitionMatrix.at<float>(5, 5), 1.0f);
    // A step adds the velocity to the value of the same FAP. The zeros checked next show that
    // velocity does not depend on value and that FAPs do not mix.
    EXPECT_EQ(filter.transitionMatrix.at<float>(5, 68 + 5), 1.0f);
    EXPECT_EQ(filter.transitionMatrix.at<float>(68 + 5, 5), 0.0f);
    EXPECT_EQ(filter.transitionMatrix.at<float>(5, 68 + 6), 0.0f);
    EXPECT_EQ(filter.measurementMatrix.at<float>(7, 7), 1.0f);
    EXPECT_EQ(filter.measurementMatrix.at<float>(7, 68 + 7), 0.0f);
    EXPECT_EQ(filter.processNoiseCov.at<float>(3, 3), 1e-5f);
    // Index 70 is the velocity of FAP 3 (68 + 2). Velocities get ten times the process noise of
    // values.
    EXPECT_EQ(filter.processNoiseCov.at<float>(70, 70), 1e-4f);
    EXPECT_EQ(filter.processNoiseCov.at<float>(3, 71), 0.0f);
    EXPECT_EQ(filter.measurementNoiseCov.at<float>(9, 9), 0.01f);
    EXPECT_EQ(filter.measurementNoiseCov.at<float>(9, 10), 0.0f);
    // The setup prediction: A I A' + Q = [[2 + 1e-5, 1], [1, 1 + 1e-4]] per FAP.
    EXPECT_FLOAT_EQ(filter.errorCovPre.at<float>(0, 0), 2.00001f);
    EXPECT_FLOAT_EQ(filter.errorCovPre.at<float>(0, 68), 1.0f);
    EXPECT_FLOAT_EQ(filter.errorCovPre.at<float>(68, 68), 1.0001f);
    EXPECT_EQ(cv::countNonZero(filter.statePre), 0);
    EXPECT_EQ(cv::countNonZero(measurement), 0);
}

TEST_F(FapFilter, ConstantInputSettlesAndZeroStaysZero)
{
    const double v = 250.0;
    rows[3 - 1].value = v;
    rows[20 - 1].value = -v;
    double first = 0, worst = 0;
    for (int n = 1; n <= 40; ++n) {
        pass();
        const double x = filteredFapValue(filter, 3);
        if (n == 1)
            first = x;
        else
            worst = std::max(worst, x - v);
        // Early passes may swing around the input while the velocity estimate dies down. From pass
        // 20 on the value must stay within 0.5 percent, here 1.25.
        if (n >= 20) {
            EXPECT_NEAR(x, v, 0.005 * v) << "pass " << n;
        }
        EXPECT_NEAR(filteredFapValue(filter, 20), -x, 1e-3); // FAPs filter alike
        EXPECT_EQ(filteredFapValue(filter, 4), 0.0);         // measured 0 throughout
        EXPECT_EQ(filteredFapValue(filter, 48), 0.0);
    }
    // With the predicted variance 2.00001 and measurement noise 0.01 the first gain is 2.00001 /
    // 2.01001, about 0.995. The first pass therefore gives about 248.8 for an input of 250.
    EXPECT_NEAR(first, v, 0.01 * v);
    EXPECT_LT(worst, 0.02 * v);
}

TEST_F(FapFilter, HeadRotationAccumulatesIntoTheAngleMeasurements)
{
    rotation.angle[0] = 0.001;
    rows[48 - 1].value = 999; // the table value of an angle row is not used
    pass();
    // A rotation of 0.001 adds 20 to the measurement, so the factor is 20000. Index 47 is FAP 48,
    // the first of the three angles.
    EXPECT_FLOAT_EQ(measurement.at<float>(47), 20.0f);
    EXPECT_EQ(measurement.at<float>(48), 0.0f);
    EXPECT_EQ(measurement.at<float>(49), 0.0f);
    pass();
    EXPECT_FLOAT_EQ(measurement.at<float>(47), 40.0f);
    EXPECT_EQ(measurement.at<float>(48), 0.0f);

    rotation.angle[0] = 0;
    rotation.angle[2] = -0.0005;
    pass();
    // A pass without rotation about this axis keeps the sum at 40: the measurement is the total
    // angle, not the change of the last frame.
    EXPECT_FLOAT_EQ(measurement.at<float>(47), 40.0f);
    EXPECT_FLOAT_EQ(measurement.at<float>(49), -10.0f);
    EXPECT_GT(filteredFapValue(filter, 48), 20.0);
    EXPECT_LT(filteredFapValue(filter, 50), 0.0);
}

TEST_F(FapFilter, PrintsTheFilteredHeadAngles)
{
    rotation.angle[1] = 0.002;
    pass();
    // The stream was last written to, and C requires a repositioning call before it may be read.
    std::rewind(sink);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, sink), nullptr);
    char expected[256];
    std::snprintf(expected, sizeof expected, "filtered angles: %f %f %f\n",
                  filteredFapValue(filter, 48), filteredFapValue(filter, 49),
                  filteredFapValue(filter, 50));
    EXPECT_STREQ(line, expected);
    EXPECT_EQ(std::string(line).rfind("filtered angles: 0.000000 ", 0), 0u);
    EXPECT_NE(std::string(line).find(" 0.000000\n"), std::string::npos);
    // The measurement is 0.002 * 20000 = 40 and a first gain of about 0.995 gives about 39.8, so
    // 35 leaves ample room.
    EXPECT_GT(filteredFapValue(filter, 49), 35.0);
}

} // namespace
