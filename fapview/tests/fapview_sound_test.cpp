// fapview's video carries the sound of the sentence video (or of --audio)
// from frame 0 to the last frame, through the same writer as fapplay.
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "av_writer.h"
#include "media_log.h"
#include "media_summary.h"
#include "sentence_run.h"

namespace {

const bool quiet = (quietenMediaLibraries(), true);

constexpr int kFrames = 30; // 1.2 s at 25 frames per second

// A still face for `frames` frames, as facereel writes it.
std::string stillFap(int frames)
{
    std::string mask;
    for (int n = 0; n < 68; ++n)
        mask += n >= 2 && n < 20 ? "1 " : "0 ";
    std::string text = "2.1 still 25.000000 " + std::to_string(frames) + "\n";
    for (int k = 0; k < frames; ++k) {
        text += mask + "\n" + std::to_string(k);
        for (int n = 0; n < 18; ++n)
            text += " 0";
        text += "\n";
    }
    return text;
}

// A sentence of kFrames frames with its FAP file; `generator` are extra
// make-sentence options ("--audio" for a sound track).
void makeStillSentence(const ScratchDir& dir, const std::string& generator)
{
    ASSERT_EQ(makeSentence(dir, 160, kFrames, "still", generator), 0);
    dir.write(std::filesystem::relative(fapFile(dir, 160), dir.path()).string(),
              stillFap(kFrames));
}

RunResult runFapview(const ScratchDir& dir, const std::string& args)
{
    RunResult r;
    r.status = shell("cd " + quoted(dir.path().string()) + " && " + FAPVIEW_BIN + " " + args +
                     " 160 > run.out 2> run.err");
    r.out = readText(dir.file("run.out"));
    r.err = readText(dir.file("run.err"));
    return r;
}

// Half a second of 22050 Hz sound.
void writeVoice(const ScratchDir& dir, const std::string& name)
{
    AudioClip clip;
    clip.sampleRate = 22050;
    clip.channels = 1;
    for (int i = 0; i < 11025; ++i)
        clip.samples.push_back(static_cast<float>(0.3 * std::sin(i * 0.05)));
    std::string problem;
    ASSERT_TRUE(writeWavFile(dir.file(name), clip, problem)) << problem;
}

MediaSummary summary(const std::string& path)
{
    MediaSummary s;
    std::string problem;
    EXPECT_TRUE(summariseMedia(path, s, problem)) << path << ": " << problem;
    return s;
}

TEST(FapviewSound, TheSentenceVideosSoundLastsAsLongAsTheVideo)
{
    ScratchDir dir;
    makeStillSentence(dir, "--audio");
    const struct {
        const char* out;
        const char* videoCodec;
        const char* audioCodec;
        long slack; // samples an encoder may add at the end (AAC frames of 1024)
    } cases[] = {
        {"view.avi", "mjpeg", "pcm_s16le", 0},
        {"view.mp4", "h264", "aac", 1024},
        {"view.mkv", "ffv1", "flac", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const RunResult r = runFapview(dir, std::string("--out ") + c.out);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string source =
            std::filesystem::relative(videoFile(dir, 160), dir.path()).string();
        EXPECT_NE(r.err.find("sound from " + source + " (1.2"), std::string::npos) << r.err;
        const MediaSummary s = summary(dir.file(c.out));
        EXPECT_EQ(s.videoFrames, kFrames);
        EXPECT_EQ(s.videoCodec, c.videoCodec);
        EXPECT_EQ(s.audioCodec, c.audioCodec);
        EXPECT_EQ(s.sampleRate, 16000);
        // 1.2 s of sound: the length of the 30 frames, whatever the track.
        EXPECT_GE(s.audioSamples, kFrames * 640);
        EXPECT_LE(s.audioSamples, kFrames * 640 + c.slack);
        EXPECT_NEAR(s.audioStartSeconds, 0.0, 0.03);
    }
}

TEST(FapviewSound, AudioOptionOrNoTrackOrNoAudio)
{
    ScratchDir dir;
    makeStillSentence(dir, "");
    // Half a second of sound: followed by silence to the video's 1.2 s.
    writeVoice(dir, "voice.wav");

    RunResult r = runFapview(dir, "--audio voice.wav --out voiced.avi");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("sound from voice.wav (1.20 s of 0.50 s, 22050 Hz)"), std::string::npos)
        << r.err;
    MediaSummary s = summary(dir.file("voiced.avi"));
    EXPECT_EQ(s.sampleRate, 22050);
    EXPECT_EQ(s.audioSamples, 22050 * kFrames / 25);

    // This sentence video has no sound track: the video is silent, and says so.
    r = runFapview(dir, "--out silent.avi");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("has no sound track: none written"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no sound ->"), std::string::npos) << r.err;
    s = summary(dir.file("silent.avi"));
    EXPECT_EQ(s.videoFrames, kFrames);
    EXPECT_EQ(s.sampleRate, 0);

    // --no-audio leaves out even a track that is there.
    ScratchDir voiced;
    makeStillSentence(voiced, "--audio");
    r = runFapview(voiced, "--no-audio --out mute.mp4");
    ASSERT_EQ(r.status, 0) << r.err;
    s = summary(voiced.file("mute.mp4"));
    EXPECT_EQ(s.videoFrames, kFrames);
    EXPECT_EQ(s.sampleRate, 0);
}

TEST(FapviewSound, SoundThatCannotBeUsedIsRefused)
{
    ScratchDir dir;
    makeStillSentence(dir, "");
    dir.write("noise.wav", "RIFF....WAVEfmt this is no sound at all\n");
    writeVoice(dir, "voice.wav");
    const std::string voice = readText(dir.file("voice.wav"));
    const struct {
        const char* args;
        int status;
        const char* expected;
    } cases[] = {
        {"--audio noise.wav --out v.avi", 1, "cannot read the sound of noise.wav"},
        {"--audio missing.wav --out v.avi", 1, "missing.wav"},
        {"--audio voice.wav --out voice.wav", 1, "it is the input"},
        {"--audio noise.wav --no-audio --out v.avi", 2, "exclude each other"},
        {"--out v.flv", 1, "must end in .mp4, .mkv or .avi"},
    };
    for (const auto& c : cases) {
        const RunResult r = runFapview(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.args << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("v.avi"))) << c.args;
    }
    EXPECT_EQ(readText(dir.file("voice.wav")), voice);
}

} // namespace
