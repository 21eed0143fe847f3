// scripts/run-corpus: many sentences side by side, a broken one among them,
// reruns, and outputs equal to single runs.
#include <gtest/gtest.h>

#include "clip_checks.h"

namespace {

RunResult runCorpus(const ScratchDir& dir, const std::string& args)
{
    RunResult r;
    r.status =
        shell("cd " + quoted(dir.path().string()) + " && " + RUN_CORPUS + " --bin " +
              quoted(std::string(FACEREEL_BIN).substr(0, std::string(FACEREEL_BIN).rfind('/'))) +
              " " + args + " > corpus.out 2> corpus.err");
    r.out = readText(dir.file("corpus.out"));
    r.err = readText(dir.file("corpus.err"));
    return r;
}

int count(const std::string& text, const std::string& word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// Rows of the summary after its header, keyed by the order of sentences.
std::vector<std::vector<std::string>> summaryRows(const std::string& path)
{
    auto rows = reportRows(path);
    if (!rows.empty()) {
        EXPECT_EQ(rows[0],
                  (std::vector<std::string> {"sentence", "status", "frames", "seconds", "error"}));
        rows.erase(rows.begin());
    }
    return rows;
}

TEST(Corpus, BrokenSentenceIsReportedTheOthersComplete)
{
    ScratchDir dir;
    for (int n = 1; n <= 4; ++n)
        ASSERT_EQ(
            makeSentence(dir, n, 20, "talk",
                         "--dir " + quoted(dir.file("tree")) + " --seed " + std::to_string(n)),
            0);
    // Sentence 4's frame 5 is no landmark file.
    dir.write("tree/d:/tomel/final/asfs/arctic_a0004_0005.asf", "garbage\n");

    const RunResult r = runCorpus(dir, "--root tree --out runs -j 2 1-4");
    EXPECT_EQ(r.status, 1) << r.err;
    auto rows = summaryRows(dir.file("runs/summary.tsv"));
    ASSERT_EQ(rows.size(), 4u) << r.err;
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(rows[n - 1][0], sentenceName(n));
        EXPECT_EQ(rows[n - 1][1], "0") << rows[n - 1][4];
        EXPECT_EQ(rows[n - 1][2], "20");
        EXPECT_EQ(rows[n - 1][4], "");
    }
    EXPECT_EQ(rows[3][0], sentenceName(4));
    EXPECT_NE(rows[3][1], "0");
    EXPECT_NE(rows[3][4].find("arctic_a0004_0005.asf, line 1"), std::string::npos) << rows[3][4];
    EXPECT_NE(r.err.find("4 sentences, 3 complete, 1 failed"), std::string::npos) << r.err;

    // Each sentence's outputs equal a run of facereel on its own.
    const SentenceLayout tree {dir.file("tree")};
    for (int n = 1; n <= 3; ++n) {
        const std::string fap = readText(fapPath(tree, n));
        const std::string gestures =
            readText(dir.file("runs/" + sentenceName(n) + "/head_gestures.dat"));
        const RunResult single =
            runFacereel(dir, "--root tree --gesture-file single.dat " + std::to_string(n));
        ASSERT_EQ(single.status, 0) << single.err;
        EXPECT_EQ(readText(fapPath(tree, n)), fap) << "sentence " << n;
        EXPECT_EQ(readText(dir.file("single.dat")), gestures) << "sentence " << n;
        EXPECT_FALSE(gestures.empty());
    }

    // A rerun skips the complete sentences and tries the broken one again;
    // --force runs them all.
    const RunResult again = runCorpus(dir, "--root tree --out runs -j 2 1-4");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(count(again.err, "complete, skipped"), 3) << again.err;
    EXPECT_EQ(count(again.err, "FAILED"), 1) << again.err;
    EXPECT_EQ(summaryRows(dir.file("runs/summary.tsv")).size(), 4u);
    const RunResult forced = runCorpus(dir, "--root tree --out runs -j 2 --force 1-3");
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(count(forced.err, "skipped"), 0) << forced.err;
    EXPECT_EQ(count(forced.err, " ok, 20 frames"), 3) << forced.err;
}

TEST(Corpus, VideosGoThroughFacemarksFirst)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("videos"));
    ASSERT_EQ(movePhoto(dir, "videos/arctic_a0010.avi", "--frames 12"), 0);
    ASSERT_EQ(movePhoto(dir, "videos/arctic_a0012.avi", "--frames 10 --amplitudes 10,6,3,0.03"), 0);
    dir.write("videos/arctic_a0011.avi", "not a video\n");
    // Transcripts beside the videos sort before them: the video is the file
    // that opens, not the first name.
    dir.write("videos/arctic_a0010.align", "0.00 0.35 sil\n");
    dir.write("videos/arctic_a0011.align", "0.00 0.35 sil\n");
    std::remove(dir.file("videos/arctic_a0010.avi.tsv").c_str());
    std::remove(dir.file("videos/arctic_a0012.avi.tsv").c_str());

    const RunResult r = runCorpus(dir, "--videos videos --out runs -j 2");
    EXPECT_EQ(r.status, 1) << r.err;
    const auto rows = summaryRows(dir.file("runs/summary.tsv"));
    ASSERT_EQ(rows.size(), 3u) << r.err;
    EXPECT_EQ(rows[0][1], "0") << rows[0][4];
    EXPECT_EQ(rows[0][2], "12");
    EXPECT_NE(rows[1][1], "0");
    EXPECT_NE(rows[1][4].find("none of the 2 files"), std::string::npos) << rows[1][4];
    EXPECT_NE(rows[1][4].find("opens as a video"), std::string::npos) << rows[1][4];
    EXPECT_EQ(rows[2][1], "0") << rows[2][4];
    EXPECT_EQ(rows[2][2], "10");

    // The same as facemarks and facereel run by hand.
    const RunResult marks =
        runFacemarks(dir, "--root single --sentence 10 videos/arctic_a0010.avi");
    ASSERT_EQ(marks.status, 0) << marks.err;
    const RunResult single = runFacereel(dir, "--root single 10");
    ASSERT_EQ(single.status, 0) << single.err;
    const SentenceLayout alone {dir.file("single")}, inCorpus {dir.file("runs/arctic_a0010")};
    EXPECT_EQ(readText(fapPath(inCorpus, 10)), readText(fapPath(alone, 10)));
    EXPECT_EQ(readText(dir.file("runs/arctic_a0010/head_gestures.dat")),
              readText(gesturePath(alone)));
    EXPECT_EQ(readText(calibrationPath(inCorpus)), readText(calibrationPath(alone)));
}

} // namespace
