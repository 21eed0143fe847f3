// The decoding-ahead frame source against a plain capture on generated videos.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "frame_source.h"
#include "sentence_run.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace fs = std::filesystem;

namespace {

const int kProperties[] = {cv::CAP_PROP_POS_FRAMES, cv::CAP_PROP_FRAME_COUNT, cv::CAP_PROP_FPS,
                           cv::CAP_PROP_FRAME_WIDTH, cv::CAP_PROP_FRAME_HEIGHT};
const char* const kPropertyNames[] = {"position", "frame count", "fps", "width", "height"};

bool sameImage(const cv::Mat& a, const cv::Mat& b)
{
    if (a.empty() || b.empty())
        return a.empty() && b.empty();
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Levels for the tests: an image pyramid of the grey image whose level 0 is
// the grey image itself (shared, as a builder may keep it)...
void sharedLevels(const cv::Mat& grey, std::vector<cv::Mat>& levels)
{
    cv::buildPyramid(grey, levels, 2);
}

// ... and one that copies it: every level then lives in the pool entry's own
// buffers, which a rebuild reuses in place.
void copiedLevels(const cv::Mat& grey, std::vector<cv::Mat>& levels)
{
    levels.resize(3);
    grey.copyTo(levels[0]);
    cv::pyrDown(levels[0], levels[1]);
    cv::pyrDown(levels[1], levels[2]);
}

bool sameLevels(const std::vector<cv::Mat>& a, const std::vector<cv::Mat>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameImage(a[i], b[i]))
            return false;
    return true;
}

struct Video {
    const char* name;
    int frames;
    const char* codec;
    double keptFraction; // < 1: the file is cut short, its header still counts every frame
    bool held;           // levels built, decoding held after the first read until read 3
    int turn = 0;        // != 0: copied into a QuickTime file whose display matrix turns it
};

// Copies the first stream of `in` packet by packet into a QuickTime file
// whose display matrix asks for a turn of `degrees` (as a phone's recording
// does). False when any step fails.
bool copyTurned(const std::string& in, const std::string& out, int degrees)
{
    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    AVPacket* packet = av_packet_alloc();
    bool ok = packet && avformat_open_input(&input, in.c_str(), nullptr, nullptr) >= 0 &&
              avformat_find_stream_info(input, nullptr) >= 0 &&
              avformat_alloc_output_context2(&output, nullptr, "mov", out.c_str()) >= 0;
    AVStream* stream = ok ? avformat_new_stream(output, nullptr) : nullptr;
    ok = stream && avcodec_parameters_copy(stream->codecpar, input->streams[0]->codecpar) >= 0;
    if (ok) {
        stream->codecpar->codec_tag = 0;
        stream->time_base = input->streams[0]->time_base;
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        ok = matrix != nullptr;
        if (ok)
            av_display_rotation_set(matrix, degrees);
    }
    ok = ok && avio_open(&output->pb, out.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(output, nullptr) >= 0;
    while (ok && av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == 0) {
            av_packet_rescale_ts(packet, input->streams[0]->time_base, stream->time_base);
            packet->pos = -1;
            ok = av_interleaved_write_frame(output, packet) >= 0;
        }
        av_packet_unref(packet);
    }
    ok = ok && av_write_trailer(output) >= 0;
    if (output && output->pb)
        avio_closep(&output->pb);
    avformat_free_context(output);
    avformat_close_input(&input);
    av_packet_free(&packet);
    return ok;
}

class FrameSourceVideos : public ::testing::TestWithParam<Video> { };

// Read by read: the same frames, the same failed reads (also past the end and
// before the frame count of a cut file) and the same properties; held or not,
// and with the levels of each grey image.
TEST_P(FrameSourceVideos, MatchesThePlainCapture)
{
    const Video v = GetParam();
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, 3, v.frames, "full", std::string("--codec ") + v.codec), 0);
    std::string path = videoFile(dir, 3);
    if (v.keptFraction < 1)
        fs::resize_file(path, static_cast<uintmax_t>(fs::file_size(path) * v.keptFraction));
    if (v.turn != 0) {
        const std::string turned = dir.file("turned.mov");
        ASSERT_TRUE(copyTurned(path, turned, v.turn)) << v.name;
        // The copy is seen turned: the capture reports it across for any
        // angle but a multiple of 180 degrees.
        const cv::VideoCapture original(path, cv::CAP_FFMPEG), copy(turned, cv::CAP_FFMPEG);
        const bool across = v.turn % 180 != 0;
        EXPECT_EQ(copy.get(cv::CAP_PROP_FRAME_WIDTH),
                  original.get(across ? cv::CAP_PROP_FRAME_HEIGHT : cv::CAP_PROP_FRAME_WIDTH))
            << v.name;
        path = turned;
    }

    cv::VideoCapture plain(path, cv::CAP_FFMPEG);
    FrameSource source;
    ASSERT_TRUE(plain.isOpened());
    FrameSourceOptions options;
    options.withGrey = true;
    if (v.held) {
        options.buildLevels = sharedLevels;
        options.readsBeforeHold = 1;
    }
    ASSERT_TRUE(source.open(path, options));

    int delivered = 0, failedAfter = 0;
    cv::Mat expected, actual, grey, expectedGrey;
    std::vector<cv::Mat> levels, expectedLevels;
    for (int n = 0; failedAfter < 3; ++n) {
        for (int p = 0; p < 5; ++p)
            ASSERT_EQ(source.get(kProperties[p]), plain.get(kProperties[p]))
                << v.name << ": " << kPropertyNames[p] << " before read " << n;
        if (v.held && n == 1) // the held thread has nothing decoded: this read waits for it
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (v.held && n == 3)
            source.decodeAhead();
        const bool plainOk = plain.read(expected);
        const bool sourceOk = source.read(actual, grey, levels);
        ASSERT_EQ(sourceOk, plainOk) << v.name << ": read " << n;
        ASSERT_TRUE(sameImage(actual, expected)) << v.name << ": frame " << n;
        expectedGrey.release();
        expectedLevels.clear();
        if (plainOk)
            cv::cvtColor(expected, expectedGrey, cv::COLOR_BGR2GRAY);
        // Frames decoded while held (reads 0 to 2, the later two each decoded
        // for a waiting read) come without levels; the hold ends before read 3.
        if (plainOk && v.held && n >= 3)
            sharedLevels(expectedGrey, expectedLevels);
        ASSERT_TRUE(sameImage(grey, expectedGrey)) << v.name << ": grey frame " << n;
        ASSERT_TRUE(sameLevels(levels, expectedLevels)) << v.name << ": levels of frame " << n;
        if (plainOk)
            ++delivered;
        else
            ++failedAfter;
    }
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(source.get(kProperties[p]), plain.get(kProperties[p]))
            << v.name << ": " << kPropertyNames[p] << " at the end";
    if (v.keptFraction < 1) {
        EXPECT_LT(delivered, plain.get(cv::CAP_PROP_FRAME_COUNT)) << v.name << ": cut short";
        EXPECT_GT(delivered, 0) << v.name;
    } else {
        EXPECT_EQ(delivered, v.frames) << v.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, FrameSourceVideos,
                         ::testing::Values(Video {"mjpg", 30, "mjpg", 1.0, false},
                                           Video {"ffv1", 30, "ffv1", 1.0, false},
                                           Video {"one_frame", 1, "mjpg", 1.0, false},
                                           Video {"mjpg_cut", 30, "mjpg", 0.6, false},
                                           Video {"ffv1_cut", 30, "ffv1", 0.5, false},
                                           Video {"mjpg_held", 30, "mjpg", 1.0, true},
                                           Video {"one_frame_held", 1, "mjpg", 1.0, true},
                                           Video {"mjpg_cut_held", 30, "mjpg", 0.6, true},
                                           Video {"mjpg_turned_90", 12, "mjpg", 1.0, false, 90},
                                           Video {"ffv1_turned_180", 12, "ffv1", 1.0, true, 180},
                                           Video {"mjpg_turned_270", 12, "mjpg", 1.0, false, -90},
                                           Video {"mjpg_turned_45", 12, "mjpg", 1.0, false, 45}),
                         [](const auto& info) { return std::string(info.param.name); });

// The caller's frames are never overwritten behind its back, and the buffers
// of the exchange are reused when the caller keeps no other reference.
TEST(FrameSource, HandsOutFramesThatStayAndReusesFreeBuffers)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, 3, 16, "full"), 0);
    FrameSource source;
    ASSERT_TRUE(source.open(videoFile(dir, 3)));

    // The ring's buffers and the caller's one go round: after the first
    // lap, each read brings back a buffer it had before.
    cv::Mat frame;
    std::vector<const uchar*> buffers;
    const int ring = FrameSource::kFramesAhead + 1;
    for (int n = 0; n < 2 * ring; ++n) {
        ASSERT_TRUE(source.read(frame));
        buffers.push_back(frame.data);
    }
    for (int n = ring; n < 2 * ring; ++n)
        EXPECT_EQ(buffers[n], buffers[n - ring]) << "read " << n;

    const cv::Mat kept = frame; // shares the buffer
    const cv::Mat copy = frame.clone();
    ASSERT_TRUE(source.read(frame));
    ASSERT_TRUE(source.read(frame));
    EXPECT_TRUE(sameImage(kept, copy));
    EXPECT_NE(frame.data, kept.data);
}

// Levels the caller holds keep their values while the source goes on; the
// pool entries of released ones are built again in place.
TEST(FrameSource, LevelsTheCallerHoldsStayAndReleasedOnesAreReused)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, 3, 40, "full"), 0);
    FrameSource source;
    FrameSourceOptions options;
    options.withGrey = true;
    options.buildLevels = copiedLevels;
    ASSERT_TRUE(source.open(videoFile(dir, 3), options));

    cv::Mat frame, grey;
    std::vector<cv::Mat> levels;
    ASSERT_TRUE(source.read(frame, grey, levels));
    const std::vector<cv::Mat> kept = levels; // shares the pool entry's images
    std::vector<cv::Mat> keptCopy;
    for (const cv::Mat& level : kept)
        keptCopy.push_back(level.clone());
    const cv::Mat keptGrey = grey.clone();

    std::set<const uchar*> seen;
    int reused = 0;
    for (int n = 1; n < 30; ++n) {
        ASSERT_TRUE(source.read(frame, grey, levels)) << "read " << n;
        ASSERT_EQ(levels.size(), 3u);
        EXPECT_NE(levels[0].data, kept[0].data) << "read " << n << " got the held entry";
        reused += int(seen.count(levels[0].data));
        seen.insert(levels[0].data);
    }
    EXPECT_TRUE(sameLevels(kept, keptCopy));
    std::vector<cv::Mat> fresh;
    copiedLevels(keptGrey, fresh);
    EXPECT_TRUE(sameLevels(kept, fresh));
    // The pool needs at most kFramesAhead entries for the decoded and the one
    // being decoded, and two for the caller's: after those, every read reuses.
    EXPECT_GE(reused, 29 - (FrameSource::kFramesAhead + 2)) << "the pool grows";
}

TEST(FrameSource, FileThatCannotBeOpened)
{
    ScratchDir dir;
    FrameSource source;
    EXPECT_FALSE(source.open(dir.file("none.avi")));
    EXPECT_FALSE(source.isOpened());
    cv::Mat frame(2, 2, CV_8UC3);
    EXPECT_FALSE(source.read(frame));
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(source.get(cv::CAP_PROP_FRAME_COUNT), 0);
}

// Released in the middle of a video, while the next frame is being decoded.
TEST(FrameSource, ReleaseStopsTheDecodingThread)
{
    ScratchDir dir;
    ASSERT_EQ(makeSentence(dir, 3, 10, "full"), 0);
    FrameSource source;
    ASSERT_TRUE(source.open(videoFile(dir, 3)));
    cv::Mat frame;
    ASSERT_TRUE(source.read(frame));
    source.release();
    EXPECT_FALSE(source.isOpened());
    EXPECT_FALSE(source.read(frame));
    ASSERT_TRUE(source.open(videoFile(dir, 3)));
    ASSERT_TRUE(source.read(frame));
    EXPECT_EQ(source.get(cv::CAP_PROP_POS_FRAMES), 1);
}

} // namespace
