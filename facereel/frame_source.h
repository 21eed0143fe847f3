#pragma once
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "video_reader.h"

// A video source that decodes the next frames on a second thread while the
// caller works on the current one (up to kFramesAhead, so that a busy machine
// that lets one thread run at a time still finds frames ready). It reads
// through FFmpeg's libraries (VideoReader), as OpenCV's FFmpeg capture
// (cv::VideoCapture with cv::CAP_FFMPEG) reads, without loading OpenCV's
// video module and the ~100 libraries only it needs. Each read hands over
// exactly what a read of that capture gives, in order: the same frames
// (turned as the stream's display matrix asks), the same failed reads (also a
// read that fails before the frame count is reached) and, after each read,
// the same property values as the capture shows at that point. One
// difference: a frame that decodes but cannot be converted to BGR ends the
// reading here, where the capture would hand out the caller's previous
// picture again as if it were new.
//
// Properties served: CAP_PROP_POS_FRAMES, CAP_PROP_FRAME_COUNT, CAP_PROP_FPS,
// CAP_PROP_FRAME_WIDTH, CAP_PROP_FRAME_HEIGHT (others read 0). They are read
// on the decoding thread right after each of its reads, so the caller never
// touches the reader while the thread decodes.
//
// A frame handed out is never written to again: the buffer the caller gives
// back through the next read is reused for decoding only when nothing else
// shares it.
//
// Besides the grey conversion, the decoding thread can run one more function
// on each grey image (`LevelBuilder`, e.g. an optical-flow pyramid), into
// images the source keeps in a pool: a pool entry is rebuilt only once every
// copy handed out has been released, so levels the caller holds on to never
// change under it.
using LevelBuilder = void (*)(const cv::Mat& grey, std::vector<cv::Mat>& levels);

struct FrameSourceOptions {
    bool withGrey = false;              // the BGR to grey conversion of each frame
    LevelBuilder buildLevels = nullptr; // run on each grey image (needs withGrey)
    // Frames the thread reads of its own accord before decodeAhead() is
    // called (more only when a read waits for them); -1: no hold. A caller
    // that needs both cores for a while after its first frame holds the
    // decoding back until then. Frames read while held come without levels:
    // the caller waits for them.
    int readsBeforeHold = -1;
};

class FrameSource {
public:
    FrameSource() = default;
    ~FrameSource();
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    // Opens the file (`path` exactly as handed to the demuxer: see
    // videoOpenName) and starts decoding its first frame, with its grey
    // conversion when `withGrey`. False when it does not open as a video.
    bool open(const std::string& path, bool withGrey = false);
    bool open(const std::string& path, const FrameSourceOptions& options);
    bool isOpened() const { return opened_; }

    // The next frame, as cv::VideoCapture::read gives it: false and an empty
    // image when no frame came. Rethrows what the decoding thread's
    // conversions threw.
    bool read(cv::Mat& frame);
    // The same, with the frame's BGR to grey conversion (cv::cvtColor, made
    // on the decoding thread; open with `withGrey`); both empty when no frame
    // came.
    bool read(cv::Mat& frame, cv::Mat& grey);
    // The same, with the levels built from the grey image (open with
    // `buildLevels`; empty otherwise, for frames read while held, or when no
    // frame came).
    bool read(cv::Mat& frame, cv::Mat& grey, std::vector<cv::Mat>& levels);

    // Lifts the hold of FrameSourceOptions::readsBeforeHold.
    void decodeAhead();

    double get(int propId) const;

    // Stops the decoding thread (after the read in flight) and closes the
    // video.
    void release();

    static constexpr int kFramesAhead = 4;

private:
    static constexpr int kProperties = 5;
    struct Snapshot {
        double value[kProperties] = {};
    };
    // One read of the capture, done ahead of the caller.
    struct Slot {
        cv::Mat frame;
        cv::Mat grey;
        std::vector<cv::Mat> levels; // copies of a pool entry's images
        bool ok = false;
        Snapshot properties;
        std::exception_ptr error;
    };
    static Snapshot readProperties(const VideoReader& video);
    // One read of the video into `frame`, turned as the stream asks.
    bool readFrame(cv::Mat& frame);
    void decodeLoop();
    // Hands `image` the slot's `held` and gives the slot the caller's buffer
    // to decode into, when no other image shares it.
    static void exchange(cv::Mat& image, cv::Mat& held);
    // A pool entry no copy of which is held elsewhere (decoding thread only).
    std::vector<cv::Mat>& freeLevels();

    VideoReader video_;
    bool opened_ = false;
    FrameSourceOptions options_;
    Snapshot current_;                            // what the caller sees
    std::vector<std::vector<cv::Mat>> levelPool_; // the decoding thread's

    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    // A ring of reads: `filled_` finished ones from `first_` on belong to the
    // caller's side; the next free one is the decoding thread's to fill.
    Slot slots_[kFramesAhead];
    int first_ = 0;
    int filled_ = 0;
    int reads_ = 0; // reads of the video so far
    bool readerWaits_ = false;
    bool held_ = false; // reads stop at options_.readsBeforeHold
};
