// Many sentences in one facemarks call: each sentence's files equal those of
// a run of its own, a failed sentence in the middle lets the others complete.
#include <filesystem>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include "clip_checks.h"

namespace {

void expectSameTree(const std::string& expected, const std::string& actual, const char* what)
{
    const auto want = treeFiles(expected), got = treeFiles(actual);
    for (const auto& [path, bytes] : want) {
        const auto found = got.find(path);
        if (found == got.end())
            ADD_FAILURE() << what << ": " << path << " missing";
        else
            EXPECT_TRUE(found->second == bytes) << what << ": " << path << " differs";
    }
    for (const auto& entry : got)
        EXPECT_TRUE(want.count(entry.first)) << what << ": " << entry.first << " not written alone";
}

// Three frames of flat grey: a clip in which no face is ever found.
bool writeGreyClip(ScratchDir& dir, const char* name)
{
    cv::VideoWriter grey(dir.file(name), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                         cv::Size(320, 240));
    if (!grey.isOpened())
        return false;
    for (int k = 0; k < 3; ++k)
        grey.write(cv::Mat(240, 320, CV_8UC3, cv::Scalar(112, 116, 120)));
    return true;
}

// Four sentences, the middle two failing: a grey clip (no face in the
// calibration frame, found after the models are loaded and the tree locked)
// and a text file (refused before). Sentences 160 and 163 give the same tree
// as four separate runs, by the video arguments and by a list file.
TEST(Batch, EveryFileEqualsSeparateRunsAroundFailedSentences)
{
    ScratchDir dir;
    ASSERT_EQ(movePhoto(dir, "a.avi", "--frames 6"), 0);
    ASSERT_EQ(movePhoto(dir, "b c.avi", "--frames 8 --zoom 0.9"), 0);
    ASSERT_TRUE(writeGreyClip(dir, "grey.avi"));
    dir.write("notes.txt", std::string(40, '#') + "\nnotes, not a video\n");

    const char* singles[] = {"--sentence 160 a.avi", "--sentence 161 grey.avi",
                             "--sentence 162 notes.txt", "--sentence 163 'b c.avi'"};
    for (const char* args : singles) {
        const RunResult r = runFacemarks(dir, std::string("--root single ") + args);
        EXPECT_EQ(r.status, args == singles[0] || args == singles[3] ? 0 : 1)
            << args << ": " << r.err;
    }
    const SentenceLayout single {dir.file("single")};
    for (const std::string& written : {landmarkPath(single, 160, 5), landmarkPath(single, 163, 7),
                                       calibrationPath(single), videoPath(single, 163)})
        ASSERT_TRUE(std::filesystem::exists(written)) << written;

    dir.write("list.txt",
              "# sentence, video\n\n160\ta.avi\n161   grey.avi\n162 notes.txt\n163 b c.avi\n");
    const struct {
        const char* tree;
        std::string args;
    } batches[] = {
        {"videos", "--root videos a.avi grey.avi notes.txt 'b c.avi'"},
        {"listed", "--root listed --list list.txt"},
    };
    for (const auto& b : batches) {
        const RunResult r = runFacemarks(dir, b.args);
        EXPECT_EQ(r.status, 1) << b.tree << ": " << r.err;
        expectSameTree(dir.file("single"), dir.file(b.tree), b.tree);
        const std::vector<std::string> lines = splitLines(r.err);
        ASSERT_FALSE(lines.empty()) << b.tree;
        EXPECT_EQ(lines.back(), "facemarks: 2 of 4 sentences failed: 161 162") << b.tree;
        for (const char* expected :
             {"facemarks: sentence 2 of 4: arctic_a0161 from grey.avi\n"
              "facemarks: no face found in calibration frame 0 of grey.avi\n",
              "facemarks: sentence 3 of 4: arctic_a0162 from notes.txt\n"
              "facemarks: cannot read video notes.txt",
              "facemarks: arctic_a0163: 8 frames, 8 with a face"})
            EXPECT_NE(r.err.find(expected), std::string::npos) << b.tree << ": " << r.err;
    }

    // All good: status 0, a last line saying so.
    const RunResult r = runFacemarks(dir, "--root good --sentence 160 a.avi a.avi");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(splitLines(r.err).back(), "facemarks: all 2 sentences done");
}

// --sentence-trees: each sentence in a tree of its own, DIR/arctic_aNNNN. The
// middle sentences fail (no face; a tree another run holds, which fails that
// sentence only), and every other tree equals a separate run with --root
// DIR/arctic_aNNNN, by videos and by a list.
TEST(Batch, SentenceTreesEqualSeparateRunsAroundFailedSentences)
{
    ScratchDir dir;
    ASSERT_EQ(movePhoto(dir, "a.avi", "--frames 6"), 0);
    ASSERT_EQ(movePhoto(dir, "b c.avi", "--frames 8 --zoom 0.9"), 0);
    ASSERT_TRUE(writeGreyClip(dir, "grey.avi"));
    const char* singles[] = {"--root single/arctic_a0160 --sentence 160 a.avi",
                             "--root single/arctic_a0161 --sentence 161 grey.avi",
                             "--root single/arctic_a0163 --sentence 163 'b c.avi'"};
    for (const char* args : singles) {
        const RunResult r = runFacemarks(dir, args);
        EXPECT_EQ(r.status, args == singles[1] ? 1 : 0) << args << ": " << r.err;
    }
    ASSERT_TRUE(std::filesystem::exists(
        landmarkPath(SentenceLayout {dir.file("single/arctic_a0163")}, 163, 7)));

    dir.write("list.txt", "160 a.avi\n161 grey.avi\n162 a.avi\n163 b c.avi\n");
    for (const std::string trees : {"videos", "listed"}) {
        // Sentence 162's tree is held by this process, as by another run.
        const std::string lock = dir.file(trees + "/arctic_a0162/.facemarks.lock");
        std::filesystem::create_directories(dir.file(trees + "/arctic_a0162"));
        dir.write(trees + "/arctic_a0162/.facemarks.lock", std::to_string(::getpid()) + "\n");
        const int held = ::open(lock.c_str(), O_RDWR);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        const RunResult r = runFacemarks(
            dir, "--sentence-trees " + trees +
                     (trees == "videos" ? " a.avi grey.avi a.avi 'b c.avi'" : " --list list.txt"));
        ::close(held);
        EXPECT_EQ(r.status, 1) << trees << ": " << r.err;
        for (const char* name : {"arctic_a0160", "arctic_a0161", "arctic_a0163"})
            expectSameTree(dir.file(std::string("single/") + name), dir.file(trees + "/" + name),
                           (trees + " " + name).c_str());
        // Nothing but the other run's lock file in the held tree.
        EXPECT_EQ(treeFiles(dir.file(trees + "/arctic_a0162")).size(), 1u) << trees;
        const std::vector<std::string> lines = splitLines(r.err);
        ASSERT_FALSE(lines.empty()) << trees;
        EXPECT_EQ(lines.back(), "facemarks: 2 of 4 sentences failed: 161 162") << trees;
        for (const std::string& expected : std::vector<std::string> {
                 "facemarks: sentence 1 of 4: arctic_a0160: status 0\n",
                 "facemarks: no face found in calibration frame 0 of grey.avi\n"
                 "facemarks: sentence 2 of 4: arctic_a0161: status 1\n",
                 "facemarks: sentence 3 of 4: arctic_a0162 from a.avi\n"
                 "facemarks: another facemarks run (pid " +
                     std::to_string(::getpid()) + ") is writing this tree (lock file " + trees +
                     "/arctic_a0162/.facemarks.lock); run again when it has ended\n"
                     "facemarks: sentence 3 of 4: arctic_a0162: status 1\n",
                 "facemarks: sentence 4 of 4: arctic_a0163 from b c.avi\n",
                 "facemarks: sentence 4 of 4: arctic_a0163: status 0\n"})
            EXPECT_NE(r.err.find(expected), std::string::npos) << trees << ": " << r.err;
        // Every lock this run took is gone.
        EXPECT_FALSE(std::filesystem::exists(dir.file(trees + "/arctic_a0160/.facemarks.lock")));
    }

    // One sentence may name its report; its tree is still its own.
    const RunResult r = runFacemarks(dir, "--sentence-trees one --report r.tsv --sentence 7 a.avi");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reportRows(dir.file("r.tsv")).size(), 7u);
    EXPECT_TRUE(
        std::filesystem::exists(calibrationPath(SentenceLayout {dir.file("one/arctic_a0007")})));
}

// A tree another run holds stops the batch at once: one line for the lock,
// every sentence counted as failed, nothing written.
TEST(Batch, LockedTreeStopsTheBatch)
{
    ScratchDir dir;
    ASSERT_EQ(movePhoto(dir, "clip.avi", "--frames 2"), 0);
    std::filesystem::create_directories(dir.file("tree"));
    dir.write("tree/.facemarks.lock", std::to_string(::getpid()) + "\n");
    const int held = ::open(dir.file("tree/.facemarks.lock").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const RunResult r = runFacemarks(dir, "--root tree clip.avi clip.avi");
    ::close(held);
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> lines = splitLines(r.err);
    ASSERT_EQ(lines.size(), 4u) << r.err;
    EXPECT_NE(lines[1].find("another facemarks run"), std::string::npos) << r.err;
    EXPECT_EQ(lines[2], "facemarks: sentence 1 of 2: arctic_a0160: status 1");
    EXPECT_EQ(lines[3], "facemarks: 2 of 2 sentences failed: 160 161 (the batch stopped at the "
                        "error above)");
    EXPECT_FALSE(std::filesystem::exists(landmarkPath(SentenceLayout {dir.file("tree")}, 160, 0)));
}

} // namespace
