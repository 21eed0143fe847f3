// What each writer puts out reads back as exactly what it was given.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/calibration_file.h"
#include "formats/fap_stream.h"
#include "formats/gesture_file.h"
#include "formats/landmark_file.h"
#include "formats/text_output.h"
#include "scratch_dir.h"

namespace {

// Values the writers' nine decimals hold exactly, over the whole accepted
// range, the limits and both signs included.
double pointValue(int i)
{
    // The first six values hit the limits and signs directly. -0.0 equals 0.0 under EXPECT_EQ, so
    // only its magnitude is compared.
    static const double edges[] = {10.0, -10.0, 0.0, -0.0, 1e-9, -9.999999999};
    if (i < 6)
        return edges[i];
    // The remainder lies in 0..20000000, so shifting and dividing gives -10 to 10 in steps of
    // 1e-6. For i = 6 the product 47941626 leaves 7941624, which becomes -2.058376. The product
    // fits an int up to i = 268; larger arrays would overflow it.
    return ((i * 7919 * 1009) % 20000001 - 10000000) / 1e6;
}

TEST(RoundTrip, LandmarkAndCalibrationFiles)
{
    ScratchDir dir;
    LandmarkSet written;
    for (int j = 0; j < kLandmarkCount; ++j)
        written.point[j] = {pointValue(2 * j), pointValue(2 * j + 1)};
    const std::string landmarkPath = dir.file("frame0.asf");
    // Stops here on failure, because reading back a file that was not written would prove nothing.
    ASSERT_TRUE(writeLandmarkFile(landmarkPath, written).ok());
    LandmarkSet read;
    const FileResult landmarks = readLandmarkFile(landmarkPath, read);
    ASSERT_TRUE(landmarks.ok()) << landmarks.message;
    for (int j = 0; j < kLandmarkCount; ++j) {
        // Compared without a tolerance: one correctly rounded division makes each value the double
        // nearest its decimal, which is also what parsing that decimal gives.
        EXPECT_EQ(read.point[j].x, written.point[j].x) << j;
        EXPECT_EQ(read.point[j].y, written.point[j].y) << j;
    }

    CalibrationPoints calibration, readCalibration;
    for (int i = 0; i < kCalibrationPoints; ++i) {
        calibration.point[i][0] = pointValue(100 + 2 * i);
        // Cycles through the edge values -0.0, 1e-9 and -9.999999999, while the first coordinate
        // takes computed values from index 100 on.
        calibration.point[i][1] = pointValue(3 + i % 3);
    }
    const std::string calibrationPath = dir.file("calibration.txt");
    ASSERT_TRUE(writeCalibrationFile(calibrationPath, calibration).ok());
    const FileResult calibrationRead = readCalibrationFile(calibrationPath, readCalibration);
    ASSERT_TRUE(calibrationRead.ok()) << calibrationRead.message;
    for (int i = 0; i < kCalibrationPoints; ++i) {
        EXPECT_EQ(readCalibration.point[i][0], calibration.point[i][0]) << i;
        EXPECT_EQ(readCalibration.point[i][1], calibration.point[i][1]) << i;
    }
}

TEST(RoundTrip, FapFile)
{
    // Frames with every mask from none to all, values of both signs and the
    // ends of the int range; values the mask leaves out are 0 as read.
    FapStream written;
    written.frameRate = 29.97;
    // Must equal the number of frames built below, since the header states it before any frame is
    // written.
    written.frameCount = 5;
    for (int k = 0; k < 5; ++k) {
        FapFrame frame;
        frame.number = k;
        for (int n = 0; n < kFapCount; ++n) {
            // Frame 0 has an empty mask and frame 3 a full one; the others select every third n.
            // INT_MAX at n = 1 is therefore written in frame 3 only. Other values follow the
            // formula, so n = 3 in frame 1 gives -27 * 2 * 101 = -5454, and n = 30 gives a
            // selected 0.
            frame.mask[n] = k == 3 || (k > 0 && (n * k) % 3 == 0);
            if (frame.mask[n])
                frame.value[n] = n == 0 ? INT_MIN : n == 1 ? INT_MAX : (n - 30) * (k + 1) * 101;
        }
        written.frames.push_back(frame);
    }
    ScratchDir dir;
    const std::string path = dir.file("a.fap");
    TextOutput out;
    ASSERT_TRUE(out.open(path).ok());
    writeFapHeader(out, written.frameRate, written.frameCount);
    for (const FapFrame& frame : written.frames) {
        // Each frame is a mask line followed by its value line, both made from the same mask.
        writeFapMaskLine(out, frame.mask);
        writeFapValueLine(out, frame.number, frame.mask, frame.value);
    }
    // Closing before the read pushes the buffered text out, and its result covers all the prints
    // above.
    ASSERT_TRUE(out.close().ok());

    FapStream read;
    const FileResult result = readFapFile(path, read);
    ASSERT_TRUE(result.ok()) << result.message;
    // The version is never set in this test, so what the header yields must match the default of
    // FapStream.
    EXPECT_EQ(read.version, written.version);
    EXPECT_EQ(read.frameRate, written.frameRate);
    EXPECT_EQ(read.frameCount, written.frameCount);
    // An assertion, because the loop below uses the size read to index the frames written.
    ASSERT_EQ(read.frames.size(), written.frames.size());
    for (size_t k = 0; k < read.frames.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(read.frames[k].number, written.frames[k].number);
        for (int n = 0; n < kFapCount; ++n) {
            EXPECT_EQ(read.frames[k].mask[n], written.frames[k].mask[n]) << n;
            EXPECT_EQ(read.frames[k].value[n], written.frames[k].value[n]) << n;
        }
    }
}

TEST(RoundTrip, GestureFile)
{
    // Single-precision parameters that "%f" (six decimals) holds exactly.
    std::vector<GestureRecord> written;
    std::vector<std::vector<float>> parameters;
    for (int k = 0; k < 6; ++k) {
        std::vector<float> a(kGestureParameters);
        // 0.015625 is 1/64, so each product is a short binary fraction that a float holds exactly.
        // k = 0, i = 0 gives -0.3125; k = 5, i = 7 gives 421.875, the factor 1000 adding digits
        // before the point.
        for (int i = 0; i < kGestureParameters; ++i)
            a[i] = static_cast<float>((k * 8 + i - 20) * 0.015625 * (i == 7 ? 1000 : 1));
        parameters.push_back(a);
    }
    ScratchDir dir;
    const std::string path = dir.file("head_gestures.dat");
    TextOutput out;
    ASSERT_TRUE(out.open(path).ok());
    // This line becomes record 0 at position 1, so the loop's records start at position 2 and sit
    // one index higher when read.
    writeZeroGestureLine(out, 1);
    for (int k = 0; k < 6; ++k)
        writeGestureLine(out, parameters[k].data(), k == 5 ? INT_MIN : k + 2);
    ASSERT_TRUE(out.close().ok());

    std::vector<GestureRecord> read;
    const FileResult result = readGestureFile(path, read);
    ASSERT_TRUE(result.ok()) << result.message;
    // One zero line plus six parameter lines; the fixed indexes below rely on it.
    ASSERT_EQ(read.size(), 7u);
    for (int i = 0; i < kGestureParameters; ++i)
        EXPECT_EQ(read[0].a[i], 0.0);
    EXPECT_EQ(read[0].framePosition, 1);
    for (int k = 0; k < 6; ++k) {
        // Widening a float to double is exact, so equality holds only if the text kept the whole
        // value.
        for (int i = 0; i < kGestureParameters; ++i)
            EXPECT_EQ(read[k + 1].a[i], static_cast<double>(parameters[k][i])) << k << " " << i;
        EXPECT_EQ(read[k + 1].framePosition, k == 5 ? INT_MIN : k + 2);
    }
}

} // namespace
