#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recording_names.h"

namespace {

RecordingName number(double v)
{
    return RecordingName {false, v, ""};
}
RecordingName text(const char* t)
{
    return RecordingName {true, 0.0, t};
}

TEST(RecordingNames, NumbersStayWhenNoNameIsText)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    auto v = recordingNameValues({number(97), number(-0.0), number(2.5)});
    EXPECT_EQ(v, (std::vector<double> {97, -0.0, 2.5}));
    auto n = recordingNameValues({number(NaN)});
    EXPECT_TRUE(std::isnan(n[0]));
}

// Names come in runs (the frames of one recording): each run, a return to an
// earlier name after others, and numbers in between keep their ids.
TEST(RecordingNames, RunsAndReturnsKeepTheirIds)
{
    auto v = recordingNameValues({text("a.wav"), text("a.wav"), text("b.wav"), text("b.wav"),
                                  text("a.wav"), number(5), text("a.wav"), text("c.wav"),
                                  number(5), text("c.wav"), text("b.wav")});
    EXPECT_EQ(v, (std::vector<double> {1, 1, 2, 2, 1, 3, 1, 4, 3, 4, 2}));
}

TEST(RecordingNames, TextsCompareWhole)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    // Same first character, different files; a number equal to that
    // character's code; a repeated file; -0 and 0; NaN twice.
    auto v =
        recordingNameValues({text("a0082.wav"), text("a0083.wav"), number(97), text("a0082.wav"),
                             number(0.0), number(-0.0), number(NaN), number(NaN), text("")});
    ASSERT_EQ(v.size(), 9u);
    EXPECT_NE(v[0], v[1]);
    EXPECT_NE(v[0], v[2]);
    EXPECT_NE(v[1], v[2]);
    EXPECT_EQ(v[0], v[3]);
    EXPECT_EQ(v[4], v[5]);
    EXPECT_NE(v[6], v[7]);
    for (int i : {0, 1, 2, 4, 6, 7})
        for (int j : {0, 1, 2, 4, 6, 7, 8})
            if (i != j) {
                EXPECT_NE(v[size_t(i)], v[size_t(j)]) << i << " " << j;
            }
}

} // namespace
