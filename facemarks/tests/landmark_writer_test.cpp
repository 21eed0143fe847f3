// The landmark files written on the writer's thread: every file handed over,
// in order and whole; the first failure stops the writing and is reported,
// with the files before it written and none after it.
#include "landmark_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scratch_dir.h"

namespace {

LandmarkSet numbered(int n)
{
    LandmarkSet set;
    for (int j = 0; j < kLandmarkCount; ++j) {
        set.point[j].x = n + j / 100.0;
        set.point[j].y = -n - j / 1000.0;
    }
    return set;
}

std::string fileName(int n)
{
    return "lm/" + std::to_string(n) + ".asf";
}

// Whether file n holds what writeLandmarkFile writes for it.
bool holds(const ScratchDir& dir, int n)
{
    const std::string expected = dir.file("expected.asf");
    EXPECT_TRUE(writeLandmarkFile(expected, numbered(n)).ok());
    return std::filesystem::exists(dir.file(fileName(n))) &&
           readText(dir.file(fileName(n))) == readText(expected);
}

} // namespace

TEST(LandmarkWriter, WritesEveryFileInOrder)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("lm"));
    InputFiles inputs;
    LandmarkWriter writer(inputs);
    // More files than it holds ahead: the loop waits for room.
    const int files = 200;
    for (int n = 0; n < files; ++n)
        writer.write(dir.file(fileName(n)), numbered(n));
    std::string message;
    EXPECT_TRUE(writer.finish(message)) << message;
    EXPECT_FALSE(writer.failure(message));
    for (int n = 0; n < files; ++n)
        ASSERT_TRUE(holds(dir, n)) << "file " << n;
    // Finishing again, and writing after it, still works.
    writer.write(dir.file(fileName(files)), numbered(files));
    EXPECT_TRUE(writer.finish(message)) << message;
    EXPECT_TRUE(holds(dir, files));
}

TEST(LandmarkWriter, FirstFailureStopsTheWriting)
{
    struct Case {
        const char* what;
        std::string failing; // the file that cannot be written, made so by `make`
        void (*make)(const ScratchDir& dir, const std::string& path, InputFiles& inputs);
        std::string message;
    };
    const Case cases[] = {
        {"a directory in its place", fileName(5),
         [](const ScratchDir&, const std::string& path, InputFiles&) {
             std::filesystem::create_directories(path);
         },
         "it is a directory"},
        {"one of the run's inputs", fileName(5),
         [](const ScratchDir& dir, const std::string& path, InputFiles& inputs) {
             dir.write("lm/5.asf", "the video\n");
             inputs.add(path);
         },
         "it is the input"},
        {"no folder for it", "none/5.asf",
         [](const ScratchDir&, const std::string&, InputFiles&) {}, "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::filesystem::create_directories(dir.file("lm"));
        InputFiles inputs;
        c.make(dir, dir.file(c.failing), inputs);
        std::string message;
        {
            LandmarkWriter writer(inputs);
            for (int n = 0; n < 20; ++n)
                writer.write(dir.file(n == 5 ? c.failing : fileName(n)), numbered(n));
            EXPECT_FALSE(writer.finish(message));
            std::string seen;
            EXPECT_TRUE(writer.failure(seen));
            EXPECT_EQ(seen, message);
            // Handed over after the failure: not written either.
            writer.write(dir.file(fileName(30)), numbered(30));
        }
        EXPECT_NE(message.find(dir.file(c.failing)), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        for (int n = 0; n < 5; ++n)
            EXPECT_TRUE(holds(dir, n)) << "file " << n;
        for (int n = 6; n <= 30; ++n)
            EXPECT_FALSE(std::filesystem::exists(dir.file(fileName(n)))) << "file " << n;
    }
}

// Files handed over but never finished are written when the writer goes (a
// run that stops for another reason keeps the landmarks of its frames).
TEST(LandmarkWriter, WritesWhatIsLeftWhenItGoes)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("lm"));
    InputFiles inputs;
    {
        LandmarkWriter writer(inputs);
        for (int n = 0; n < 50; ++n)
            writer.write(dir.file(fileName(n)), numbered(n));
    }
    for (int n = 0; n < 50; ++n)
        EXPECT_TRUE(holds(dir, n)) << "file " << n;
}
