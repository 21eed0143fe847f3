// The per-FAP filter against OpenCV's cv::KalmanFilter in the 136-state setup
// (the oracle), pass by pass over long measurement sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fap/fap_file.h"
#include "fap/fap_smoother.h"
#include "fap/fap_measurer.h"
#include "formats/calibration_file.h"
#include "formats/landmark_file.h"
#include "oracle/opencv_fap_smoother.h"
#include "sentence_run.h"

namespace {

// Every state entry of the two filters agrees within this many FLT_EPSILON
// times the largest measurement magnitude the FAP has seen. With the BLAS
// kernels this machine selects (OpenBLAS SkylakeX or Haswell, and netlib's
// reference BLAS) the two agree bit for bit. OpenBLAS's generic SSE3 kernel
// (OPENBLAS_CORETYPE=Prescott) sums the oracle's covariance product in another
// order and moves the oracle by up to 3.4 FLT_EPSILON times that magnitude
// (measured on these sequences).
constexpr double kBoundInEpsilons = 6.0;

// One pass of measurements: the FAP table's values and the head rotation.
struct PassInput {
    double value[kFapCount];
    HeadRotation rotation;
};

struct Comparison {
    long entries = 0, identical = 0;
    double worst = 0; // largest difference in FLT_EPSILON times the magnitude
    long writtenDiffer = 0;
};

// Runs both filters over `passes` and checks every state entry and every
// written FAP value after every pass.
void compareWithOracle(const std::vector<PassInput>& passes, const std::string& label,
                       Comparison& c)
{
    FapChannel rows[kFapCount];
    buildFapTable(rows, FapuSet {0.001, 0.001, 0.001, 0.001, 0.001, kAngleUnit});
    OpenCvFapSmoother oracle;
    FapSmoother smoother;
    const cv::Mat& oracleState = oracle.filter().statePost;
    const FapKalman& filter = smoother.filter();

    double magnitude[kFapCount] = {};
    for (size_t n = 0; n < passes.size(); ++n) {
        for (int i = 0; i < kFapCount; ++i)
            rows[i].value = passes[n].value[i];
        oracle.update(rows, passes[n].rotation);
        smoother.update(rows, passes[n].rotation);

        for (int i = 0; i < kFapCount; ++i) {
            const float z = oracle.measurement().at<float>(i);
            ASSERT_EQ(z, smoother.measurement()[i]) << label << " pass " << n << " entry " << i;
            magnitude[i] = std::max(magnitude[i], std::fabs(double(z)));
            const double bound = kBoundInEpsilons * FLT_EPSILON * magnitude[i];
            const float expected[2] = {oracleState.at<float>(i),
                                       oracleState.at<float>(kFapCount + i)};
            const float actual[2] = {filter.value[i], filter.velocity[i]};
            for (int e = 0; e < 2; ++e) {
                const double diff = std::fabs(double(expected[e]) - double(actual[e]));
                ++c.entries;
                c.identical += expected[e] == actual[e];
                if (diff > 0)
                    c.worst = std::max(c.worst, diff / (FLT_EPSILON * magnitude[i]));
                ASSERT_LE(diff, bound)
                    << label << " pass " << n << " FAP " << i + 1 << (e ? " velocity" : " value")
                    << ": oracle " << expected[e] << ", filter " << actual[e];
            }
        }
        // A written value may differ only where the oracle's value lies
        // within the bound of a rounding boundary (an odd multiple of 0.5).
        for (int a = 0; a < kActiveFapCount; ++a) {
            const int fap = activeFaps[a];
            const double scale = fapOutputScale(fap);
            const double x = oracle.filtered(fap) * scale;
            const double y = smoother.filtered(fap) * scale;
            if (roundFapValue(x) == roundFapValue(y))
                continue;
            ++c.writtenDiffer;
            const double boundary = std::floor(x) + 0.5;
            const double bound = kBoundInEpsilons * FLT_EPSILON * magnitude[fap - 1] * scale;
            EXPECT_LE(std::fabs(x - boundary), bound)
                << label << " pass " << n << " FAP " << fap << " written as " << roundFapValue(x)
                << " by the oracle and " << roundFapValue(y);
        }
    }
    std::printf("%s: %ld of %ld state entries identical, worst difference %.3g FLT_EPSILON "
                "times the magnitude, %ld written values differ\n",
                label.c_str(), c.identical, c.entries, c.worst, c.writtenDiffer);
}

// Random walks, jumps, noise and constant FAPs of very different sizes, and
// head rotation angles of a tracked head.
std::vector<PassInput> randomPasses(unsigned seed, int count)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal(0, 1);
    std::uniform_real_distribution<double> uniform(0, 1);
    double walk[kFapCount] = {}, size[kFapCount];
    for (int i = 0; i < kFapCount; ++i)
        size[i] = std::pow(10.0, -3 + 8 * uniform(rng));
    std::vector<PassInput> passes(count);
    for (int n = 0; n < count; ++n) {
        for (int i = 0; i < kFapCount; ++i) {
            switch (i % 4) {
            case 0: // a random walk
                walk[i] += size[i] * normal(rng);
                break;
            case 1: // holds and jumps
                if (uniform(rng) < 0.05)
                    walk[i] = size[i] * normal(rng);
                break;
            case 2: // noise about a level
                walk[i] = size[i] * (1 + 0.1 * normal(rng));
                break;
            default: // constant, zero for some
                walk[i] = i % 8 == 3 ? 0.0 : size[i];
            }
            passes[n].value[i] = walk[i];
        }
        for (double& a : passes[n].rotation.angle)
            a = 0.01 * normal(rng);
    }
    return passes;
}

TEST(FapKalman, AgreesWithOpenCvsFilterOnRandomSequences)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        Comparison c;
        compareWithOracle(randomPasses(seed, 2000), "random " + std::to_string(seed), c);
        EXPECT_EQ(c.entries, 2000L * 2 * kFapCount);
    }
}

// The measured FAPs of generated sentences (landmark files and calibration of
// the sentence generator, the head held still) and a slow head turn.
std::vector<PassInput> sentencePasses(const std::string& motion, int frames)
{
    ScratchDir dir;
    const int width = 320, height = 240;
    EXPECT_EQ(makeSentence(dir, 7, frames, motion, "--size 320x240"), 0);
    CalibrationPoints calibration;
    EXPECT_TRUE(readCalibrationFile(calibrationFile(dir), calibration).ok());
    FapuSet fapus;
    computeFapus(calibration.point, fapus);
    LandmarkSet landmarks;
    EXPECT_TRUE(readLandmarkFile(landmarkFile(dir, 7, 0), landmarks).ok());
    FapMeasurer measurer;
    measurer.start(fapus, landmarks);
    const MotionModel still;
    std::vector<PassInput> passes;
    for (int k = 1; k < frames; ++k) {
        EXPECT_TRUE(readLandmarkFile(landmarkFile(dir, 7, k), landmarks).ok());
        measurer.measure(still, width, height, landmarks);
        PassInput p;
        for (int i = 0; i < kFapCount; ++i)
            p.value[i] = measurer.channels()[i].value;
        p.rotation.angle[0] = 0.002 * std::sin(0.05 * k);
        p.rotation.angle[1] = 0.003 * std::cos(0.03 * k);
        p.rotation.angle[2] = -0.001;
        passes.push_back(p);
    }
    return passes;
}

TEST(FapKalman, AgreesWithOpenCvsFilterOnGeneratedSentences)
{
    for (const char* motion : {"talk", "full", "open"}) {
        const std::vector<PassInput> passes = sentencePasses(motion, 200);
        ASSERT_EQ(passes.size(), 199u);
        Comparison c;
        compareWithOracle(passes, std::string("sentence, motion ") + motion, c);
        EXPECT_EQ(c.entries, 199L * 2 * kFapCount);
    }
}

// A measurement that is no finite number, or beyond the single-precision
// range, skips that FAP's correction: its state stays the prediction, the
// other FAPs are untouched and the next finite measurement corrects again.
TEST(FapKalman, NonFiniteMeasurementKeepsThePrediction)
{
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1e300};
    FapChannel rows[kFapCount];
    buildFapTable(rows, FapuSet {0.001, 0.001, 0.001, 0.001, 0.001, kAngleUnit});
    const HeadRotation still;
    for (double v : bad) {
        FapSmoother smoother, reference;
        for (int n = 0; n < 10; ++n) {
            for (int i = 0; i < kFapCount; ++i)
                rows[i].value = 3.0 * i + n;
            smoother.update(rows, still);
            reference.update(rows, still);
        }
        // The bad pass: FAP 5 measures v.
        FapKalman predicted = smoother.filter();
        predictFapKalman(predicted);
        rows[4].value = v;
        smoother.update(rows, still);
        rows[4].value = 3.0 * 4 + 10;
        reference.update(rows, still);
        const FapKalman& f = smoother.filter();
        EXPECT_EQ(f.value[4], predicted.value[4]) << v;
        EXPECT_EQ(f.velocity[4], predicted.velocity[4]) << v;
        EXPECT_EQ(f.covVV[4], predicted.covVV[4]) << v;
        EXPECT_EQ(f.covWW[4], predicted.covWW[4]) << v;
        for (int i = 0; i < kFapCount; ++i)
            if (i != 4) {
                EXPECT_EQ(f.value[i], reference.filter().value[i]) << v << " FAP " << i + 1;
            }
        // Finite again: the FAP follows its measurements back.
        for (int n = 11; n < 60; ++n) {
            rows[4].value = 100.0;
            smoother.update(rows, still);
            ASSERT_TRUE(std::isfinite(f.value[4]) && std::isfinite(f.velocity[4])) << v;
        }
        EXPECT_NEAR(f.value[4], 100.0, 0.5) << v;
    }
}

} // namespace
