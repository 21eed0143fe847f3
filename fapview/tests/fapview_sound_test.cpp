// fapview's video carries the source video's sound, from frame 0 to the end.
#include <gtest/gtest.h>

#include "media_log.h"
#include "media_summary.h"
#include "sentence_run.h"

namespace {

const bool quiet = (quietenMediaLibraries(), true);

TEST(FapviewSound, TheSourceSoundTrackComesAlong)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, 160, 30, "talk", "--audio"), 0);
    ASSERT_EQ(runFacereel(dir, "160").status, 0);
    struct Case {
        const char* out;
        const char* audioCodec;
    };
    for (const Case& c : {Case {"view.avi", "pcm_s16le"}, Case {"view.mp4", "aac"}}) {
        SCOPED_TRACE(c.out);
        const int status = shell("cd " + quoted(dir.path().string()) + " && " + FAPVIEW_BIN +
                                 " --out " + c.out + " 160 2> run.err");
        ASSERT_EQ(status, 0) << readText(dir.file("run.err"));
        EXPECT_NE(readText(dir.file("run.err")).find("with its sound"), std::string::npos);
        MediaSummary s;
        std::string problem;
        ASSERT_TRUE(summariseMedia(dir.file(c.out), s, problem)) << problem;
        EXPECT_EQ(s.videoFrames, 30);
        EXPECT_EQ(s.audioCodec, c.audioCodec);
        EXPECT_EQ(s.sampleRate, 16000);
        EXPECT_GE(s.audioSamples, 30 * 640);
        EXPECT_LE(s.audioSamples, 30 * 640 + 1024);
        EXPECT_NEAR(s.audioStartSeconds, 0.0, 0.04);
    }
}

} // namespace
