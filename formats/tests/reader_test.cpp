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

// Picks both the reader to call and the words its messages must begin with.
enum class Format { Landmark, Calibration, Fap, Gesture };

// The words expected at the front of a reader's message. Messages are compared whole, so these
// must match the readers' own wording to the letter.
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
    // The switch returns for every named format; this line only gives the function a result on the
    // remaining path.
    return "";
}

// Reads `path` in `format` into data that is not zero beforehand; `emptied`
// says whether the reader left nothing of it (zeros or no records).
FileResult readAs(Format format, const std::string& path, bool& emptied)
{
    FileResult result;
    // Starts true and is combined with "and" over the points below, so a single coordinate left
    // over turns it false.
    emptied = true;
    switch (format) {
    case Format::Landmark: {
        LandmarkSet set;
        // Sevens stand in for old data: if the reader returned early without clearing the set,
        // they would still be there and show up in `emptied`.
        for (LandmarkPoint& p : set.point)
            p = {7, 7};
        result = readLandmarkFile(path, set);
        for (const LandmarkPoint& p : set.point)
            emptied = emptied && p.x == 0 && p.y == 0;
        break;
    }
    case Format::Calibration: {
        CalibrationPoints calibration;
        // The same trick as for the landmarks; here a point is an array of two numbers instead of
        // a struct with x and y.
        for (auto& p : calibration.point)
            p[0] = p[1] = 7;
        result = readCalibrationFile(path, calibration);
        for (const auto& p : calibration.point)
            emptied = emptied && p[0] == 0 && p[1] == 0;
        break;
    }
    case Format::Fap: {
        FapStream stream;
        // Two frames exist before the call, so an empty list afterwards proves that the reader
        // removed them. The version, rate and count are not looked at here.
        stream.frames.resize(2);
        result = readFapFile(path, stream);
        emptied = stream.frames.empty();
        break;
    }
    case Format::Gesture: {
        // Two default records take the part of old data, as the frames do for a FAP file.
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

// One faulty input and the exact outcome expected of it. The last two members have defaults, so a
// row that is plain malformed text leaves them out. `name` is also the file name in a directory
// shared by the rows, so it must hold no slash, and a row for a directory or a missing file needs
// a name that no other row uses.
struct MalformedCase {
    const char* name;
    Format format;
    std::string text;
    int line; // 0: the message names no line
    std::string problem;
    FileStatus status = FileStatus::Malformed;
    Input input = Input::Text;
};

// Ends of messages that several rows share; a row puts its own value or count in front. The 10 is
// kCoordinateLimit as printed, so a changed limit needs a change here too.
const std::string kOutside = " lies outside -10 to 10 (coordinates are fractions of the picture "
                             "size)";
const std::string kOnePair = ", a point is one pair \"x y\" a line";
const std::string kCutOff = "the last line has no line end: the file is cut off";
// Follows the number of values needed: the fixture's mask sets three FAPs, so the rows write 4,
// one more for the frame number.
const std::string kValueCount = " needed (the frame number and one per FAP of the mask)";

// A two-frame FAP file under another header line.
std::string withHeader(const std::string& header)
{
    // The fixture's own line end is kept, so `header` must come without one. Both frames stay
    // intact, which lets the header disagree with a body that is otherwise well formed.
    const std::string text = fapFileText(2);
    return header + text.substr(text.find('\n'));
}

// `text` (from fapFileText) with frame k's value line numbered `number`.
std::string renumberFrame(std::string text, int k, int number)
{
    // The second column, 10k, is part of the search text because it still tells the frames apart
    // once their numbers are swapped. After frame 1 is renumbered to 2 its line starts "2 10 ",
    // and the search for frame 2 looks for "2 20 ". `k` must be at least 1: for frame 0 the search
    // text "0 0 " also matches the start of the first mask line.
    const std::string tail = " " + std::to_string(10 * k) + " ";
    const std::string from = "\n" + std::to_string(k) + tail;
    return text.replace(text.find(from), from.size(), "\n" + std::to_string(number) + tail);
}

std::vector<MalformedCase> malformedCases()
{
    // One-letter names keep a row short enough to read.
    const Format L = Format::Landmark, C = Format::Calibration, F = Format::Fap,
                 G = Format::Gesture;
    // Unlike the argument of withHeader, this header brings its own line end. It announces two
    // frames, but the rows that use it fail on an earlier line, before the count could matter.
    const std::string fapHeader = "2.1 velka 25.000000 2\n";
    // Each mask value takes two characters, a digit and a blank. So substr(2) drops one value and
    // leaves 67, and substr(10) drops five, which "0 0 0 0 2 " replaces to keep the total at 68
    // with a wrong fifth value.
    const std::string fapMask = fapMaskLine({3, 4, 48});
    const std::string gestureLine = gestureFileText(1);
    return {
        // Landmark and calibration files share the point reader.
        {"too few pairs", L, pointLines(71), 0, "ends after 71 of 72 number pairs"},
        {"one number on the last line", L, pointLines(71) + "0.5\n", 72,
         "the line holds 1 number" + kOnePair},
        {"a third column", L, pointLines(5) + "0.1 0.2 0.3\n" + pointLines(67), 6,
         "the line holds 3 numbers" + kOnePair},
        {"a third column on the last pair's line", L, pointLines(71) + "0.1 0.2 0.3\n", 72,
         "the line holds 3 numbers" + kOnePair},
        {"pairs run over lines", L, "0.1\n0.2 0.3\n0.4\n" + pointLines(70), 1,
         "the line holds 1 number" + kOnePair},
        {"two pairs on a line", L, "0.1 0.2 0.3 0.4\n" + pointLines(70), 1,
         "the line holds 4 numbers" + kOnePair},
        {"number glued to text", L, pointLines(3) + "0.5x 0.5\n" + pointLines(68), 4,
         "\"0.5x\" is not a number"},
        {"byte that is not text", L, pointLines(2) + "\xff" "0.5 0.5\n" + pointLines(69), 3,
         "byte 0xFF is not part of a number (in \"\\xFF0.5\")"},
        {"byte-order mark past the start", L, pointLines(1) + "\xEF\xBB\xBF" "0.5 0.5\n" +
         pointLines(70), 2, "byte 0xEF is not part of a number (in \"\\xEF\\xBB\\xBF0.5\")"},
        {"NUL byte", L, pointLines(3) + std::string("0.5 0.5\0\n", 9) + pointLines(68), 4,
         "byte 0x00 is not part of a number (a binary file?)"},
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
        {"calibration in three columns", C, "0.1 0.2 0.3\n0.4 0.5 0.6\n", 1,
         "the line holds 3 numbers" + kOnePair},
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
        {"rate below 1", F, withHeader("2.1 velka 0.5 2"), 1,
         "frame rate \"0.5\" is below 1 frame per second"},
        {"rate 0", F, withHeader("2.1 velka 0 2"), 1, "frame rate \"0\" is below 1 frame per second"},
        {"negative rate", F, withHeader("2.1 velka -25 2"), 1,
         "frame rate \"-25\" is below 1 frame per second"},
        {"rate inf", F, withHeader("2.1 velka inf 2"), 1, "frame rate \"inf\" is not a finite number"},
        {"rate nan", F, withHeader("2.1 velka nan 2"), 1, "frame rate \"nan\" is not a finite number"},
        {"rate beyond double", F, withHeader("2.1 velka 1e999 2"), 1,
         "frame rate \"1e999\" is not a finite number"},
        {"negative count", F, "2.1 velka 25 -1\n", 1, "frame count \"-1\" is negative"},
        {"header announces more frames", F, withHeader("2.1 velka 25 80"), 1,
         "the header announces 80 frames but the file holds 2 (a copy cut short, or a facereel "
         "run that stopped early)"},
        {"header announces a million frames", F, withHeader("2.1 velka 25 1000000"), 1,
         "the header announces 1000000 frames but the file holds 2 (a copy cut short, or a "
         "facereel run that stopped early)"},
        {"header announces fewer frames", F, withHeader("2.1 velka 25 1"), 1,
         "the header announces 1 frames but the file holds 2"},
        {"header alone announcing frames", F, "2.1 velka 29.97 60\n", 1,
         "the header announces 60 frames but the file holds 0 (a copy cut short, or a facereel "
         "run that stopped early)"},
        {"frames out of order", F, renumberFrame(renumberFrame(fapFileText(3), 1, 2), 2, 1), 5,
         "frame number 2 where 1 belongs (frames run 0, 1, 2, ... in order)"},
        {"first frame not 0", F, fapHeader + fapMask + "1 3 -1 7\n", 3,
         "frame number 1 where 0 belongs (frames run 0, 1, 2, ... in order)"},
        {"a frame repeated", F, renumberFrame(fapFileText(3), 2, 1), 7,
         "frame number 1 where 2 belongs (frames run 0, 1, 2, ... in order)"},
        {"last value cut off", F, fapFileText(2).substr(0, fapFileText(2).size() - 3), 5,
         "the last line has no line end: the file is cut off"},
        {"last mask line cut off", F, fapFileText(2) + "0 0 1", 6,
         "the last line has no line end: the file is cut off"},
        {"value byte not text", F, fapHeader + fapMask + "0 3 \xe9 7\n", 3,
         "value of FAP 4 \"\\xE9\" is not an integer"},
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
        {"last line cut off", G, gestureLine + gestureLine + "1 0 0", 3, kCutOff},
        {"last number cut off", G, gestureLine + "1 0 0 0 1 0 0 0 5", 2, kCutOff},
        {"NUL byte", G, gestureLine + std::string("1 0 0 0 1 0 0 0 5\0\n", 20), 2,
         "byte 0x00 is not part of a number (a binary file?)"},
        {"byte in a parameter", G, "1 0 0 0 1 0 \x80 0 5\n", 1,
         "byte 0x80 is not part of a number (in \"\\x80\")"},
        {"gesture directory", G, "", 0, "is a directory, not a file", FileStatus::Malformed,
         Input::Directory},
        {"gesture missing", G, "", 0, "No such file or directory", FileStatus::CannotOpen,
         Input::Missing},
    };
}

// Runs each row through its reader and compares status, whole message and leftover data. The
// checks are EXPECT, so one failing row does not hide the rows after it, and the trace names the
// row at fault.
TEST(Readers, MalformedFilesNameTheFileTheLineAndTheProblem)
{
    ScratchDir dir;
    for (const MalformedCase& c : malformedCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        // A Missing row matches neither branch, so nothing is created at its path.
        if (c.input == Input::Text)
            dir.write(c.name, c.text);
        else if (c.input == Input::Directory)
            std::filesystem::create_directory(path);
        // Set to the failing value first; readAs gives the real answer.
        bool emptied = false;
        const FileResult result = readAs(c.format, path, emptied);
        EXPECT_EQ(result.status, c.status);
        // Faults of the whole file, such as a missing file or too few pairs, name no line, and the
        // message goes straight from the path to the colon.
        const std::string where = c.line > 0 ? ", line " + std::to_string(c.line) : "";
        EXPECT_EQ(result.message,
                  std::string(kindName(c.format)) + " " + path + where + ": " + c.problem);
        // Holds for unreadable paths as well as for bad text: old data must be gone after either.
        EXPECT_TRUE(emptied);
    }
}

// Two passes over nearly the same text: first with the file ending right after the last number,
// then with a line end and a closing remark. Both must read as 72 points.
TEST(Readers, PointFilesAcceptAnyWhiteSpaceAndTheLimitItself)
{
    ScratchDir dir;
    // A byte-order mark, tabs, CR LF line ends, blank lines, the limit itself,
    // no line end after the last pair, and text after the last pair's line.
    std::string text = "\xEF\xBB\xBF" "10 -10\r\n\n  \t\n0.25\t0.75\n -0.5e-1 1e1 \n";
    // The text above holds points 0 to 2, so the loop goes on at 3. Point 71 is written "71e-3
    // 0.5", which also exercises exponents on integers.
    for (int i = 3; i < kLandmarkCount; ++i)
        text += std::to_string(i) + "e-3 0.5\n";
    LandmarkSet set;
    // Dropping the last character removes the final line end. A point file may end like that,
    // while the table above expects FAP and gesture files to be refused as cut off.
    FileResult result = readLandmarkFile(dir.write("lm.asf", text.substr(0, text.size() - 1)), set);
    ASSERT_TRUE(result.ok()) << result.message;
    // Enough to show that the last pair was read although no line end follows it.
    EXPECT_EQ(set.point[71].y, 0.5);
    // Words here would be an error on a line that is read, so success shows that the scan stops
    // after the last pair's line.
    text += "end of the points: anything here is ignored, 1 2 3\n";
    result = readLandmarkFile(dir.write("lm.asf", text), set);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(set.point[0].x, 10.0);
    EXPECT_EQ(set.point[0].y, -10.0);
    EXPECT_EQ(set.point[1].x, 0.25);
    EXPECT_EQ(set.point[1].y, 0.75);
    // Exact comparison works because "-0.5e-1" and the literal -0.05 name the same decimal value
    // and so give the same double.
    EXPECT_EQ(set.point[2].x, -0.05);
    EXPECT_EQ(set.point[2].y, 10.0);
    EXPECT_EQ(set.point[71].x, 0.071);
    EXPECT_EQ(set.point[71].y, 0.5);

    CalibrationPoints calibration;
    // Twelve lines for ten points: the two extra pairs must be ignored.
    ASSERT_TRUE(readCalibrationFile(dir.write("calib", pointLines(12)), calibration).ok());
    for (int i = 0; i < kCalibrationPoints; ++i) {
        // The expected value takes the same way through six decimals as the file's text. Comparing
        // with 0.01 * i directly could differ in the last bit.
        EXPECT_EQ(calibration.point[i][0], std::stod(std::to_string(0.01 * i)));
        EXPECT_EQ(calibration.point[i][1], std::stod(std::to_string(1.0 - 0.01 * i)));
    }
}

// The fixture gives each frame other values, 10k and -k, so mixed-up frames or columns would show.
TEST(Readers, FapFileFramesInFileOrder)
{
    ScratchDir dir;
    FapStream stream;
    std::string text = "\xEF\xBB\xBF" + fapFileText(3); // a byte-order mark is skipped
    text.insert(text.find('\n') + 1, "\n\n");         // blank lines are no frames
    const FileResult result = readFapFile(dir.write("a.fap", text), stream);
    ASSERT_TRUE(result.ok()) << result.message;
    // The version and the name, the first two words of the header, are kept together in one
    // string.
    EXPECT_EQ(stream.version, "2.1 velka");
    EXPECT_EQ(stream.frameRate, 25.0);
    EXPECT_EQ(stream.frameCount, 3);
    // ASSERT, because the loop below indexes three frames and must not run on a shorter list.
    ASSERT_EQ(stream.frames.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const FapFrame& frame = stream.frames[k];
        EXPECT_EQ(frame.number, k);
        for (int n = 0; n < kFapCount; ++n) {
            const int fap = n + 1;
            // The same three FAPs that the fixture's mask sets, in 1-based numbers; index n
            // belongs to FAP n + 1.
            const bool active = fap == 3 || fap == 4 || fap == 48;
            EXPECT_EQ(frame.mask[n], active ? 1 : 0) << fap;
            // The value line lists only the FAPs of the mask, in increasing order, so frame 2
            // reads "2 20 -2 7" and gives FAP 3 the value 20, FAP 4 -2 and FAP 48 7. FAPs outside
            // the mask must read as 0.
            const int expected = fap == 3 ? 10 * k : fap == 4 ? -k : fap == 48 ? 7 : 0;
            EXPECT_EQ(frame.value[n], expected) << fap;
        }
    }

    // A header alone announcing no frame is a file of no frames; the lowest
    // usable rate is 1 frame per second.
    ASSERT_TRUE(readFapFile(dir.write("b.fap", "2.1 velka 1 0\n"), stream).ok());
    EXPECT_EQ(stream.frameRate, 1.0);
    EXPECT_EQ(stream.frameCount, 0);
    // The stream still held three frames from the first file, so a successful read must replace
    // old frames and not add to them.
    EXPECT_TRUE(stream.frames.empty());
}

// Checks one record a line, in file order, behind a byte-order mark.
TEST(Readers, GestureFileOneRecordALine)
{
    ScratchDir dir;
    std::vector<GestureRecord> records;
    const FileResult result =
        readGestureFile(dir.write("g.dat", "\xEF\xBB\xBF" + gestureFileText(4)), records);
    ASSERT_TRUE(result.ok()) << result.message;
    // Stops the test before the loop could index records that are not there.
    ASSERT_EQ(records.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(records[k].a[0], 1.0);
        EXPECT_EQ(records[k].a[4], 1.0);
        // Halves such as 0.5 and 1.5 are exact both in six decimals and in binary, so plain
        // equality is enough here.
        EXPECT_EQ(records[k].a[7], 0.5 * k);
        // Positions in the fixture start at 1, one ahead of the record's index.
        EXPECT_EQ(records[k].framePosition, k + 1);
    }
    // An empty file is a run that wrote no frame.
    ASSERT_TRUE(readGestureFile(dir.write("empty.dat", ""), records).ok());
    // The four records of the first file must be gone, although an empty file counts as success.
    EXPECT_TRUE(records.empty());
}

} // namespace
