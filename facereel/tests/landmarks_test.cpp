/*
 * Checks three steps of the FAP computation without any video: reading a landmark file, setting
 * starting values from the lip gaps of the first frame, and turning landmark movement minus head
 * motion into FAP units. The reader tests write small files into a scratch directory. The others
 * share a fixture that builds the FAP table anew for each test, so values changed in one test do
 * not reach the next. Table rows are indexed by FAP number minus one.
 */
#include <gtest/gtest.h>

#include <string>

#include "fap/landmarks.h"
#include "scratch_dir.h"

namespace {

// Pair j is (0.001 * j, 0.5 + 0.001 * j), so x and y differ and no pair repeats: a swapped or
// skipped number shows in the values read. Pair 71 becomes "0.071000 0.571000".
std::string pairsText(int count)
{
    std::string text;
    for (int j = 0; j < count; ++j)
        text += std::to_string(0.001 * j) + " " + std::to_string(0.5 + 0.001 * j) + "\n";
    return text;
}

TEST(ReadLandmarks, SeventyTwoPairsInOrder)
{
    ScratchDir dir;
    LandmarkSet set;
    // The three numbers after the 72nd pair must not matter: a longer file still reads as Ok.
    ASSERT_EQ(readLandmarkFile(dir.write("a.asf", pairsText(72) + "1 2 3\n"), set).status,
              FileStatus::Ok);
    EXPECT_DOUBLE_EQ(set.point[0].x, 0.0);
    EXPECT_DOUBLE_EQ(set.point[0].y, 0.5);
    EXPECT_DOUBLE_EQ(set.point[71].x, 0.071);
    EXPECT_DOUBLE_EQ(set.point[71].y, 0.571);
}

TEST(ReadLandmarks, ShortOrNonNumericFilesLeaveNoUndefinedValue)
{
    ScratchDir dir;
    // The second and third cases hold 143 numbers, one short of 72 pairs; in the third, a word
    // also interrupts them after the 61st.
    const struct {
        std::string text;
        FileStatus expected;
    } cases[] = {
        {pairsText(71), FileStatus::Malformed},
        {pairsText(71) + "0.4", FileStatus::Malformed},
        {pairsText(30) + "0.4 x\n" + pairsText(41), FileStatus::Malformed},
        {"left eye 0.3 0.4", FileStatus::Malformed},
    };
    for (const auto& c : cases) {
        LandmarkSet set;
        // Nonzero values go in first, so the zeros expected below show that a failed read clears
        // the whole set, even the points that were readable.
        for (LandmarkPoint& p : set.point)
            p = {0.7, 0.7};
        EXPECT_EQ(readLandmarkFile(dir.write("a.asf", c.text), set).status, c.expected);
        for (const LandmarkPoint& p : set.point) {
            EXPECT_EQ(p.x, 0.0);
            EXPECT_EQ(p.y, 0.0);
        }
    }
    LandmarkSet set;
    EXPECT_EQ(readLandmarkFile(dir.file("none.asf"), set).status, FileStatus::CannotOpen);
}

class FapRows : public ::testing::Test {
protected:
    void SetUp() override { buildFapTable(rows, fapus); }
    // The fourth unit is MNS, 0.08 / 1024 = 0.000078125, on which the expected starting values
    // rest.
    FapuSet fapus {0.0005, 0.0003, 0.0002, 0.08 / 1024, 0.0005, 0.0001};
    FapChannel rows[kFapCount];
};

TEST_F(FapRows, StartingValuesFromTheLipGapsOfFrameZero)
{
    LandmarkSet lm;
    // Distinct y per landmark so that every pair shows which two it reads.
    for (int j = 0; j < kLandmarkCount; ++j)
        lm.point[j] = {0.5, 0.3 + 0.004 * j};
    // This pair gets a gap that is easy to work by hand: -0.04 / 0.00015625 = -256. The loop alone
    // would have left a gap of -0.016.
    lm.point[25].y = 0.60;
    lm.point[29].y = 0.64;
    initFapValues(lm, rows, fapus);

    const double mns = fapus.mns;
    auto y = [&](int j) { return lm.point[j].y; };
    EXPECT_NEAR(rows[5 - 1].value, -256.0, 1e-9); // (0.60 - 0.64) / (2 * 0.08 / 1024)
    EXPECT_DOUBLE_EQ(rows[10 - 1].value, (y(26) - y(28)) / (2 * mns));
    EXPECT_DOUBLE_EQ(rows[11 - 1].value, (y(24) - y(30)) / (2 * mns));
    // FAPs 52 and 3 read the same gap of -0.02 with different divisors and signs: -0.02 / (2 *
    // mns) = -128 and 0.02 / (5 * mns) = 51.2.
    EXPECT_DOUBLE_EQ(rows[52 - 1].value, (y(16) - y(21)) / (2 * mns));
    EXPECT_DOUBLE_EQ(rows[3 - 1].value, -(y(16) - y(21)) / (5 * mns));
    EXPECT_DOUBLE_EQ(rows[57 - 1].value, (y(18) - y(20)) / (2 * mns));
    EXPECT_DOUBLE_EQ(rows[58 - 1].value, (y(14) - y(22)) / (2 * mns));
    EXPECT_GT(rows[3 - 1].value, 0); // outer lower lip below the upper: jaw starts open
    EXPECT_LT(rows[52 - 1].value, 0);

    // Counting the nonzero rows proves that no row besides the seven checked above receives a
    // starting value.
    int touched = 0;
    for (const FapChannel& r : rows)
        touched += r.value != 0.0;
    EXPECT_EQ(touched, 7);
}

struct MeasureCase {
    const char* what;
    int width, height;
    float a[8];
    LandmarkPoint prev, curr;
    double dx, dy; // expected compensated displacement
};

TEST_F(FapRows, CompensatedDisplacementOfOneLandmark)
{
    // Landmarks are fractions of the picture while the motion is in pixels: 2 px over a width of
    // 400 is 0.005, which cancels the move from 0.25 to 0.255 and leaves -0.005 if the landmark
    // stays. In the expansion case x = 0.75 lies 100 px right of the centre, so 0.01 gives 1 px.
    // At width 401 a centre of 200.5 instead of 200 would leave about 0.00001, above the
    // tolerance. The perspective case moves 0.001 * 100 * 100 = 10 px to the left.
    const MeasureCase cases[] = {
        {"still landmark, no motion", 400, 300, {0}, {0.3, 0.6}, {0.3, 0.6}, 0, 0},
        {"0.01 to the right, no motion", 400, 300, {0}, {0.3, 0.6}, {0.31, 0.6}, 0.01, 0},
        {"2 px head translation explains a 2 px move",
         400,
         300,
         {2, 0, 0, 0, 0, 0, 0, 0},
         {0.25, 0.6},
         {0.255, 0.6},
         0,
         0},
        {"vertical translation a3 = -3",
         400,
         300,
         {0, 0, 0, -3, 0, 0, 0, 0},
         {0.25, 0.6},
         {0.25, 0.59},
         0,
         0},
        {"head moves but landmark stays",
         400,
         300,
         {2, 0, 0, 0, 0, 0, 0, 0},
         {0.25, 0.6},
         {0.25, 0.6},
         -0.005,
         0},
        {"expansion about the image centre",
         400,
         300,
         {0, 0.01f, 0, 0, 0, 0.01f, 0, 0},
         {0.75, 0.25},
         {0.75 + 100 * 0.01 / 400, 0.25 - 75 * 0.01 / 300},
         0,
         0},
        {"odd frame size: centre at 200, 150",
         401,
         301,
         {0, 0.01f, 0, 0, 0, 0.01f, 0, 0},
         {200.0 / 401, 150.0 / 301},
         {200.0 / 401, 150.0 / 301},
         0,
         0},
        {"perspective terms enter with a minus sign",
         400,
         300,
         {0, 0, 0, 0, 0, 0, 0.001f, 0},
         {0.75, 0.5},
         {0.75 - 10.0 / 400, 0.5},
         0,
         0},
    };
    for (const MeasureCase& c : cases) {
        SCOPED_TRACE(c.what);
        MotionModel m;
        for (int i = 0; i < 8; ++i)
            m.a[i] = c.a[i];
        LandmarkSet prev, curr, features;
        for (int j = 0; j < kLandmarkCount; ++j) {
            prev.point[j] = c.prev;
            curr.point[j] = c.curr;
        }
        // The rows go on accumulating from case to case, so only the displacement and the updated
        // previous set are checked here.
        measureFaps(m, c.width, c.height, prev, curr, features, rows);
        EXPECT_NEAR(features.point[27].x, c.dx, 1e-7);
        EXPECT_NEAR(features.point[27].y, c.dy, 1e-7);
        EXPECT_EQ(prev.point[27].x, c.curr.x); // current becomes previous
        EXPECT_EQ(prev.point[27].y, c.curr.y);
    }
}

TEST_F(FapRows, DisplacementAccumulatesInFapu)
{
    // FAP 6 is an 'x' row on landmark 27 with unit MW = 0.0005.
    LandmarkSet prev, curr, features;
    prev.point[27] = {0.3, 0.6};
    curr.point[27] = {0.31, 0.6};
    // A nonzero start shows that the call adds to the row: 5 + 0.01 / 0.0005 = 25.
    rows[6 - 1].value = 5;
    measureFaps(MotionModel {}, 400, 300, prev, curr, features, rows);
    EXPECT_NEAR(rows[6 - 1].value, 25.0, 1e-6);
    // A second frame moving back down-left subtracts; 'y' rows use d.y.
    curr.point[27] = {0.3, 0.6 + 0.08 / 1024};
    // The first call left prev at x = 0.31, so this one measures -0.01 and takes the 20 units off
    // again. The y step is exactly one MNS, hence 1 for FAP 12.
    measureFaps(MotionModel {}, 400, 300, prev, curr, features, rows);
    EXPECT_NEAR(rows[6 - 1].value, 5.0, 1e-6);
    EXPECT_NEAR(rows[12 - 1].value, 1.0, 1e-4); // FAP 12: 'y' on landmark 27, MNS
}

TEST_F(FapRows, NoneAndAngleRowsAreZeroAfterEveryMeasurement)
{
    // The mark 12.5 tells rows that were written from rows left alone; both coordinates move
    // below, so 'x' and 'y' rows must change too.
    for (FapChannel& r : rows)
        r.value = 12.5;
    LandmarkSet prev, curr, features;
    for (int j = 0; j < kLandmarkCount; ++j) {
        prev.point[j] = {0.1, 0.1};
        curr.point[j] = {0.2, 0.3};
    }
    measureFaps(MotionModel {}, 320, 240, prev, curr, features, rows);
    for (const FapChannel& r : rows) {
        SCOPED_TRACE(r.number);
        if (r.axis == 'n' || r.axis == 'a')
            EXPECT_EQ(r.value, 0.0);
        else
            EXPECT_NE(r.value, 12.5);
    }
    EXPECT_EQ(rows[48 - 1].value, 0.0);
}

} // namespace
