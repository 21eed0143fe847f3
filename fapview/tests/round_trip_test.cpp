// The round trip: a generated sentence goes through facereel, fapview rebuilds
// the face from the FAP file, and the rebuilt points are compared with the
// landmark files the sentence started from.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include "face_reconstruction.h"
#include "fap/fap_file.h"
#include "fap/fap_measurer.h"
#include "fap/fap_smoother.h"
#include "fap/fap_table.h"
#include "formats/gesture_file.h"
#include "formats/landmark_file.h"
#include "sentence_run.h"

namespace {

constexpr int kSentence = 160;
constexpr int kFrames = 50;
constexpr int kWidth = 320, kHeight = 240;
// The "hold" sentence: the mouth and jaw open over frames 1-6, stay open to
// frame 25, close over frames 26-31 and stay closed to the end.
constexpr int kOpenHoldEnd = 25;
constexpr int kClosedHoldEnd = kFrames - 1;

// Lip and jaw points some FAP reads (chin, outer and inner lips).
const int kLipJawPoints[] = {6, 13, 14, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};

class RoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new ScratchDir;
        // Lossless and without sensor noise, so the head tracker sees the
        // still head as still and the FAPs hold the face's own motion.
        ASSERT_EQ(makeSentence(*dir_, kSentence, kFrames, "hold",
                               "--size 320x240 --codec ffv1 --noise 0"),
                  0);
        ASSERT_EQ(runFacereel(*dir_, "160").status, 0);
        ASSERT_EQ(shell("cd " + quoted(dir_->path().string()) + " && " + FAPVIEW_BIN +
                        " --points points --out view.avi 160 2> fapview.err"),
                  0)
            << readText(dir_->file("fapview.err"));
        input_ = new std::vector<LandmarkSet>(kFrames);
        rebuilt_ = new std::vector<LandmarkSet>(kFrames);
        for (int k = 0; k < kFrames; ++k) {
            ASSERT_TRUE(readLandmarkFile(landmarkFile(*dir_, kSentence, k), (*input_)[k]).ok());
            char name[64];
            std::snprintf(name, sizeof name, "points/arctic_a0160_%04d.asf", k);
            const FileResult read = readLandmarkFile(dir_->file(name), (*rebuilt_)[k]);
            ASSERT_TRUE(read.ok()) << read.message;
        }
    }
    static void TearDownTestSuite()
    {
        delete input_;
        delete rebuilt_;
        delete dir_;
    }

    static double pixelDistance(const LandmarkPoint& a, const LandmarkPoint& b)
    {
        return std::hypot((a.x - b.x) * kWidth, (a.y - b.y) * kHeight);
    }

    static ScratchDir* dir_;
    static std::vector<LandmarkSet>* input_;
    static std::vector<LandmarkSet>* rebuilt_;
};

ScratchDir* RoundTrip::dir_ = nullptr;
std::vector<LandmarkSet>* RoundTrip::input_ = nullptr;
std::vector<LandmarkSet>* RoundTrip::rebuilt_ = nullptr;

// The smoothing filter lags and overshoots during a movement; at the end of
// a hold the rebuilt mouth and jaw must meet the input.
TEST_F(RoundTrip, LipAndJawPointsMeetTheInputAtTheEndOfEachHold)
{
    for (int frame : {kOpenHoldEnd, kClosedHoldEnd})
        for (int j : kLipJawPoints) {
            const double distance =
                pixelDistance((*rebuilt_)[frame].point[j], (*input_)[frame].point[j]);
            EXPECT_LE(distance, 0.5) << "frame " << frame << ", landmark " << j;
        }
    // The hold moved the mouth by several pixels: the check is not a still face.
    EXPECT_GT(pixelDistance((*input_)[kOpenHoldEnd].point[29], (*input_)[0].point[29]), 4.0);
}

// Against facereel's own numbers before rounding: the landmarks measured with
// the head motion of the gesture file and smoothed by facereel's filter. The
// rebuilt points may differ only by the integer rounding of the file (half a
// stored step of each FAP, ten FAPU for the x0.1 ones, plus half a FAPU of
// frame 0), in every frame, during the movements too. 0.01 px more allows for
// the gesture file's six decimals of the motion model.
TEST_F(RoundTrip, RebuiltPointsDifferFromFacereelsFilteredValuesByRoundingOnly)
{
    std::vector<GestureRecord> gestures;
    ASSERT_TRUE(readGestureFile(gestureFile(*dir_), gestures).ok());
    ASSERT_EQ(gestures.size(), static_cast<size_t>(kFrames));
    CalibrationPoints calibration;
    ASSERT_TRUE(readCalibrationFile(calibrationFile(*dir_), calibration).ok());
    FapuSet fapus;
    computeFapus(calibration.point, fapus);
    FapStream stream;
    ASSERT_TRUE(readFapFile(fapFile(*dir_, kSentence), stream).ok());
    FapChannel table[kFapCount];
    buildFapTable(table, fapus);
    FaceMotionPlan plan;
    planFaceMotion(table, stream, plan);

    FapMeasurer measurer;
    measurer.start(fapus, (*input_)[0]);
    double start[kFapCount];
    for (int i = 0; i < kFapCount; ++i)
        start[i] = measurer.channels()[i].value;
    FapSmoother smoother;
    const HeadRotation still {};
    for (int k = 1; k < kFrames; ++k) {
        MotionModel motion;
        for (int i = 0; i < 8; ++i)
            motion.a[i] = static_cast<float>(gestures[k].a[i]);
        measurer.measure(motion, kWidth, kHeight, (*input_)[k]);
        smoother.update(measurer.channels(), still);
        for (int j : kLipJawPoints) {
            for (int axis = 0; axis < 2; ++axis) {
                const PointAxisSource& source = axis == 0 ? plan.x[j] : plan.y[j];
                double exact = 0, bound = 0;
                for (int n = 0; n < source.count; ++n) {
                    const int fap = source.fap[n];
                    const double unit = table[fap - 1].unit * (axis == 0 ? kWidth : kHeight);
                    exact += (smoother.filtered(fap) - start[fap - 1]) * unit / source.count;
                    bound = std::max(bound, (0.5 / fapOutputScale(fap) + 0.5) * unit);
                }
                const LandmarkPoint& p = (*rebuilt_)[k].point[j];
                const LandmarkPoint& p0 = (*input_)[0].point[j];
                const double rebuilt = axis == 0 ? (p.x - p0.x) * kWidth : (p.y - p0.y) * kHeight;
                EXPECT_LE(std::fabs(rebuilt - exact), bound + 0.01)
                    << "frame " << k << ", landmark " << j << (axis ? " y" : " x");
            }
        }
    }
}

TEST_F(RoundTrip, VerticalDisplacementCorrelatesWithTheInput)
{
    // Every point a vertical FAP reads: the lips, the chin, the eyelids, the
    // brows and the nose.
    const int readPoints[] = {6,  14, 16, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                              13, 19, 34, 36, 38, 44, 48, 52, 56, 58, 60, 62, 65, 67, 69};
    int moving = 0;
    for (int j : readPoints) {
        std::vector<double> in, out;
        for (int k = 0; k < kFrames; ++k) {
            in.push_back(((*input_)[k].point[j].y - (*input_)[0].point[j].y) * kHeight);
            out.push_back(((*rebuilt_)[k].point[j].y - (*rebuilt_)[0].point[j].y) * kHeight);
        }
        double meanIn = 0, meanOut = 0;
        for (int k = 0; k < kFrames; ++k) {
            meanIn += in[k] / kFrames;
            meanOut += out[k] / kFrames;
        }
        double sxy = 0, sxx = 0, syy = 0;
        for (int k = 0; k < kFrames; ++k) {
            sxy += (in[k] - meanIn) * (out[k] - meanOut);
            sxx += (in[k] - meanIn) * (in[k] - meanIn);
            syy += (out[k] - meanOut) * (out[k] - meanOut);
        }
        const double inputSpread = std::sqrt(sxx / kFrames);
        if (inputSpread < 0.5) {
            // A point the sentence does not move must not move either.
            for (int k = 0; k < kFrames; ++k)
                EXPECT_LE(std::fabs(out[k]), 0.5) << "landmark " << j << ", frame " << k;
            continue;
        }
        ++moving;
        EXPECT_GE(sxy / std::sqrt(sxx * syy), 0.95) << "landmark " << j;
    }
    EXPECT_GE(moving, 13); // the upper and lower lips and the chin
}

TEST_F(RoundTrip, PointsNoFapReadsStayPut)
{
    for (int j : {0, 3, 9, 12, 15, 17, 31, 40, 49, 57, 63, 71})
        for (int k = 0; k < kFrames; ++k) {
            EXPECT_EQ((*rebuilt_)[k].point[j].x, (*input_)[0].point[j].x) << j;
            EXPECT_EQ((*rebuilt_)[k].point[j].y, (*input_)[0].point[j].y) << j;
        }
}

TEST_F(RoundTrip, VideoHasOneFramePerFapFrame)
{
    cv::VideoCapture video(dir_->file("view.avi"), cv::CAP_FFMPEG);
    ASSERT_TRUE(video.isOpened());
    EXPECT_EQ(video.get(cv::CAP_PROP_FRAME_COUNT), kFrames);
    EXPECT_EQ(video.get(cv::CAP_PROP_FPS), 25);
    int decoded = 0;
    cv::Mat frame;
    while (video.read(frame)) {
        EXPECT_EQ(frame.cols, 2 * kWidth);
        EXPECT_GT(frame.rows, kHeight); // the two panels and the chart below
        ++decoded;
    }
    EXPECT_EQ(decoded, kFrames);
}

} // namespace
