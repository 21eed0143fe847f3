/*
 * Checks the text of a FAP file line by line: the header, the mask, the value lines of filtered
 * frames and that of frame 0. A writer runs on a scratch file through written(), which hands back
 * the bytes for an exact comparison or for splitting with fields(). In a split value line the
 * frame number is field 0 and positionInLine() finds the field of a FAP. Values first become
 * integers in filteredFrameValues() or frameZeroValues() and are then written under the mask.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>
#include <string>
#include <vector>

#include "fap/fap_file.h"

namespace {

// Runs a writer on a scratch file and returns what it wrote.
template<typename Writer> std::string written(Writer writer)
{
    char path[] = "/tmp/fap_file_test.XXXXXX";
    // mkstemp replaces the X's in place, so path must be a writable array. It also creates and
    // opens the file; the descriptor is closed at once because TextOutput opens the file again by
    // name.
    const int fd = mkstemp(path);
    close(fd);
    TextOutput out;
    EXPECT_TRUE(out.open(path).ok());
    writer(out);
    // The output is closed before the file is read back, so the comparison sees a finished file
    // and a failed close is reported as well.
    EXPECT_TRUE(out.close().ok());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    return text.str();
}

// A value line of the file's mask.
void writeValues(TextOutput& out, int number, const int values[kFapCount])
{
    int mask[kFapCount];
    fillFapMask(mask);
    writeFapValueLine(out, number, mask, values);
}

std::vector<std::string> fields(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string f;
    while (in >> f)
        out.push_back(f);
    return out;
}

// Returns the field index of a FAP in a split value line: the FAP at activeFaps[0] is field 1. A
// FAP that is not written gives -1, which must not be used as an index, so callers that index with
// it pass active FAPs.
int positionInLine(int fap)
{
    for (int n = 0; n < kActiveFapCount; ++n)
        if (activeFaps[n] == fap)
            return n + 1; // after the frame number
    return -1;
}

TEST(FapFile, HeaderLine)
{
    EXPECT_EQ(written([](TextOutput& f) { writeFapHeader(f, 25.0, 300); }),
              "2.1 velka 25.000000 300\n");
    EXPECT_EQ(written([](TextOutput& f) { writeFapHeader(f, 29.97, 1); }),
              "2.1 velka 29.970000 1\n");
}

TEST(FapFile, MaskLineMarksTheWrittenFaps)
{
    std::string expected;
    for (int f = 1; f <= 68; ++f) {
        // The four ranges hold 15 + 4 + 8 + 17 = 44 FAPs. With the frame number in front, that is
        // the 45 fields the value line tests expect.
        bool on = (f >= 3 && f <= 17) || (f >= 19 && f <= 22) || (f >= 31 && f <= 38) ||
                  (f >= 48 && f <= 64);
        expected += on ? "1 " : "0 ";
    }
    expected += "\n";
    int mask[kFapCount];
    fillFapMask(mask);
    EXPECT_EQ(written([&](TextOutput& f) { writeFapMaskLine(f, mask); }), expected);
}

// Some FAPs are multiplied by 0.1 before rounding: 14.9 becomes 1.49 and is written as 1 for FAP
// 4, but as 15 for the unscaled FAP 3. Ties go to the even neighbour, so FAP 51 turns 25.0 into
// 2.5 and then 2, and FAP 56 turns 35.0 into 3.5 and then 4. Results outside int are clamped to
// its limits and NaN is written as 0.
TEST(FapFile, FilteredValuesAreScaledAndRoundedHalfToEven)
{
    const struct {
        int fap;
        double filtered;
        const char* expected;
    } cases[] = {
        {4, 14.9, "1"},
        {3, 14.9, "15"},
        {3, -0.4, "0"},
        {3, 2.5, "2"},
        {3, 3.5, "4"},
        {3, -2.5, "-2"},
        {3, -2.6, "-3"},
        {51, 25.0, "2"},
        {56, 35.0, "4"},
        {8, -15.0, "-2"},
        {31, 4.9, "0"},
        {52, 25.0, "25"},
        {48, 17.5, "18"},
        {64, 1e12, "2147483647"},
        {5, -1e12, "-2147483648"},
        {5, NAN, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fap) + " " + std::to_string(c.filtered));
        double filtered[kFapCount] = {};
        filtered[c.fap - 1] = c.filtered;
        std::string text = written([&](TextOutput& f) {
            int values[kFapCount];
            filteredFrameValues(filtered, values);
            writeValues(f, 17, values);
        });
        ASSERT_EQ(text.back(), '\n');
        // The last value is followed by a space as well, before the newline. Splitting on white
        // space would hide this, so it is tested on the raw text.
        ASSERT_EQ(text[text.size() - 2], ' ');
        std::vector<std::string> v = fields(text);
        ASSERT_EQ(v.size(), 45u);
        EXPECT_EQ(v[0], "17");
        EXPECT_EQ(v[positionInLine(c.fap)], c.expected);
        for (size_t n = 1; n < v.size(); ++n) {
            // Every other field must stay 0, which shows that the value landed in its own column
            // and nowhere else.
            if (static_cast<int>(n) != positionInLine(c.fap)) {
                EXPECT_EQ(v[n], "0");
            }
        }
    }
}

TEST(FapFile, FrameZeroIsUnscaledStartingValues)
{
    FapuSet u {1, 1, 1, 1, 1, 0.0001};
    FapChannel rows[kFapCount];
    buildFapTable(rows, u);
    // A freshly built table has the value 0 in its rows, so the first line is the frame number and
    // 44 zeros. The same rows are then changed and written again.
    std::string zeros = written([&](TextOutput& f) {
        int values[kFapCount];
        frameZeroValues(rows, values);
        writeValues(f, 0, values);
    });
    EXPECT_EQ(
        zeros, "0 " + [] {
            std::string s;
            for (int n = 0; n < 44; ++n)
                s += "0 ";
            return s;
        }() + "\n");

    rows[4 - 1].value = 14.9; // no 0.1 scale in frame 0
    rows[5 - 1].value = -2.5;
    // A tie here too: -245.5 lies between -245 and -246 and goes to the even one. In the same way
    // -2.5 above becomes -2.
    rows[52 - 1].value = -245.5;
    rows[18 - 1].value = 77; // not written
    std::vector<std::string> v = fields(written([&](TextOutput& f) {
        int values[kFapCount];
        frameZeroValues(rows, values);
        writeValues(f, 0, values);
    }));
    ASSERT_EQ(v.size(), 45u);
    EXPECT_EQ(v[0], "0");
    EXPECT_EQ(v[positionInLine(4)], "15");
    EXPECT_EQ(v[positionInLine(5)], "-2");
    EXPECT_EQ(v[positionInLine(52)], "-246");
    for (const std::string& s : v)
        EXPECT_NE(s, "77");
}

} // namespace
