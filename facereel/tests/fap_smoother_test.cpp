/*
 * Runs the checks of the filter's behaviour on FapSmoother, which keeps a small value and velocity
 * filter for each FAP, and checks the setup of the dense OpenCV model that serves as its oracle.
 * The smoother is ready once constructed; update() then takes the table and the head rotation of
 * one frame. Tests read the result through filtered(), which takes FAP numbers from 1, and
 * headAngleSum(), which takes an axis from 0. Both the state and the angle sums carry over between
 * updates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fap/fap_smoother.h"
#include "oracle/opencv_fap_smoother.h"

namespace {

// Holds a table with zero values, a smoother in its starting state and a zero rotation. A test
// sets the inputs it needs and calls pass() for each frame; whatever it leaves unset is measured
// as 0.
class FapFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        FapuSet fapus {0.001, 0.001, 0.001, 0.001, 0.001, 0.0001};
        buildFapTable(rows, fapus);
    }

    void pass() { smoother.update(rows, rotation); }

    FapChannel rows[kFapCount];
    FapSmoother smoother;
    HeadRotation rotation;
};

// The oracle's setup: the dense 136-state model.
TEST(OpenCvFapSmoother, SetupBuildsTheModelAndPredictsOnce)
{
    OpenCvFapSmoother smoother;
    const cv::KalmanFilter& filter = smoother.filter();
    ASSERT_EQ(filter.transitionMatrix.rows, 136);
    ASSERT_EQ(filter.measurementMatrix.rows, 68);
    ASSERT_EQ(filter.transitionMatrix.type(), CV_32F);
    // Row and column 5 belong to the value of FAP 6 and 68 + 5 to its velocity. The one at (5, 68
    // + 5) moves the value on by its velocity, and the zero at 68 + 6 keeps the neighbouring FAP
    // out.
    EXPECT_EQ(filter.transitionMatrix.at<float>(5, 5), 1.0f);
    EXPECT_EQ(filter.transitionMatrix.at<float>(5, 68 + 5), 1.0f);
    EXPECT_EQ(filter.transitionMatrix.at<float>(68 + 5, 5), 0.0f);
    EXPECT_EQ(filter.transitionMatrix.at<float>(5, 68 + 6), 0.0f);
    EXPECT_EQ(filter.measurementMatrix.at<float>(7, 7), 1.0f);
    EXPECT_EQ(filter.measurementMatrix.at<float>(7, 68 + 7), 0.0f);
    EXPECT_EQ(filter.processNoiseCov.at<float>(3, 3), 1e-5f);
    EXPECT_EQ(filter.processNoiseCov.at<float>(70, 70), 1e-4f);
    EXPECT_EQ(filter.processNoiseCov.at<float>(3, 71), 0.0f);
    EXPECT_EQ(filter.measurementNoiseCov.at<float>(9, 9), 0.01f);
    EXPECT_EQ(filter.measurementNoiseCov.at<float>(9, 10), 0.0f);
    // The setup prediction: A I A' + Q = [[2 + 1e-5, 1], [1, 1 + 1e-4]] per FAP.
    EXPECT_FLOAT_EQ(filter.errorCovPre.at<float>(0, 0), 2.00001f);
    EXPECT_FLOAT_EQ(filter.errorCovPre.at<float>(0, 68), 1.0f);
    EXPECT_FLOAT_EQ(filter.errorCovPre.at<float>(68, 68), 1.0001f);
    EXPECT_EQ(cv::countNonZero(filter.statePre), 0);
}

TEST_F(FapFilter, SetupPredictsOnceFromStateZeroAndCovarianceIdentity)
{
    const FapKalman& f = smoother.filter();
    for (int i = 0; i < kFapCount; ++i) {
        EXPECT_EQ(f.value[i], 0.0f);
        EXPECT_EQ(f.velocity[i], 0.0f);
        // The four arrays are the 2x2 covariance of one FAP, with V for value and W for velocity.
        // The entries are compared exactly, not within a few units in the last place as for the
        // oracle, since other tests expect the two filters to agree closely.
        EXPECT_EQ(f.covVV[i], 2.00001f); // A I A' + Q
        EXPECT_EQ(f.covVW[i], 1.0f);
        EXPECT_EQ(f.covWV[i], 1.0f);
        EXPECT_EQ(f.covWW[i], 1.0001f);
    }
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(smoother.headAngleSum(r), 0.0f);
}

TEST_F(FapFilter, ConstantInputSettlesAndZeroStaysZero)
{
    const double v = 250.0;
    rows[3 - 1].value = v;
    rows[20 - 1].value = -v;
    double first = 0, worst = 0;
    for (int n = 1; n <= 40; ++n) {
        pass();
        const double x = smoother.filtered(3);
        if (n == 1)
            first = x;
        else
            worst = std::max(worst, x - v);
        if (n >= 20) {
            EXPECT_NEAR(x, v, 0.005 * v) << "pass " << n;
        }
        // FAP 20 gets the negated input of FAP 3, so its output must mirror it. A difference would
        // mean that the filter parameters depend on the FAP.
        EXPECT_NEAR(smoother.filtered(20), -x, 1e-3); // FAPs filter alike
        EXPECT_EQ(smoother.filtered(4), 0.0);         // measured 0 throughout
        EXPECT_EQ(smoother.filtered(48), 0.0);
    }
    EXPECT_NEAR(first, v, 0.01 * v);
    // Overshoot is expected: the first correction of 250 also sets a velocity of about 124, so
    // pass 2 predicts about 373 and its correction ends near 252.3. The limit of 2 percent allows
    // 5.
    EXPECT_LT(worst, 0.02 * v);
}

TEST_F(FapFilter, HeadRotationAccumulatesIntoTheAngleMeasurements)
{
    rotation.angle[0] = 0.001;
    // Head angles are measured from the summed rotation. If the table value were used, 999 would
    // show up in FAP 48 instead of a sum of 20.
    rows[48 - 1].value = 999; // the table value of an angle row is not used
    pass();
    EXPECT_FLOAT_EQ(smoother.headAngleSum(0), 20.0f);
    EXPECT_EQ(smoother.headAngleSum(1), 0.0f);
    EXPECT_EQ(smoother.headAngleSum(2), 0.0f);
    pass();
    EXPECT_FLOAT_EQ(smoother.headAngleSum(0), 40.0f);
    EXPECT_EQ(smoother.headAngleSum(1), 0.0f);

    rotation.angle[0] = 0;
    rotation.angle[2] = -0.0005;
    pass();
    // Axis 0 keeps its 40 while axis 2 starts to move: -0.0005 * 20000 = -10.
    EXPECT_FLOAT_EQ(smoother.headAngleSum(0), 40.0f);
    EXPECT_FLOAT_EQ(smoother.headAngleSum(2), -10.0f);
    // FAPs 48 and 50 are the axes 0 and 2. The bounds test just the direction and rough size,
    // because the filtered value need not equal the sum after so few passes.
    EXPECT_GT(smoother.filtered(48), 20.0);
    EXPECT_LT(smoother.filtered(50), 0.0);
}

} // namespace
