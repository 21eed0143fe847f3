#include "frame_source.h"

#include <opencv2/imgproc.hpp>

namespace {

const int kPropertyIds[] = {cv::CAP_PROP_POS_FRAMES, cv::CAP_PROP_FRAME_COUNT, cv::CAP_PROP_FPS,
                            cv::CAP_PROP_FRAME_WIDTH, cv::CAP_PROP_FRAME_HEIGHT};

} // namespace

FrameSource::~FrameSource()
{
    release();
}

FrameSource::Snapshot FrameSource::readProperties(cv::VideoCapture& capture)
{
    Snapshot s;
    for (int i = 0; i < kProperties; ++i)
        s.value[i] = capture.get(kPropertyIds[i]);
    return s;
}

bool FrameSource::open(const std::string& path, int apiPreference, bool withGrey)
{
    release();
    withGrey_ = withGrey;
    if (!capture_.open(path, apiPreference)) {
        capture_.release();
        return false;
    }
    opened_ = true;
    current_ = readProperties(capture_);
    first_ = 0;
    filled_ = 0;
    stop_ = false;
    worker_ = std::thread(&FrameSource::decodeLoop, this);
    return true;
}

void FrameSource::decodeLoop()
{
    for (;;) {
        int index;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return filled_ < kFramesAhead || stop_; });
            if (stop_)
                return;
            index = (first_ + filled_) % kFramesAhead;
        }
        // This slot is the thread's own until it is counted as filled.
        Slot& slot = slots_[index];
        slot.error = nullptr;
        try {
            slot.ok = capture_.read(slot.frame);
            slot.properties = readProperties(capture_);
            if (withGrey_ && slot.ok && slot.frame.channels() == 3)
                cv::cvtColor(slot.frame, slot.grey, cv::COLOR_BGR2GRAY);
            else
                slot.grey.release();
        } catch (...) {
            slot.ok = false;
            slot.frame.release();
            slot.grey.release();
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
    if (held.u && held.u->refcount > 1)
        held.release();
}

bool FrameSource::read(cv::Mat& frame)
{
    cv::Mat unused;
    return read(frame, unused);
}

bool FrameSource::read(cv::Mat& frame, cv::Mat& grey)
{
    if (!opened_) {
        frame.release();
        grey.release();
        return false;
    }
    int index;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return filled_ > 0; });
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
    capture_.release();
    opened_ = false;
    for (Slot& slot : slots_)
        slot = Slot {};
    first_ = 0;
    filled_ = 0;
    current_ = Snapshot {};
}
