#pragma once
// Decodes a video on a thread of its own, ahead of the landmark search, into
// a ring of reused grey images: decoding then costs the search no time on a
// machine with a second core. The run starts it as soon as the first frame is
// read, so the frames are decoded while the models load.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "decode_errors.h"
#include "video_reader.h"

class FrameReader {
public:
    // `first` is the frame already read from `video`; the video must outlive
    // the reader and is the reader's alone while it lives.
    // `depth`: grey frames held ready (at least 2).
    // `firstHadErrors`: the decoder reported errors while it decoded `first`.
    FrameReader(VideoReader& video, const BgrPicture& first, int depth = 4,
                bool firstHadErrors = false);
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // The grey image of the next frame, valid until the following call;
    // nullptr after the last frame (or a frame that could not be decoded).
    const cv::Mat* next();
    // Whether the decoder reported errors (decode_errors.h) while it decoded
    // the frame next() handed out last.
    bool lastHadErrors() const { return slots_[head_].decodeErrors; }

private:
    struct Slot {
        cv::Mat gray;
        bool decodeErrors = false;
    };

    void decodeAhead();

    VideoReader& video_;
    std::vector<Slot> slots_;
    size_t head_ = 0;  // the oldest filled slot
    size_t count_ = 0; // filled slots, the one handed out included
    bool handedOut_ = false;
    bool ended_ = false;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

// Frames to decode ahead for frames of `width` x `height`: enough to decode
// through the model loading of a short clip, within about 32 MB of grey
// images (4 at least).
int framesAhead(int width, int height);

// The grey image of a decoded picture, turned as the video's display matrix
// asks (`rotation`, VideoReader::rotation()): the conversion and the turn
// OpenCV's capture and cv::cvtColor give. False for an empty picture.
bool grayPicture(const BgrPicture& picture, int rotation, cv::Mat& gray);
