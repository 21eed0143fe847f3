// The four readers on well-formed files and on every kind of malformed one:
// each failure has its status and one message naming the file, the line and
// the problem, and leaves no half-read data behind.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_fixtures.h"
#include "formats/calibration_file.h"
#include "formats/fap_stream.h"
#include "formats/gesture_file.h"
#include "formats/landmark_file.h"
#include "scratch_dir.h"

namespace {

enum class Format { Landmark, Calibration, Fap, Gesture };

const char* kindName(Format format)
{
    switch (format) {
    case Format::Landmark:
        return "landmark file";
    case Format::Calibration:
        return "calibration file";
    case Format::Fap:
        return "FAP file";
    case Format::Gesture:
        return "gesture file";
    }
    return "";
}

// Reads `path` in `format` into data that is not zero beforehand; `emptied`
// says whether the reader left nothing of it (zeros or no records).
FileResult readAs(Format format, const std::string& path, bool& emptied)
{
    FileResult result;
    emptied = true;
    switch (format) {
    case Format::Landmark: {
        LandmarkSet set;
        for (LandmarkPoint& p : set.point)
            p = {7, 7};
        result = readLandmarkFile(path, set);
        for (const LandmarkPoint& p : set.point)
            emptied = emptied && p.x == 0 && p.y == 0;
        break;
    }
    case Format::Calibration: {
        CalibrationPoints calibration;
        for (auto& p : calibration.point)
            p[0] = p[1] = 7;
        result = readCalibrationFile(path, calibration);
        for (const auto& p : calibration.point)
            emptied = emptied && p[0] == 0 && p[1] == 0;
        break;
    }
    case Format::Fap: {
        FapStream stream;
        stream.frames.resize(2);
        result = readFapFile(path, stream);
        emptied = stream.frames.empty();
        break;
    }
    case Format::Gesture: {
        std::vector<GestureRecord> records(2);
        result = readGestureFile(path, records);
        emptied = records.empty();
        break;
    }
    }
    return result;
}

// What stands at the path: a file with `text`, a directory, or nothing.
enum class Input { Text, Directory, Missing };

struct MalformedCase {
    const char* name;
    Format format;
    std::string text;
    int line; // 0: the message names no line
    std::string problem;
    FileStatus status = FileStatus::Malformed;
    Input input = Input::Text;
};

const std::string kOutside = " lies outside -10 to 10 (coordinates are fractions of the picture "
                             "size)";
const std::string kValueCount = " needed (the frame number and one per FAP of the mask)";

std::vector<MalformedCase> malformedCases()
{
    const Format L = Format::Landmark, C = Format::Calibration, F = Format::Fap,
                 G = Format::Gesture;
    const std::string fapHeader = "2.1 velka 25.000000 2\n";
    const std::string fapMask = fapMaskLine({3, 4, 48});
    const std::string gestureLine = gestureFileText(1);
    return {
        // Landmark and calibration files share the point reader.
        {"too few pairs", L, pointLines(71), 0, "ends after 71 of 72 number pairs"},
        {"odd count of numbers", L, pointLines(71) + "0.5\n", 0,
         "ends after 71 of 72 number pairs"},
        {"empty", L, "", 0, "ends after 0 of 72 number pairs"},
        {"text", L, pointLines(2) + "0.5 chin\n" + pointLines(69), 3, "\"chin\" is not a number"},
        {"inf", L, pointLines(4) + "inf 0.5\n" + pointLines(67), 5,
         "\"inf\" is not a finite number"},
        {"minus inf", L, "-inf 0.5\n" + pointLines(71), 1, "\"-inf\" is not a finite number"},
        {"nan", L, "0.5 nan\n" + pointLines(71), 1, "\"nan\" is not a finite number"},
        {"1e309 overflows", L, pointLines(9) + "0.5 1e309\n" + pointLines(62), 10,
         "\"1e309\" is not a finite number"},
        {"1e36", L, pointLines(3) + "1e36 0.5\n" + pointLines(68), 4, "value 1e+36" + kOutside},
        {"-1e308", L, pointLines(71) + "0.5 -1e308\n", 72, "value -1e+308" + kOutside},
        {"just beyond the limit", L, "10.5 0\n" + pointLines(71), 1, "value 10.5" + kOutside},
        {"landmark directory", L, "", 0, "is a directory, not a file", FileStatus::Malformed,
         Input::Directory},
        {"landmark missing", L, "", 0, "No such file or directory", FileStatus::CannotOpen,
         Input::Missing},
        {"too few calibration pairs", C, pointLines(9), 0, "ends after 9 of 10 number pairs"},
        {"calibration 1e308", C, "1e308 0.6\n" + pointLines(9), 1, "value 1e+308" + kOutside},
        {"calibration text", C, "0.3 0.4 mouth 0.5\n" + pointLines(9), 1,
         "\"mouth\" is not a number"},
        {"calibration nan", C, pointLines(5) + "nan nan\n" + pointLines(4), 6,
         "\"nan\" is not a finite number"},
        {"calibration directory", C, "", 0, "is a directory, not a file", FileStatus::Malformed,
         Input::Directory},
        {"calibration missing", C, "", 0, "No such file or directory", FileStatus::CannotOpen,
         Input::Missing},

        // FAP files.
        {"no header", F, "", 0, "the file is empty (a header line is needed)"},
        {"header of three words", F, "2.1 velka 25\n", 1,
         "header is not \"<version> <name> <frame rate> <frame count>\""},
        {"header rate not a number", F, "2.1 velka fast 2\n", 1,
         "header is not \"<version> <name> <frame rate> <frame count>\""},
        {"header count not an integer", F, "\n2.1 velka 25 2.5\n", 2,
         "header is not \"<version> <name> <frame rate> <frame count>\""},
        {"mask line short", F, fapHeader + fapMask.substr(2) + "0 3 -1 7\n", 2,
         "mask line holds 67 values, 68 needed"},
        {"mask line long", F, fapHeader + "0 " + fapMask + "0 3 -1 7\n", 2,
         "mask line holds 69 values, 68 needed"},
        {"mask value 2", F, fapHeader + "0 0 0 0 2 " + fapMask.substr(10) + "0 3 -1 7\n", 2,
         "mask value 5 is \"2\", not 0 or 1"},
        {"value line short", F, fapHeader + fapMask + "0 3 -1\n", 3,
         "value line holds 3 numbers, 4" + kValueCount},
        {"value line long", F, fapFileText(1) + fapMask + "1 3 -1 7 8\n", 5,
         "value line holds 5 numbers, 4" + kValueCount},
        {"frame number not an integer", F, fapHeader + fapMask + "1.5 3 -1 7\n", 3,
         "frame number \"1.5\" is not an integer"},
        {"value not a number", F, fapHeader + fapMask + "0 abc -1 7\n", 3,
         "value of FAP 3 \"abc\" is not an integer"},
        {"value beyond int", F, fapHeader + fapMask + "0 3 -1 99999999999\n", 3,
         "value of FAP 48 \"99999999999\" is not an integer"},
        {"ends after a mask line", F, fapFileText(2) + fapMask, 6,
         "the file ends after a mask line"},
        {"blank lines keep the numbering", F, fapHeader + "\n" + fapMask + "\n\n0 3 x 7\n", 6,
         "value of FAP 4 \"x\" is not an integer"},
        {"FAP directory", F, "", 0, "is a directory, not a file", FileStatus::Malformed,
         Input::Directory},
        {"FAP missing", F, "", 0, "No such file or directory", FileStatus::CannotOpen,
         Input::Missing},

        // Gesture files.
        {"short line", G, gestureLine + "1 2 3 4 5\n" + gestureLine, 2,
         "the line ends after 5 of 9 numbers"},
        {"eight numbers", G, gestureLine + gestureLine + "1 0 0 0 1 0 0 0\n", 3,
         "the line ends after 8 of 9 numbers"},
        {"long line", G, "1 0 0 0 1 0 0 0 4 5\n", 1, "more than 9 numbers on the line"},
        {"not a number", G, gestureLine + "1 0 0 x 1 0 0 0 4\n", 2, "\"x\" is not a number"},
        {"nan parameter", G, "nan 0 0 0 1 0 0 0 4\n", 1, "\"nan\" is not a finite number"},
        {"position not an integer", G, gestureLine + "1 0 0 0 1 0 0 0 3.5\n", 2,
         "frame position \"3.5\" is not an integer"},
        {"position text", G, "1 0 0 0 1 0 0 0 end\n", 1,
         "frame position \"end\" is not an integer"},
        {"last line cut off", G, gestureLine + gestureLine + "1 0 0", 3, "the file ends here"},
        {"gesture directory", G, "", 0, "is a directory, not a file", FileStatus::Malformed,
         Input::Directory},
        {"gesture missing", G, "", 0, "No such file or directory", FileStatus::CannotOpen,
         Input::Missing},
    };
}

TEST(Readers, MalformedFilesNameTheFileTheLineAndTheProblem)
{
    ScratchDir dir;
    for (const MalformedCase& c : malformedCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (c.input == Input::Text)
            dir.write(c.name, c.text);
        else if (c.input == Input::Directory)
            std::filesystem::create_directory(path);
        bool emptied = false;
        const FileResult result = readAs(c.format, path, emptied);
        EXPECT_EQ(result.status, c.status);
        const std::string where = c.line > 0 ? ", line " + std::to_string(c.line) : "";
        EXPECT_EQ(result.message,
                  std::string(kindName(c.format)) + " " + path + where + ": " + c.problem);
        EXPECT_TRUE(emptied);
    }
}

TEST(Readers, PointFilesAcceptAnyWhiteSpaceAndTheLimitItself)
{
    ScratchDir dir;
    // Pairs split over lines, tabs, CR LF line ends, several pairs a line,
    // the limit itself, and text after the last pair.
    std::string text = "10\n-10\r\n0.25\t0.75 -0.5e-1 1e1 ";
    for (int i = 3; i < kLandmarkCount; ++i)
        text += std::to_string(i) + "e-3 0.5\n";
    text += "end of the points: anything here is ignored\n";
    LandmarkSet set;
    const FileResult result = readLandmarkFile(dir.write("lm.asf", text), set);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(set.point[0].x, 10.0);
    EXPECT_EQ(set.point[0].y, -10.0);
    EXPECT_EQ(set.point[1].x, 0.25);
    EXPECT_EQ(set.point[1].y, 0.75);
    EXPECT_EQ(set.point[2].x, -0.05);
    EXPECT_EQ(set.point[2].y, 10.0);
    EXPECT_EQ(set.point[71].x, 0.071);
    EXPECT_EQ(set.point[71].y, 0.5);

    CalibrationPoints calibration;
    ASSERT_TRUE(readCalibrationFile(dir.write("calib", pointLines(12)), calibration).ok());
    for (int i = 0; i < kCalibrationPoints; ++i) {
        EXPECT_EQ(calibration.point[i][0], std::stod(std::to_string(0.01 * i)));
        EXPECT_EQ(calibration.point[i][1], std::stod(std::to_string(1.0 - 0.01 * i)));
    }
}

TEST(Readers, FapFileFramesInFileOrder)
{
    ScratchDir dir;
    FapStream stream;
    std::string text = fapFileText(3);
    text.insert(text.find('\n') + 1, "\n\n"); // blank lines are no frames
    const FileResult result = readFapFile(dir.write("a.fap", text), stream);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(stream.version, "2.1 velka");
    EXPECT_EQ(stream.frameRate, 25.0);
    EXPECT_EQ(stream.frameCount, 3);
    ASSERT_EQ(stream.frames.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const FapFrame& frame = stream.frames[k];
        EXPECT_EQ(frame.number, k);
        for (int n = 0; n < kFapCount; ++n) {
            const int fap = n + 1;
            const bool active = fap == 3 || fap == 4 || fap == 48;
            EXPECT_EQ(frame.mask[n], active ? 1 : 0) << fap;
            const int expected = fap == 3 ? 10 * k : fap == 4 ? -k : fap == 48 ? 7 : 0;
            EXPECT_EQ(frame.value[n], expected) << fap;
        }
    }

    // A header alone is a file of no frames; the count is what it says.
    ASSERT_TRUE(readFapFile(dir.write("b.fap", "2.1 velka 29.97 60\n"), stream).ok());
    EXPECT_EQ(stream.frameRate, 29.97);
    EXPECT_EQ(stream.frameCount, 60);
    EXPECT_TRUE(stream.frames.empty());
}

TEST(Readers, GestureFileOneRecordALine)
{
    ScratchDir dir;
    std::vector<GestureRecord> records;
    const FileResult result = readGestureFile(dir.write("g.dat", gestureFileText(4)), records);
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_EQ(records.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(records[k].a[0], 1.0);
        EXPECT_EQ(records[k].a[4], 1.0);
        EXPECT_EQ(records[k].a[7], 0.5 * k);
        EXPECT_EQ(records[k].framePosition, k + 1);
    }
    // An empty file is a run that wrote no frame.
    ASSERT_TRUE(readGestureFile(dir.write("empty.dat", ""), records).ok());
    EXPECT_TRUE(records.empty());
}

} // namespace
