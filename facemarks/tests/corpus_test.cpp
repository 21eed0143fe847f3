// scripts/run-corpus: many sentences side by side, a broken one among them,
// reruns, and outputs equal to single runs.
#include <set>

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include "clip_checks.h"

namespace {

RunResult runCorpus(const ScratchDir& dir, const std::string& args,
                    const std::string& environment = "")
{
    RunResult r;
    r.status = shell(
        "cd " + quoted(dir.path().string()) + " && " + environment + " " + RUN_CORPUS + " --bin " +
        quoted(std::string(FACEREEL_BIN).substr(0, std::string(FACEREEL_BIN).rfind('/'))) + " " +
        args + " > corpus.out 2> corpus.err");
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

// With --videos each worker runs one facemarks batch for its share, each
// sentence into its own tree. Five sentences, two workers: 10, 12, 14 and
// 11, 13. Sentence 10's transcript sorts before its video (a second round
// for it), 11 has no file that opens, 13's clip has no face (a failure inside
// the batch, after the model loaded).
TEST(Corpus, VideosGoThroughFacemarksFirst)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("videos"));
    ASSERT_EQ(movePhoto(dir, "videos/arctic_a0010.avi", "--frames 12"), 0);
    ASSERT_EQ(movePhoto(dir, "videos/arctic_a0012.avi", "--frames 10 --amplitudes 10,6,3,0.03"), 0);
    ASSERT_EQ(movePhoto(dir, "videos/arctic_a0014.avi", "--frames 8 --zoom 0.9"), 0);
    dir.write("videos/arctic_a0011.avi", "not a video\n");
    {
        cv::VideoWriter grey(dir.file("videos/arctic_a0013.avi"),
                             cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, cv::Size(320, 240));
        ASSERT_TRUE(grey.isOpened());
        for (int k = 0; k < 3; ++k)
            grey.write(cv::Mat(240, 320, CV_8UC3, cv::Scalar(112, 116, 120)));
    }
    // Transcripts beside the videos sort before them: the video is the file
    // that opens, not the first name.
    dir.write("videos/arctic_a0010.align", "0.00 0.35 sil\n");
    dir.write("videos/arctic_a0011.align", "0.00 0.35 sil\n");
    for (const char* motion : {"10", "12", "14"})
        std::remove(dir.file(std::string("videos/arctic_a00") + motion + ".avi.tsv").c_str());

    const RunResult r = runCorpus(dir, "--videos videos --out runs -j 2");
    EXPECT_EQ(r.status, 1) << r.err;
    const auto rows = summaryRows(dir.file("runs/summary.tsv"));
    ASSERT_EQ(rows.size(), 5u) << r.err;
    const struct {
        int sentence;
        std::string status, frames, error;
    } expected[] = {
        {10, "0", "12", ""},
        {11, "1", "0",
         "none of the 2 files " + dir.file("videos") + "/arctic_a0011.* opens as a video"},
        {12, "0", "10", ""},
        {13, "1", "0",
         "facemarks: no face found in calibration frame 0 of " + dir.file("videos") +
             "/arctic_a0013.avi"},
        {14, "0", "8", ""},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& want = expected[i];
        EXPECT_EQ(rows[i][0], sentenceName(want.sentence));
        EXPECT_EQ(rows[i][1], want.status) << rows[i][4];
        EXPECT_EQ(rows[i][2], want.frames) << rows[i][0];
        EXPECT_EQ(rows[i][4], want.error) << rows[i][0];
        // Each log holds the sentence's own lines, none of the batch's.
        const std::string log = readText(dir.file("runs/" + rows[i][0] + "/facemarks.log"));
        EXPECT_EQ(log.find("facemarks: sentence "), std::string::npos) << rows[i][0] << ": " << log;
        if (want.status == "0")
            EXPECT_NE(log.find("facemarks: " + rows[i][0] + ": " + want.frames + " frames"),
                      std::string::npos)
                << log;
        else
            EXPECT_NE(log.find(want.sentence == 13 ? want.error : "cannot read video"),
                      std::string::npos)
                << log;
    }
    EXPECT_NE(readText(dir.file("runs/arctic_a0010/facemarks.log"))
                  .find("cannot read video " + dir.file("videos/arctic_a0010.align")),
              std::string::npos);

    // Every good sentence's tree equals facemarks and facereel run by hand.
    const std::set<std::string> corpusOwn {"facemarks.log", "facereel.log", "facereel.err",
                                           "head_gestures.dat", "status.tsv"};
    for (const int n : {10, 12, 14}) {
        const std::string name = sentenceName(n), alone = "single/" + name;
        const RunResult marks =
            runFacemarks(dir, "--root " + alone + " --sentence " + std::to_string(n) + " videos/" +
                                  name + ".avi");
        ASSERT_EQ(marks.status, 0) << marks.err;
        const RunResult single = runFacereel(dir, "--root " + alone + " " + std::to_string(n));
        ASSERT_EQ(single.status, 0) << single.err;
        const SentenceLayout aloneTree {dir.file(alone)};
        EXPECT_EQ(readText(dir.file("runs/" + name + "/head_gestures.dat")),
                  readText(gesturePath(aloneTree)))
            << name;
        auto want = treeFiles(dir.file(alone));
        want.erase(std::filesystem::relative(gesturePath(aloneTree), dir.file(alone)).string());
        auto got = treeFiles(dir.file("runs/" + name));
        for (const std::string& own : corpusOwn)
            EXPECT_EQ(got.erase(own), 1u) << name << ": " << own;
        EXPECT_GT(want.size(), 10u) << name;
        EXPECT_TRUE(got == want) << name << ": the tree differs from separate runs";
    }

    // A rerun skips the complete sentences and tries the others again.
    const RunResult again = runCorpus(dir, "--videos videos --out runs -j 2");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(count(again.err, "complete, skipped"), 3) << again.err;
    EXPECT_EQ(count(again.err, "FAILED"), 2) << again.err;

    // A batch that ends before any sentence (no model) fails each sentence
    // with its line.
    const RunResult noModel =
        runCorpus(dir, "--videos videos --out nomodel -j 1 12 14", "FACEMARKS_MODEL=/nonexistent");
    EXPECT_EQ(noModel.status, 1);
    for (const auto& row : summaryRows(dir.file("nomodel/summary.tsv"))) {
        EXPECT_EQ(row[1], "1") << row[0];
        EXPECT_NE(row[4].find("shape model /nonexistent not found"), std::string::npos) << row[4];
    }
}

} // namespace
