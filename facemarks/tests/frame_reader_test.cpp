// The FFmpeg reader gives exactly the frames, pixels and counts OpenCV's
// FFmpeg capture gives, on every kind of file facemarks meets; the decoding
// thread hands out exactly the grey frames a plain capture and conversion
// give, in order, whatever its lead; and stops cleanly when the run ends
// early.
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "av_writer.h"
#include "clip_checks.h"
#include "frame_reader.h"
#include "media_log.h"
#include "scratch_dir.h"
#include "video_reader.h"

namespace {

std::string noiseClip(const ScratchDir& dir, int frames)
{
    const std::string path = dir.file("noise.avi");
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                           cv::Size(160, 120));
    cv::RNG rng(7);
    cv::Mat frame(120, 160, CV_8UC3);
    for (int k = 0; k < frames; ++k) {
        rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
        writer.write(frame);
    }
    return path;
}

TEST(FrameReader, SameGreyFramesAsAPlainCaptureAtEveryLead)
{
    ScratchDir dir;
    const std::string clip = noiseClip(dir, 30);
    std::vector<cv::Mat> expected;
    {
        cv::VideoCapture plain(clip, cv::CAP_FFMPEG);
        cv::Mat colour, grey;
        while (plain.read(colour)) {
            cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
            expected.push_back(grey.clone());
        }
    }
    ASSERT_EQ(expected.size(), 30u);
    for (const int depth : {2, 4, framesAhead(160, 120)}) {
        VideoReader video;
        BgrPicture first;
        ASSERT_TRUE(video.open(clip));
        ASSERT_TRUE(video.read(first));
        FrameReader reader(video, first, depth);
        size_t k = 0;
        for (const cv::Mat* grey; (grey = reader.next()) != nullptr; ++k) {
            ASSERT_LT(k, expected.size()) << "lead " << depth;
            EXPECT_EQ(cv::norm(*grey, expected[k], cv::NORM_INF), 0.0)
                << "frame " << k << ", lead " << depth;
            EXPECT_FALSE(reader.lastHadErrors());
        }
        EXPECT_EQ(k, expected.size()) << "lead " << depth;
        EXPECT_EQ(reader.next(), nullptr);
    }
    EXPECT_EQ(framesAhead(160, 120), 64);
    EXPECT_EQ(framesAhead(1920, 1080), 16);
    EXPECT_EQ(framesAhead(8000, 8000), 4);
}

// A run that fails before its frame loop drops a reader that has filled its
// ring or is still decoding.
TEST(FrameReader, StopsCleanlyBeforeTheEnd)
{
    ScratchDir dir;
    const std::string clip = noiseClip(dir, 20);
    for (const int taken : {0, 1, 5}) {
        VideoReader video;
        BgrPicture first;
        ASSERT_TRUE(video.open(clip));
        ASSERT_TRUE(video.read(first));
        FrameReader reader(video, first, 4);
        for (int k = 0; k < taken; ++k)
            ASSERT_NE(reader.next(), nullptr);
    }
}

// Writes `frames` frames of moving noise over a gradient through the
// project's writer (the container and codecs follow the name).
bool writeWithSound(const std::string& path, int width, int height, int frames)
{
    AudioClip sound;
    sound.sampleRate = 16000;
    sound.channels = 1;
    sound.samples.assign(static_cast<size_t>(frames) * 16000 / 25, 0);
    for (size_t k = 0; k < sound.samples.size(); ++k)
        sound.samples[k] = static_cast<float>(0.3 * std::sin(k * 0.05));
    AvWriterSettings settings;
    settings.path = path;
    settings.width = width;
    settings.height = height;
    settings.audio = &sound;
    AvWriter writer;
    std::string error;
    if (!writer.open(settings, error))
        return false;
    cv::RNG rng(3);
    cv::Mat frame(height, width, CV_8UC3);
    for (int k = 0; k < frames; ++k) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame.at<cv::Vec3b>(y, x) = cv::Vec3b((x + k * 3) & 255, (y * 2) & 255, (x ^ y) & 255);
        cv::Mat noise(height, width, CV_8UC3);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 40);
        frame += noise;
        if (!writer.writeFrame(frame.data, frame.step, error))
            return false;
    }
    return writer.finish(error);
}

struct ReadCase {
    const char* name;
    // Makes the file in `dir` and gives its path; empty when it cannot.
    std::string (*make)(const ScratchDir& dir);
    int frames; // frames the capture gives (-1: it does not open; -2: whatever it does)
};

std::string sentenceVideo(const ScratchDir& dir, const std::string& options)
{
    if (makeSentence(dir, 1, 14, "full", "--size 200x150 " + options) != 0)
        return "";
    SentenceLayout layout;
    layout.root = dir.path().string();
    return videoPath(layout, 1);
}

std::string cutCopy(const ScratchDir& dir, const std::string& source, const std::string& name,
                    int percent)
{
    if (source.empty())
        return "";
    const std::string whole = readText(source);
    dir.write(name, whole.substr(0, whole.size() * percent / 100));
    return dir.file(name);
}

const ReadCase kReadCases[] = {
    {"make-sentence, MJPG AVI", [](const ScratchDir& d) { return sentenceVideo(d, ""); }, 14},
    {"make-sentence, FFV1 AVI",
     [](const ScratchDir& d) { return sentenceVideo(d, "--codec ffv1"); }, 14},
    {"make-sentence, MJPG AVI with sound",
     [](const ScratchDir& d) { return sentenceVideo(d, "--audio"); }, 14},
    {"make-sentence, FFV1 AVI with sound",
     [](const ScratchDir& d) { return sentenceVideo(d, "--audio --codec ffv1"); }, 14},
    {"move-photo, MJPG AVI",
     [](const ScratchDir& d) {
         return movePhoto(d, "clip.avi", "--frames 9 --size 250x170") == 0 ? d.file("clip.avi")
                                                                            : "";
     },
     9},
    {"move-photo, FFV1 AVI",
     [](const ScratchDir& d) {
         return movePhoto(d, "clip.avi", "--frames 9 --codec ffv1") == 0 ? d.file("clip.avi") : "";
     },
     9},
    {"move-photo, MPEG-4 MP4",
     [](const ScratchDir& d) {
         return movePhoto(d, "clip.mp4", "--frames 9 --codec mp4v") == 0 ? d.file("clip.mp4") : "";
     },
     9},
    // H.264 with B-frames (frames come out of the decoder late) at a height
    // that is no multiple of 16, and AAC packets between the frames.
    {"H.264 MP4 with AAC, 176x100",
     [](const ScratchDir& d) {
         return writeWithSound(d.file("h264.mp4"), 176, 100, 30) ? d.file("h264.mp4") : "";
     },
     30},
    {"FFV1 MKV with FLAC",
     [](const ScratchDir& d) {
         return writeWithSound(d.file("ffv1.mkv"), 96, 54, 12) ? d.file("ffv1.mkv") : "";
     },
     12},
    {"still image, PNG", [](const ScratchDir&) { return fixture("astronaut_face.png"); }, 1},
    {"still image, JPEG",
     [](const ScratchDir& d) {
         const cv::Mat photo = cv::imread(fixture("astronaut_face.png"));
         return cv::imwrite(d.file("photo.jpg"), photo) ? d.file("photo.jpg") : "";
     },
     1},
    // Cut inside the last frame: that frame decodes with errors.
    {"MJPG AVI cut at 99 %",
     [](const ScratchDir& d) { return cutCopy(d, sentenceVideo(d, ""), "cut99.avi", 99); }, 14},
    {"MJPG AVI cut at half",
     [](const ScratchDir& d) { return cutCopy(d, sentenceVideo(d, ""), "cut50.avi", 50); }, -2},
    // The index comes last in this MP4: neither opens it.
    {"H.264 MP4 cut at 90 %",
     [](const ScratchDir& d) {
         return writeWithSound(d.file("h264.mp4"), 176, 100, 30)
                    ? cutCopy(d, d.file("h264.mp4"), "cut.mp4", 90)
                    : "";
     },
     -1},
    {"FFV1 AVI cut at 70 %",
     [](const ScratchDir& d) {
         return cutCopy(d, sentenceVideo(d, "--codec ffv1"), "cut.avi", 70);
     },
     -2},
    {"empty file", [](const ScratchDir& d) { return d.write("empty.avi", ""); }, -1},
    // Text under a video's name is refused; under a text name it decodes, as
    // a picture of its characters.
    {"text file named .avi",
     [](const ScratchDir& d) { return d.write("notes.avi", "not a video\nat all\n"); }, -1},
    {"text file named .txt",
     [](const ScratchDir& d) {
         return d.write("notes.txt", std::string(40, '#') + "\nnotes, not a video\n");
     },
     -2},
    {"4 KB of one letter", [](const ScratchDir& d) { return d.write("damaged.dat", std::string(4096, 'x')); },
     -2},
    {"missing file", [](const ScratchDir& d) { return d.file("missing.avi"); }, -1},
};

// Frame by frame, pixel for pixel, against OpenCV's FFmpeg capture: whether
// it opens, the announced count, every frame and how many. (-2 in the table:
// whatever the capture makes of the file.)
TEST(VideoReader, SameFramesAsOpenCvsFfmpegCapture)
{
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0); // the capture's FFmpeg lines
    quietenMediaLibraries();
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = c.make(dir);
        ASSERT_FALSE(path.empty()) << "fixture not made";
        cv::VideoCapture capture;
        const bool captureOpens = capture.open(path, cv::CAP_FFMPEG);
        VideoReader video;
        ASSERT_EQ(video.open(path), captureOpens);
        if (!captureOpens) {
            EXPECT_TRUE(c.frames == -1 || c.frames == -2) << "the capture refuses the file";
            EXPECT_EQ(video.announcedFrames(), 0.0);
            BgrPicture none;
            EXPECT_FALSE(video.read(none));
            continue;
        }
        EXPECT_EQ(video.announcedFrames(), capture.get(cv::CAP_PROP_FRAME_COUNT));
        EXPECT_EQ(video.rotation(), 0);
        int frames = 0;
        for (;;) {
            cv::Mat expected;
            const bool expectedRead = capture.read(expected);
            BgrPicture got;
            const bool gotRead = video.read(got);
            ASSERT_EQ(gotRead, expectedRead) << "frame " << frames;
            if (!gotRead)
                break;
            const cv::Mat picture(got.height, got.width, CV_8UC3, const_cast<uint8_t*>(got.data),
                                  static_cast<size_t>(got.step));
            ASSERT_EQ(picture.size(), expected.size()) << "frame " << frames;
            ASSERT_EQ(expected.type(), CV_8UC3);
            ASSERT_EQ(cv::norm(picture, expected, cv::NORM_INF), 0.0) << "frame " << frames;
            cv::Mat gray, expectedGray;
            ASSERT_TRUE(grayPicture(got, video.rotation(), gray));
            cv::cvtColor(expected, expectedGray, cv::COLOR_BGR2GRAY);
            ASSERT_EQ(cv::norm(gray, expectedGray, cv::NORM_INF), 0.0) << "frame " << frames;
            ++frames;
        }
        if (c.frames >= 0) {
            EXPECT_EQ(frames, c.frames);
        }
        BgrPicture after;
        EXPECT_FALSE(video.read(after)) << "reading stays ended";
    }
}

// The reader's picture is turned as the display matrix asks, as OpenCV's
// capture turns it.
TEST(VideoReader, GreyPictureIsTurnedAsTheStreamAsks)
{
    cv::Mat colour(3, 4, CV_8UC3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            colour.at<cv::Vec3b>(y, x) = cv::Vec3b(10 * x, 20 * y, 7 * (x + y));
    BgrPicture picture;
    picture.data = colour.data;
    picture.width = 4;
    picture.height = 3;
    picture.step = static_cast<int>(colour.step);
    cv::Mat plain;
    cv::cvtColor(colour, plain, cv::COLOR_BGR2GRAY);
    const struct {
        int rotation;
        int code; // -1: not turned
    } turns[] = {{0, -1}, {90, cv::ROTATE_90_CLOCKWISE}, {180, cv::ROTATE_180},
                 {270, cv::ROTATE_90_COUNTERCLOCKWISE}, {45, -1}};
    for (const auto& t : turns) {
        cv::Mat expected = plain.clone(), gray;
        if (t.code >= 0)
            cv::rotate(plain, expected, t.code);
        ASSERT_TRUE(grayPicture(picture, t.rotation, gray));
        EXPECT_EQ(gray.size(), expected.size()) << t.rotation;
        EXPECT_EQ(cv::norm(gray, expected, cv::NORM_INF), 0.0) << t.rotation;
    }
    EXPECT_FALSE(grayPicture(BgrPicture {}, 0, plain));
}

} // namespace
