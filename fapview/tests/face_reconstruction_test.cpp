// What a stored FAP value means, and which FAPs move a point read by several.
#include <gtest/gtest.h>

#include "face_reconstruction.h"
#include "fap/fap_file.h"

namespace {

FapuSet testUnits()
{
    FapuSet u;
    u.mw = 0.5 / 1024;
    u.mns = 0.08 / 1024;
    u.ens = 0.15 / 1024;
    u.es = 0.3 / 1024;
    u.irisd = 0.05 / 1024;
    u.au = kAngleUnit;
    return u;
}

// Two frames of the file facereel writes: frame 0 with `start`, frame 1
// with `later`, every FAP facereel carries in the mask.
FapStream twoFrames(const int start[kFapCount], const int later[kFapCount])
{
    FapStream s;
    s.frameRate = 25;
    s.frameCount = 2;
    s.frames.resize(2);
    for (int k = 0; k < 2; ++k) {
        s.frames[k].number = k;
        fillFapMask(s.frames[k].mask);
        for (int i = 0; i < kFapCount; ++i)
            s.frames[k].value[i] = k == 0 ? start[i] : later[i];
    }
    return s;
}

} // namespace

// Frame 0 holds the starting value as is; later frames hold the filtered
// value times the file scale, undone here. A reader that undid the scale of
// frame 0 too, or never, would be off by a factor of ten on half the lips.
TEST(FapChange, UndoesTheFileScaleOfLaterFramesOnly)
{
    const struct {
        int fap, start, later;
        double change;
    } cases[] = {
        {3, 98, 70, -28},    // full scale, with a starting value
        {5, -256, -200, 56}, // full scale, negative start
        {4, 0, 7, 70},       // x0.1: a stored 7 is 70 FAPU
        {51, 0, -3, -30},    // x0.1
        {33, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int start[kFapCount] = {}, later[kFapCount] = {};
        start[c.fap - 1] = c.start;
        later[c.fap - 1] = c.later;
        const FapStream s = twoFrames(start, later);
        EXPECT_DOUBLE_EQ(fapChange(s, 0, c.fap), 0.0) << "FAP " << c.fap;
        EXPECT_DOUBLE_EQ(fapChange(s, 1, c.fap), c.change) << "FAP " << c.fap;
    }
}

TEST(FapChange, FapOutsideTheMaskDoesNotMove)
{
    int start[kFapCount] = {}, later[kFapCount] = {};
    later[18 - 1] = 50; // FAP 18 is never in facereel's mask
    const FapStream s = twoFrames(start, later);
    EXPECT_EQ(fapChange(s, 1, 18), 0.0);
}

// Points read by several FAPs along one axis take the finest stored step,
// then the FAPs without a starting value, then the mean.
TEST(FaceReconstruction, PointReadBySeveralFapsFollowsTheRule)
{
    FapChannel table[kFapCount];
    const FapuSet units = testUnits();
    buildFapTable(table, units);
    int start[kFapCount] = {}, later[kFapCount] = {};
    start[3 - 1] = 98; // the jaw starts at a fifth of the lip gap
    later[3 - 1] = 108;
    later[14 - 1] = 12; // chin: FAP 14 (no start) wins over FAP 3
    later[4 - 1] = 5;   // landmark 25: FAP 4 (x0.1) loses to FAP 17
    later[17 - 1] = 40;
    later[63 - 1] = 10; // landmark 36: FAPs 63 and 64 alike, the mean
    later[64 - 1] = 30;
    later[53 - 1] = -6; // landmark 19: x from FAP 53, y from FAP 59
    later[59 - 1] = 4;
    const FapStream s = twoFrames(start, later);

    FaceMotionPlan plan;
    planFaceMotion(table, s, plan);
    LandmarkSet neutral;
    for (int j = 0; j < kLandmarkCount; ++j)
        neutral.point[j] = {0.3 + 0.005 * j, 0.2 + 0.007 * j};
    LandmarkSet face;
    reconstructFace(neutral, s, 1, table, plan, face);

    const struct {
        int landmark;
        double dx, dy;
    } expected[] = {
        {6, 0, 12 * units.mns},
        {25, 0, 40 * units.mns},
        {36, 0, 20 * units.ens},
        {19, -6 * units.mw, 4 * units.mns},
        {15, 0, 0}, // read by no FAP
        {0, 0, 0},  // the table's placeholder for FAPs without a landmark
    };
    for (const auto& e : expected) {
        EXPECT_NEAR(face.point[e.landmark].x - neutral.point[e.landmark].x, e.dx, 1e-12)
            << "landmark " << e.landmark;
        EXPECT_NEAR(face.point[e.landmark].y - neutral.point[e.landmark].y, e.dy, 1e-12)
            << "landmark " << e.landmark;
    }

    // Frame 0 is the neutral face itself.
    reconstructFace(neutral, s, 0, table, plan, face);
    for (int j = 0; j < kLandmarkCount; ++j) {
        EXPECT_EQ(face.point[j].x, neutral.point[j].x);
        EXPECT_EQ(face.point[j].y, neutral.point[j].y);
    }
}

// With a jaw that starts at 0 as well, FAPs 3 and 14 both count.
TEST(FaceReconstruction, EqualFapsAreAveraged)
{
    FapChannel table[kFapCount];
    buildFapTable(table, testUnits());
    int start[kFapCount] = {}, later[kFapCount] = {};
    later[3 - 1] = 10;
    later[14 - 1] = 20;
    const FapStream s = twoFrames(start, later);
    FaceMotionPlan plan;
    planFaceMotion(table, s, plan);
    LandmarkSet neutral, face;
    reconstructFace(neutral, s, 1, table, plan, face);
    EXPECT_NEAR(face.point[6].y, 15 * testUnits().mns, 1e-15);
}
