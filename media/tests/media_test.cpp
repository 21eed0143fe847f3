// The writer's containers read back through FFmpeg: frames, sound length,
// sound placed at frame 0, atomic output, and the reader's failures.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "audio_reader.h"
#include "av_writer.h"
#include "media_log.h"
#include "media_summary.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Initialised at namespace scope, so the call runs before main and thus before the tests; the
// comma operator supplies the value to store.
const bool quiet = (quietenMediaLibraries(), true);

// Samples are interleaved, with the same value on each channel, and peak at half of full scale. A
// 0.5 s clip at 16000 Hz has 8000 frames, so in stereo it would hold 16000 samples.
AudioClip tone(int rate, int channels, double seconds, double hz)
{
    AudioClip clip;
    clip.sampleRate = rate;
    clip.channels = channels;
    const long n = std::lround(seconds * rate);
    for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            clip.samples.push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * hz * i / rate)));
    return clip;
}

// A grey ramp whose brightness encodes the frame number.
std::vector<uint8_t> picture(int width, int height, int frame)
{
    std::vector<uint8_t> bgr(static_cast<size_t>(width) * height * 3);
    // The ramp wraps at 256: the last pixel (63, 47) is 110 in frame 0 and 260 % 256 = 4 in frame
    // 15.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                bgr[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>((x + y + 10 * frame) % 256);
    return bgr;
}

// Runs the writer's whole sequence on 64 by 48 pictures: open, one writeFrame per picture, finish.
// The first step that fails ends it with the reason in `error`, and an early return destroys the
// writer without finish().
bool writeVideo(const std::string& path, int frames, double fps, const AudioClip* audio,
                std::string& error, VideoCodecChoice codec = VideoCodecChoice::Default)
{
    AvWriterSettings settings;
    settings.path = path;
    settings.width = 64;
    settings.height = 48;
    settings.frameRate = fps;
    settings.audio = audio;
    settings.codec = codec;
    AvWriter writer;
    if (!writer.open(settings, error))
        return false;
    for (int k = 0; k < frames; ++k) {
        const std::vector<uint8_t> bgr = picture(64, 48, k);
        if (!writer.writeFrame(bgr.data(), 64 * 3, error))
            return false;
    }
    return writer.finish(error);
}

} // namespace

TEST(AvWriter, EveryContainerHoldsOneFramePerFrameAndSoundAsLongAsThePicture)
{
    const ScratchDir dir;
    struct Case {
        const char* name;
        const char* videoCodec;
        const char* audioCodec;
        VideoCodecChoice choice;
        double fps;
        int rate, channels;
        double clipSeconds; // longer and shorter than the 2 s of pictures
    };
    const Case cases[] = {
        {"a.mp4", "h264", "aac", VideoCodecChoice::Default, 25, 44100, 1, 3.0},
        {"b.mkv", "ffv1", "flac", VideoCodecChoice::Default, 25, 16000, 2, 1.0},
        {"c.avi", "mjpeg", "pcm_s16le", VideoCodecChoice::Default, 25, 22050, 1, 2.5},
        {"d.avi", "ffv1", "pcm_s16le", VideoCodecChoice::Ffv1, 29.97, 48000, 2, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const AudioClip clip = tone(c.rate, c.channels, c.clipSeconds, 440);
        // Rounded, since 2 s at 29.97 frames per second is 59.94: that case writes 60 frames.
        const int frames = static_cast<int>(std::lround(2.0 * c.fps));
        std::string error;
        ASSERT_TRUE(writeVideo(path, frames, c.fps, &clip, error, c.choice)) << error;
        MediaSummary s;
        ASSERT_TRUE(summariseMedia(path, s, error)) << error;
        EXPECT_EQ(s.videoFrames, frames);
        EXPECT_EQ(s.videoCodec, c.videoCodec);
        EXPECT_EQ(s.audioCodec, c.audioCodec);
        EXPECT_EQ(s.width, 64);
        EXPECT_EQ(s.height, 48);
        EXPECT_NEAR(s.frameRate, c.fps, 0.01);
        EXPECT_EQ(s.sampleRate, c.rate);
        EXPECT_EQ(s.channels, c.channels);
        // The sound lasts as long as the pictures; AAC rounds up to its
        // 1024-sample frames.
        const long expected = std::lround(frames * c.rate / c.fps);
        // The picture count decides the length, so clips must be cut or padded. In the first case
        // 50 frames need 88200 samples and the clip has 132300; in the last, 60 frames need 96096
        // and the clip has only 24000.
        EXPECT_GE(s.audioSamples, expected);
        EXPECT_LE(s.audioSamples, expected + (std::string(c.audioCodec) == "aac" ? 1024 : 0));
        // The start may be off by less than one picture at most, 0.04 s at 25 frames per second.
        EXPECT_NEAR(s.audioStartSeconds, 0.0, 1.0 / c.fps);
    }
}

// Finds a loud edge again after a round trip through each container, so a shift of the sound
// against the pictures shows up as a wrong sample index.
TEST(AvWriter, SoundReadBackStartsWithFrameZero)
{
    const ScratchDir dir;
    // A click at the start of frame 10 must come back at frame 10's time.
    const int rate = 48000;
    AudioClip clip;
    clip.sampleRate = rate;
    clip.channels = 1;
    clip.samples.assign(rate * 2, 0.0f);
    // Frame 10 starts at 0.4 s, which is sample 19200.
    const long click = std::lround(10 * rate / 25.0);
    for (int i = 0; i < 200; ++i)
        clip.samples[click + i] = 0.8f;
    for (const char* name : {"click.mp4", "click.avi", "click.mkv"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        std::string error;
        ASSERT_TRUE(writeVideo(path, 50, 25, &clip, error)) << error;
        AudioClip back;
        const AudioReadResult read = readAudioTrack(path, back);
        ASSERT_EQ(read.status, AudioReadStatus::Ok) << read.problem;
        // The clip is mono, so a frame index is also a sample index. The threshold of 0.3 lies
        // well under the click's 0.8; if nothing reaches it, -1 remains and fails the comparison
        // with 19200.
        long first = -1;
        for (size_t i = 0; i < back.frames() && first < 0; ++i)
            if (std::fabs(back.samples[i]) > 0.3f)
                first = static_cast<long>(i);
        // Within a millisecond (AAC rings a little before a sharp edge).
        EXPECT_NEAR(first, click, rate / 1000);
    }
}

TEST(AvWriter, FailuresLeaveNoFile)
{
    const ScratchDir dir;
    // Neither directory on this path exists, and the message has to name the path as the caller
    // gave it.
    const std::string missingDir = dir.file("none") + "/deeper/out.mp4";
    std::string error;
    EXPECT_FALSE(writeVideo(missingDir, 2, 25, nullptr, error));
    EXPECT_NE(error.find(missingDir), std::string::npos) << error;
    // An extension outside the three supported ones is refused, and the message lists those that
    // work.
    EXPECT_FALSE(writeVideo(dir.file("x.mov"), 2, 25, nullptr, error));
    EXPECT_NE(error.find(".mp4, .mkv or .avi"), std::string::npos) << error;

    // A writer dropped before finish() leaves neither the file nor its
    // temporary.
    const fs::path abandoned = dir.path() / "abandoned";
    // A directory of its own, so that the emptiness check sees nothing but what this writer left.
    fs::create_directories(abandoned);
    {
        // The inner scope ends the writer's life after one frame, so its destructor has run before
        // the directory is examined.
        AvWriterSettings settings;
        settings.path = (abandoned / "out.avi").string();
        settings.width = 64;
        settings.height = 48;
        AvWriter writer;
        ASSERT_TRUE(writer.open(settings, error)) << error;
        const std::vector<uint8_t> bgr = picture(64, 48, 0);
        ASSERT_TRUE(writer.writeFrame(bgr.data(), 64 * 3, error)) << error;
    }
    EXPECT_TRUE(fs::is_empty(abandoned));
}

// Writing to a symbolic link must replace the file it points at and keep the link, while a named
// pipe must be refused and left in place.
TEST(AvWriter, ALinkIsFollowedAndAFifoRefused)
{
    const ScratchDir dir;
    const std::string target = dir.file("real.avi");
    const std::string link = dir.file("link.avi");
    // The target starts as plain text, so reading three frames from it later proves that it was
    // replaced through the link.
    dir.write("real.avi", "an earlier video\n");
    fs::create_symlink(target, link);
    std::string error;
    ASSERT_TRUE(writeVideo(link, 3, 25, nullptr, error)) << error;
    // Renaming a finished file onto the link's own name would have turned the link into a regular
    // file.
    EXPECT_TRUE(fs::is_symlink(link));
    MediaSummary s;
    ASSERT_TRUE(summariseMedia(target, s, error)) << error;
    EXPECT_EQ(s.videoFrames, 3);

    const std::string fifo = dir.file("pipe.avi");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nothing reads from the pipe, so an ordinary blocking open for writing would hang here; the
    // refusal has to come before that.
    EXPECT_FALSE(writeVideo(fifo, 3, 25, nullptr, error));
    EXPECT_NE(error.find("refusing to write " + fifo), std::string::npos) << error;
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
    // No temporary file is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(AudioReader, WavRoundTripAndFilesWithoutSound)
{
    const ScratchDir dir;
    const AudioClip clip = tone(16000, 1, 0.5, 300);
    const std::string wav = dir.file("tone.wav");
    std::string error;
    ASSERT_TRUE(writeWavFile(wav, clip, error)) << error;
    AudioClip back;
    ASSERT_EQ(readAudioTrack(wav, back).status, AudioReadStatus::Ok);
    // The loop below indexes both clips with one counter, so a difference in length must stop the
    // test here.
    ASSERT_EQ(back.frames(), clip.frames());
    EXPECT_EQ(back.sampleRate, 16000);
    double worst = 0;
    for (size_t i = 0; i < clip.samples.size(); ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(back.samples[i] - clip.samples[i])));
    // The bound is 0.0000625, about two steps of 1/32768.
    EXPECT_LT(worst, 1.0 / 16000); // 16-bit rounding

    const std::string silent = dir.file("silent.avi");
    ASSERT_TRUE(writeVideo(silent, 3, 25, nullptr, error)) << error;
    // A readable video without sound is told apart from a file that cannot be read at all, which
    // the two cases below cover.
    EXPECT_EQ(readAudioTrack(silent, back).status, AudioReadStatus::NoAudio);

    const std::string text = dir.file("notes.wav");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // reader opens it.
    std::ofstream(text) << "not a sound file\n";
    EXPECT_EQ(readAudioTrack(text, back).status, AudioReadStatus::CannotRead);
    EXPECT_EQ(readAudioTrack(dir.file("missing.wav"), back).status,
              AudioReadStatus::CannotRead);
}
