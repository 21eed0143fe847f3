#pragma once
// Reads the frames of a video (or a still image, a one-frame video) as BGR
// pictures through FFmpeg's libraries alone. It decodes exactly as OpenCV
// 4.6's FFmpeg capture (cv::VideoCapture with cv::CAP_FFMPEG) does: the same
// file name handed to the demuxer, the first video stream, its decoder with
// one thread per online processor, the same packet loop (other streams'
// packets and failed decodes skipped up to a limit, the decoder drained at
// the end, reading stopped at a packet the decoder refuses), the same swscale
// conversion to BGR24 (bicubic, over the decoder's coded size) and the same
// announced frame count. So a program that reads through it sees the frames,
// pixels and counts it saw through OpenCV, without loading OpenCV's video
// module and the ~245 libraries it pulls in.
#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

// A decoded picture: 3 bytes a pixel (blue, green, red), rows `step` bytes
// apart, top row first. Valid until the next read() or close().
struct BgrPicture {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int step = 0;
};

class VideoReader {
public:
    VideoReader() = default;
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    // Opens `name` exactly as given to the demuxer (no protocol prefix: a
    // relative name that could read as a protocol, "d:/...", should be
    // passed as "./d:/..."). False when the file does not open, holds no
    // video stream or its decoder cannot be opened; FFmpeg's own words go to
    // its log.
    bool open(const std::string& name);
    bool isOpen() const { return decoder_ != nullptr; }
    void close();

    // The next frame; false after the last one, or at a frame that cannot be
    // decoded or converted (the reading then ends, as OpenCV's does).
    bool read(BgrPicture& picture);

    // The frame count the file announces: the stream's frame count, else its
    // duration times its average frame rate, rounded; an estimate for some
    // containers (0 or less when unknown). 0 when nothing is open.
    double announcedFrames() const;

    // Clockwise turn (0, 90, 180 or 270 degrees) that the stream's display
    // matrix asks for; OpenCV's capture turns the frames by it.
    int rotation() const { return rotation_; }

    // What OpenCV's capture reports of the same file at the same point:
    // frames decoded so far (its position), the frame rate (the stream's
    // average, else one over its time base), and the picture's size before
    // any turn (the decoder's on opening, the stream's once a frame is
    // converted). 0 when nothing is open.
    long long framesRead() const { return frameNumber_; }
    double frameRate() const;
    int pictureWidth() const;
    int pictureHeight() const;

private:
    bool grab();
    bool convert(BgrPicture& picture);
    double durationSeconds() const;

    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVStream* stream_ = nullptr;
    int streamIndex_ = -1;
    AVFrame* decoded_ = nullptr;
    AVFrame* bgr_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* convert_ = nullptr;
    int width_ = 0; // of the pictures handed out; 0 until the first
    int height_ = 0;
    long long frameNumber_ = 0;
    int rotation_ = 0;
};
