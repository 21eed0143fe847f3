#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "driver.h"

namespace {

TEST(Driver, SentenceNumberReadLikeAtoi)
{
    const struct {
        const char* arg;  // nullptr: no argument
        int expected;
    } cases[] = {
        {nullptr, 160}, {"5", 5},       {"0005", 5},   {"  \t42", 42}, {"42abc", 42},
        {"+9", 9},      {"-7", -7},     {"abc", 0},    {"", 0},        {"- 3", 0},
        {"3.9", 3},     {"99999999999", INT_MAX},     {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg ? c.arg : "(none)");
        char program[] = "facereel";
        std::string arg = c.arg ? c.arg : "";
        char* argv[] = {program, arg.data(), nullptr};
        EXPECT_EQ(parseSentenceNumber(c.arg ? 2 : 1, argv), c.expected);
    }
    char program[] = "facereel", first[] = "12", second[] = "99";
    char* argv[] = {program, first, second, nullptr};
    EXPECT_EQ(parseSentenceNumber(3, argv), 12);  // further arguments ignored
}

TEST(Driver, PathsFormattedWithFourDigits)
{
    FacereelState s;
    EXPECT_STREQ(formatPath(s, videoPathFormat, 160), "d:/tomel/final/videos/arctic_a0160.avi");
    EXPECT_STREQ(formatPath(s, landmarkPathFormat, 160, 0), "d:/tomel/final/asfs/arctic_a0160_0000.asf");
    EXPECT_STREQ(formatPath(s, landmarkPathFormat, 5, 12), "d:/tomel/final/asfs/arctic_a0005_0012.asf");
    EXPECT_STREQ(formatPath(s, landmarkPathFormat, 5, 12345), "d:/tomel/final/asfs/arctic_a0005_12345.asf");
    EXPECT_STREQ(formatPath(s, fapPathFormat, 0), "C:/Program Files/Zorvix/Faps/arctic_a0000.fap");
    EXPECT_STREQ(fapuPath, "D:/tomel/final/fapu-arctic_a0005_0050.asf");
    EXPECT_STREQ(gesturePath, "c:/head_gestures.dat");
    EXPECT_STREQ(cascadePath, "haarcascade_frontalface_alt.xml");
    EXPECT_EQ(formatPath(s, videoPathFormat, 7), s.buffer);  // one reused buffer
}

} // namespace
