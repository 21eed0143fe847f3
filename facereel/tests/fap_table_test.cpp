/*
 * Checks the face units computed from ten calibration points and the table that gives each FAP its
 * axis, landmark and unit. The unit tests call computeFapus() directly or go through readFapus(),
 * which reads a calibration file first. The table tests fill the units with distinct numbers, so
 * that a row using the wrong unit is noticed. Rows are stored from index 0 while FAP numbers start
 * at 1, hence the subtraction in every lookup.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fap/fap_file.h"
#include "fap/fap_table.h"
#include "scratch_dir.h"

namespace {

// The calibration file read into face units, as the program does.
FileStatus readFapus(const std::string& path, FapuSet& fapus)
{
    CalibrationPoints calibration;
    const FileResult read = readCalibrationFile(path, calibration);
    // The units are cleared before the status is looked at, so after a failed read the caller
    // finds zeros and not the units of an earlier file.
    fapus = FapuSet {};
    if (read.ok())
        computeFapus(calibration.point, fapus);
    return read.status;
}

struct FapuCase {
    const char* what;
    // Ten points as x, y pairs, two points for each of the five units.
    double points[kCalibrationPoints][2];
    // The expected units in the member order of FapuSet, without au, which does not depend on the
    // points. A unit is the distance along one coordinate divided by 1024: mouth corners at x 0.25
    // and 0.75 give 0.5 / 1024.
    double es, irisd, ens, mns, mw;
};

// Each unit comes from its own pair of points and one coordinate only; the
// other coordinate of the pair is varied to show it is not read.
const FapuCase fapuCases[] = {
    {"mouth width from x of points 0, 1",
     {{0.25, 0.6},
      {0.75, 0.6},
      {0.3, 0.4},
      {0.3, 0.4},
      {0, 0.4},
      {0, 0.4},
      {0, 0.5},
      {0, 0.5},
      {0, 0.3},
      {0, 0.3}},
     0,
     0,
     0,
     0,
     0.5 / 1024},
    {"order of the two mouth corners does not matter",
     {{0.75, 0.1},
      {0.25, 0.9},
      {0.3, 0.4},
      {0.3, 0.4},
      {0, 0.4},
      {0, 0.4},
      {0, 0.5},
      {0, 0.5},
      {0, 0.3},
      {0, 0.3}},
     0,
     0,
     0,
     0,
     0.5 / 1024},
    {"eye separation from x of points 2, 3",
     {{0, 0}, {0, 0}, {0.6, 0.1}, {0.35, 0.9}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
     0.25 / 1024,
     0,
     0,
     0,
     0},
    {"eye-nose from y of points 4, 5",
     {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0.9, 0.35}, {0.1, 0.55}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
     0,
     0,
     0.2 / 1024,
     0,
     0},
    {"mouth-nose from y of points 6, 7",
     {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0.2, 0.7}, {0.8, 0.62}, {0, 0}, {0, 0}},
     0,
     0,
     0,
     0.08 / 1024,
     0},
    {"iris diameter from y of points 8, 9",
     {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0.4, 0.41}, {0.1, 0.37}},
     0,
     0.04 / 1024,
     0,
     0,
     0},
};

TEST(Fapus, EachUnitFromItsPointPair)
{
    for (const FapuCase& c : fapuCases) {
        SCOPED_TRACE(c.what);
        FapuSet f;
        computeFapus(c.points, f);
        // The units whose points do not differ in the coordinate that counts are expected to be 0,
        // so a value taken from a wrong pair or coordinate shows up here.
        EXPECT_DOUBLE_EQ(f.es, c.es);
        EXPECT_DOUBLE_EQ(f.irisd, c.irisd);
        EXPECT_DOUBLE_EQ(f.ens, c.ens);
        EXPECT_DOUBLE_EQ(f.mns, c.mns);
        EXPECT_DOUBLE_EQ(f.mw, c.mw);
        EXPECT_EQ(f.au, 0.0001);
    }
}

TEST(Fapus, ReadFromFileAnyWhiteSpaceAndTrailingTextIgnored)
{
    ScratchDir dir;
    // The numbers are separated by newlines, a tab, leading spaces and an empty line. Reading ends
    // after the 20th number, so the text behind it does no harm.
    std::string path = dir.write(
        "calib.asf",
        "0.25 0.6\n0.75\t0.6\n  0.3 0.4\n0.6 0.4\n\n0.5 0.35\n0.5 0.55\n0.5 0.55\n0.5 0.63\n"
        "0.3 0.38\n0.3 0.42\nthis is ignored\n");
    FapuSet f;
    ASSERT_EQ(readFapus(path, f), FileStatus::Ok);
    EXPECT_DOUBLE_EQ(f.mw, 0.5 / 1024);
    EXPECT_DOUBLE_EQ(f.es, 0.3 / 1024);
    EXPECT_DOUBLE_EQ(f.ens, 0.2 / 1024);
    // The expected value repeats the subtraction instead of stating 0.08, so that it carries the
    // same rounding error as a difference of the numbers read.
    EXPECT_DOUBLE_EQ(f.mns, std::fabs(0.55 - 0.63) / 1024);
    EXPECT_DOUBLE_EQ(f.irisd, std::fabs(0.38 - 0.42) / 1024);
    EXPECT_EQ(f.au, 0.0001);
}

// The texts fail in different ways: 19 numbers instead of 20, no text at all, a word in place of a
// number, and a full set of 20 in which one is nan. The last shows that a complete count is not
// enough and values must be finite numbers.
TEST(Fapus, UnusableCalibrationFilesAreReportedAndLeaveZeros)
{
    ScratchDir dir;
    const struct {
        const char* text;
        FileStatus expected;
    } cases[] = {
        {"0.25 0.6 0.75 0.6 0.3 0.4 0.6 0.4 0.5 0.35 0.5 0.55 0.5 0.55 0.5 0.63 0.3 0.38 0.3",
         FileStatus::Malformed},
        {"", FileStatus::Malformed},
        {"0.25 0.6 0.75 zero 0.3 0.4", FileStatus::Malformed},
        {"0.25 0.6 0.75 0.6 nan 0.4 0.6 0.4 0.5 0.35 0.5 0.55 0.5 0.55 0.5 0.63 0.3 0.38 0.3 0.4",
         FileStatus::Malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = dir.write("calib.asf", c.text);
        FapuSet f;
        // A leftover value that must be gone afterwards; without it, the check for 0 could not
        // tell clearing from never having been set.
        f.mw = 7;
        EXPECT_EQ(readFapus(path, f), c.expected);
        EXPECT_EQ(f.mw, 0.0);
        EXPECT_EQ(f.mns, 0.0);
    }
    FapuSet f;
    // A file that does not exist is told apart from one that opens but cannot be used.
    EXPECT_EQ(readFapus(dir.file("absent.asf"), f), FileStatus::CannotOpen);
}

TEST(Fapus, ZeroUnitIsNamed)
{
    FapuSet f {0.1, 0.1, 0.1, 0.1, 0.1, 0.0001};
    // A null result means that no unit is zero.
    EXPECT_EQ(zeroFapuName(f), nullptr);
    f.mns = 0;
    ASSERT_NE(zeroFapuName(f), nullptr);
    EXPECT_STREQ(zeroFapuName(f), "MNS");
    // Assigning the whole set restores mns to 0.1, so the zero in second place, irisd, is now the
    // one to be named.
    f = {0.1, 0.0, 0.1, 0.1, 0.1, 0.0001};
    EXPECT_STREQ(zeroFapuName(f), "IRISD");
}

TEST(FapTable, SpotRows)
{
    // Every unit has its own number, so the unit expected for a row also tells which one it came
    // from: 4.0 can only be MNS.
    const FapuSet u {1.0, 2.0, 3.0, 4.0, 5.0, 0.0001}; // ES IRISD ENS MNS MW AU
    FapChannel rows[kFapCount];
    for (FapChannel& r : rows)
        r.value = 99; // every row must come back at 0
    buildFapTable(rows, u);

    const struct {
        int fap;
        char axis;
        int landmark;
        double unit;
    } expected[] = {
        {1, 'n', 0, 0.0},     {2, 'n', 0, 0.0},     {3, 'y', 6, 4.0},     {4, 'y', 25, 4.0},
        {5, 'y', 29, 4.0},    {6, 'x', 27, 5.0},    {7, 'x', 23, 5.0},    {15, 'x', 6, 5.0},
        {18, 'y', 0, 4.0},    {19, 'y', 52, 2.0},   {22, 'y', 48, 2.0},   {23, 'a', 0, 0.0001},
        {27, 'x', 0, 1.0},    {30, 'y', 0, 2.0},    {31, 'y', 65, 3.0},   {36, 'y', 58, 3.0},
        {37, 'x', 65, 1.0},   {38, 'x', 62, 1.0},   {43, 'x', 0, 5.0},    {44, 'y', 0, 4.0},
        {47, 'a', 0, 0.0001}, {48, 'a', 0, 0.0001}, {50, 'a', 0, 0.0001}, {51, 'y', 16, 4.0},
        {52, 'y', 21, 4.0},   {53, 'x', 19, 5.0},   {54, 'x', 13, 5.0},   {58, 'y', 22, 4.0},
        {60, 'y', 13, 4.0},   {61, 'y', 38, 3.0},   {64, 'y', 36, 3.0},   {65, 'y', 0, 3.0},
        {68, 'y', 0, 3.0},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.fap);
        // Rows with axis 'n' have no unit, and landmark 0 stands for no landmark. FAP 18 shows
        // that a row can have an axis and a unit and still no landmark.
        const FapChannel& r = rows[e.fap - 1];
        EXPECT_EQ(r.number, e.fap);
        EXPECT_EQ(r.axis, e.axis);
        EXPECT_EQ(r.landmark, e.landmark);
        EXPECT_EQ(r.unit, e.unit);
    }
    // The spot checks cover some rows; numbering and the reset of the 99 set above are tested for
    // all 68.
    for (int i = 0; i < kFapCount; ++i) {
        EXPECT_EQ(rows[i].number, i + 1);
        EXPECT_EQ(rows[i].value, 0.0);
    }
}

// The FAPs the file carries are driven by a real landmark, except the head
// rotation FAPs 48-50 which come from the tracker.
TEST(FapTable, EveryWrittenFapHasALandmarkOrIsAHeadAngle)
{
    const FapuSet u {1.0, 2.0, 3.0, 4.0, 5.0, 0.0001};
    FapChannel rows[kFapCount];
    buildFapTable(rows, u);
    // Only FAPs in activeFaps are tested, because other rows may have landmark 0. A written FAP
    // with landmark 0 would have no point to be measured from.
    for (int n = 0; n < kActiveFapCount; ++n) {
        const FapChannel& r = rows[activeFaps[n] - 1];
        SCOPED_TRACE(r.number);
        // The angle rows need no landmark, since the filter takes these three FAPs from the summed
        // head rotation and ignores their table values.
        if (r.number >= 48 && r.number <= 50)
            EXPECT_EQ(r.axis, 'a');
        else {
            EXPECT_TRUE(r.axis == 'x' || r.axis == 'y');
            EXPECT_GT(r.landmark, 0);
        }
    }
}

} // namespace
