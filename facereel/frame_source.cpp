#include "frame_source.h"

#include "grey_of_bgr.h"
#include "picture_image.h"

#include <opencv2/imgproc.hpp>

namespace {

// In the order of Snapshot::value.
const int kPropertyIds[] = {cv::CAP_PROP_POS_FRAMES, cv::CAP_PROP_FRAME_COUNT, cv::CAP_PROP_FPS,
                            cv::CAP_PROP_FRAME_WIDTH, cv::CAP_PROP_FRAME_HEIGHT};

} // namespace

FrameSource::~FrameSource()
{
    release();
}

FrameSource::Snapshot FrameSource::readProperties(const VideoReader& video)
{
    // The capture reports the turned picture's size for any angle that is
    // not a multiple of 180 degrees, although it turns only by right angles.
    const bool across = video.rotation() % 180 != 0;
    Snapshot s;
    s.value[0] = static_cast<double>(video.framesRead());
    s.value[1] = video.announcedFrames();
    s.value[2] = video.frameRate();
    s.value[3] = across ? video.pictureHeight() : video.pictureWidth();
    s.value[4] = across ? video.pictureWidth() : video.pictureHeight();
    return s;
}

bool FrameSource::readFrame(cv::Mat& frame)
{
    BgrPicture picture;
    if (!video_.read(picture)) {
        frame.release();
        return false;
    }
    turnAsCaptured(pictureImage(picture), video_.rotation(), frame);
    return true;
}

bool FrameSource::open(const std::string& path, bool withGrey)
{
    FrameSourceOptions options;
    options.withGrey = withGrey;
    return open(path, options);
}

bool FrameSource::open(const std::string& path, const FrameSourceOptions& options)
{
    release();
    options_ = options;
    if (!video_.open(path))
        return false;
    opened_ = true;
    current_ = readProperties(video_);
    first_ = 0;
    filled_ = 0;
    reads_ = 0;
    readerWaits_ = false;
    held_ = options.readsBeforeHold >= 0;
    stop_ = false;
    worker_ = std::thread(&FrameSource::decodeLoop, this);
    return true;
}

void FrameSource::decodeLoop()
{
    for (;;) {
        int index;
        bool whileHeld;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] {
                const bool mayRead = !held_ || reads_ < options_.readsBeforeHold || readerWaits_;
                return (filled_ < kFramesAhead && mayRead) || stop_;
            });
            if (stop_)
                return;
            index = (first_ + filled_) % kFramesAhead;
            whileHeld = held_;
            // While held, a waiting read is served by exactly one read.
            if (held_ && reads_ >= options_.readsBeforeHold)
                readerWaits_ = false;
            ++reads_;
        }
        // This slot is the thread's own until it is counted as filled.
        Slot& slot = slots_[index];
        slot.error = nullptr;
        try {
            slot.ok = readFrame(slot.frame);
            slot.properties = readProperties(video_);
            if (options_.withGrey && slot.ok && slot.frame.channels() == 3)
                greyOfBgr(slot.frame, slot.grey);
            else
                slot.grey.release();
            slot.levels.clear();
            if (options_.buildLevels && !whileHeld && !slot.grey.empty()) {
                std::vector<cv::Mat>& levels = freeLevels();
                options_.buildLevels(slot.grey, levels);
                slot.levels = levels;
            }
        } catch (...) {
            slot.ok = false;
            slot.frame.release();
            slot.grey.release();
            slot.levels.clear();
            slot.error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++filled_;
        }
        changed_.notify_all();
    }
}

void FrameSource::exchange(cv::Mat& image, cv::Mat& held)
{
    cv::swap(image, held);
    // Read atomically: levels the decoding thread checks may share the
    // buffer (a builder may keep the grey image itself as a level).
    if (held.u && CV_XADD(&held.u->refcount, 0) > 1)
        held.release();
}

std::vector<cv::Mat>& FrameSource::freeLevels()
{
    // The count is read atomically: the caller releases its copies on its own
    // thread, and seeing the last one gone orders its reads before our writes.
    auto unshared = [](const std::vector<cv::Mat>& entry) {
        for (const cv::Mat& image : entry)
            if (image.u && CV_XADD(&image.u->refcount, 0) != 1)
                return false;
        return true;
    };
    for (std::vector<cv::Mat>& entry : levelPool_)
        if (unshared(entry))
            return entry;
    levelPool_.emplace_back();
    return levelPool_.back();
}

bool FrameSource::read(cv::Mat& frame)
{
    cv::Mat unusedGrey;
    std::vector<cv::Mat> unusedLevels;
    return read(frame, unusedGrey, unusedLevels);
}

bool FrameSource::read(cv::Mat& frame, cv::Mat& grey)
{
    std::vector<cv::Mat> unusedLevels;
    return read(frame, grey, unusedLevels);
}

bool FrameSource::read(cv::Mat& frame, cv::Mat& grey, std::vector<cv::Mat>& levels)
{
    if (!opened_) {
        frame.release();
        grey.release();
        levels.clear();
        return false;
    }
    int index;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (filled_ == 0) {
            // A waiting read is served even while the decoding is held.
            readerWaits_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return filled_ > 0; });
            readerWaits_ = false;
        }
        index = first_;
    }
    // The first filled slot is the caller's until it is handed back below.
    Slot& slot = slots_[index];
    const std::exception_ptr error = slot.error;
    const bool ok = slot.ok;
    if (!error)
        current_ = slot.properties;
    exchange(frame, slot.frame);
    exchange(grey, slot.grey);
    levels.swap(slot.levels);
    slot.levels.clear();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        first_ = (first_ + 1) % kFramesAhead;
        --filled_;
    }
    changed_.notify_all();
    if (error)
        std::rethrow_exception(error);
    return ok;
}

void FrameSource::decodeAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

double FrameSource::get(int propId) const
{
    for (int i = 0; i < kProperties; ++i)
        if (kPropertyIds[i] == propId)
            return current_.value[i];
    return 0;
}

void FrameSource::release()
{
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    video_.close();
    opened_ = false;
    for (Slot& slot : slots_)
        slot = Slot {};
    levelPool_.clear();
    first_ = 0;
    filled_ = 0;
    reads_ = 0;
    held_ = false;
    current_ = Snapshot {};
}
