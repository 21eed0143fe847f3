/*
 * Runs a producer and a consumer over a ring of grey slots guarded by one mutex and one condition
 * variable. The constructor fills slot 0 from the frame already read, then starts the thread,
 * which fills the first free slot while there is room. next() gives back the slot it handed out
 * before and waits for another filled one. A failed read or conversion ends the thread, yet frames
 * already filled are still handed out.
 */
#include "frame_reader.h"

#include <algorithm>

#include "grey_of_bgr.h"
#include "picture_image.h"
#include "worker_stop.h"

FrameReader::FrameReader(VideoReader& video, const BgrPicture& first, int depth,
                         bool firstHadErrors)
    : video_(video)
    , slots_(depth < 2 ? 2 : depth)
{
    slots_[0].decodeErrors = firstHadErrors;
    if (grayPicture(first, video_.rotation(), slots_[0].gray))
        count_ = 1;
    else
        ended_ = true;
    // Started last, since slot 0 and the counters are set above without the lock.
    thread_ = std::thread(&FrameReader::decodeAhead, this);
}

FrameReader::~FrameReader()
{
    stopWorker(mutex_, changed_, stopping_, thread_);
}

bool grayPicture(const BgrPicture& picture, int rotation, cv::Mat& gray)
{
    if (!picture.data || picture.width <= 0 || picture.height <= 0)
        return false;
    // The decoder's picture converts in place: no copy of the colour frame.
    greyOfBgr(pictureImage(picture), gray);
    // Turning commutes with the per-pixel conversion, so the grey image is
    // turned (a third of the bytes).
    turnAsCaptured(gray, rotation, gray);
    return true;
}

void FrameReader::decodeAhead()
{
    for (;;) {
        size_t slot;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || ended_ || count_ < slots_.size(); });
            if (stopping_ || ended_)
                return;
            // Outside the filled range: the consumer never touches it.
            slot = (head_ + count_) % slots_.size();
        }
        // Decoding runs unlocked. If next() frees a slot meanwhile, head_ moves up and count_ down
        // by one, so `slot` is still the first free one.
        bool got = false;
        const unsigned long errorsBefore = decodeErrorCount();
        BgrPicture picture;
        try {
            got =
                video_.read(picture) && grayPicture(picture, video_.rotation(), slots_[slot].gray);
        } catch (const cv::Exception&) {
            got = false;
        }
        slots_[slot].decodeErrors = decodeErrorCount() != errorsBefore;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (got)
                ++count_;
            else
                ended_ = true;
        }
        changed_.notify_all();
    }
}

const cv::Mat* FrameReader::next()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (handedOut_) {
        head_ = (head_ + 1) % slots_.size();
        --count_;
        handedOut_ = false;
        changed_.notify_all();
    }
    changed_.wait(lock, [&] { return count_ > 0 || ended_; });
    if (count_ == 0)
        return nullptr;
    handedOut_ = true;
    return &slots_[head_].gray;
}

int framesAhead(int width, int height)
{
    const long bytes = 32L << 20, frame = std::max(1L, static_cast<long>(width) * height);
    // 1920 x 1080 gives 33554432 / 2073600 = 16 frames; 640 x 480 gives 109, cut to 64.
    return static_cast<int>(std::clamp(bytes / frame, 4L, 64L));
}
