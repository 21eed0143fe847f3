/*
 * Checks the driver's helpers without running the program: reading the sentence number from the
 * command line, filling in the path formats, and turning an exception that ends the run into a
 * status and a line on stderr. The parser and the exception report are driven by case tables, with
 * a trace naming the case that failed. The paths are formatted through one FacereelState whose
 * buffer is reused, so a result has to be checked before the next call overwrites it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <stdexcept>
#include <string>

#include "driver.h"

namespace {

// Leading white space and one sign are accepted and reading stops at the first character that is
// no digit, so "42abc" gives 42 and "- 3" gives 0. Values beyond int saturate to INT_MAX or
// INT_MIN.
TEST(Driver, SentenceNumberReadLikeAtoi)
{
    const struct {
        const char* arg; // nullptr: no argument
        int expected;
    } cases[] = {
        {nullptr, 160},
        {"5", 5},
        {"0005", 5},
        {"  \t42", 42},
        {"42abc", 42},
        {"+9", 9},
        {"-7", -7},
        {"abc", 0},
        {"", 0},
        {"- 3", 0},
        {"3.9", 3},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg ? c.arg : "(none)");
        char program[] = "facereel";
        std::string arg = c.arg ? c.arg : "";
        // The elements of argv are writable char pointers, so the case text is copied into a
        // std::string that outlives the call. A null case passes argc 1 although argv still holds
        // a second string, so the default 160 has to come from the count.
        char* argv[] = {program, arg.data(), nullptr};
        EXPECT_EQ(parseSentenceNumber(c.arg ? 2 : 1, argv), c.expected);
    }
    char program[] = "facereel", first[] = "12", second[] = "99";
    char* argv[] = {program, first, second, nullptr};
    EXPECT_EQ(parseSentenceNumber(3, argv), 12); // further arguments ignored
}

TEST(Driver, PathsFormattedWithFourDigits)
{
    FacereelState s;
    EXPECT_STREQ(formatPath(s, videoPathFormat, 160), "d:/tomel/final/videos/arctic_a0160.avi");
    EXPECT_STREQ(formatPath(s, landmarkPathFormat, 160, 0),
                 "d:/tomel/final/asfs/arctic_a0160_0000.asf");
    EXPECT_STREQ(formatPath(s, landmarkPathFormat, 5, 12),
                 "d:/tomel/final/asfs/arctic_a0005_0012.asf");
    // Four digits is a minimum width: 12 is padded to 0012, while 12345 keeps its five digits
    // instead of being cut.
    EXPECT_STREQ(formatPath(s, landmarkPathFormat, 5, 12345),
                 "d:/tomel/final/asfs/arctic_a0005_12345.asf");
    EXPECT_STREQ(formatPath(s, fapPathFormat, 0), "C:/Program Files/Zorvix/Faps/arctic_a0000.fap");
    EXPECT_STREQ(fapuPath, "D:/tomel/final/fapu-arctic_a0005_0050.asf");
    EXPECT_STREQ(gesturePath, "c:/head_gestures.dat");
    EXPECT_STREQ(cascadePath, "haarcascade_frontalface_alt.xml");
    // EXPECT_EQ on two char pointers compares addresses, unlike EXPECT_STREQ above, so this holds
    // only if the returned pointer is the state's own buffer.
    EXPECT_EQ(formatPath(s, videoPathFormat, 7), s.buffer); // one reused buffer
}

} // namespace

TEST(Driver, ExceptionsThatEndTheRunGiveOneLineAndAStatus)
{
    const std::string oom = "Error: Couldn't allocate image. Out of memory?\n";
    const struct {
        const char* what;
        std::exception_ptr error;
        int status;
        // An empty message selects the looser check below, which tests the prefix and the line
        // count instead of the whole text.
        std::string message;
    } cases[] = {
        {"allocation in OpenCV",
         std::make_exception_ptr(
             cv::Exception(cv::Error::StsNoMem, "Failed to allocate", "f", "x.cpp", 1)),
         -1, oom},
        {"allocation in the standard library", std::make_exception_ptr(std::bad_alloc()), -1, oom},
        {"other OpenCV error",
         std::make_exception_ptr(
             cv::Exception(cv::Error::StsBadArg, "bad\nargument", "f", "x.cpp", 7)),
         1, ""},
        {"other exception", std::make_exception_ptr(std::runtime_error("broken")), 1,
         "facereel: error: broken\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        const int status = reportException(c.error);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        if (c.message.empty()) {
            // OpenCV's text spans lines: reported on one line after the prefix.
            EXPECT_EQ(printed.rfind("facereel: OpenCV error: ", 0), 0u) << printed;
            // The first newline must also be the last character, so "bad\nargument" may not break
            // the line. For empty output both sides would be npos, which is why the prefix check
            // before it is needed too.
            EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
        } else {
            EXPECT_EQ(printed, c.message);
        }
    }
}
