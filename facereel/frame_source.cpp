#include "frame_source.h"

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

bool FrameSource::open(const std::string& path, int apiPreference)
{
    release();
    if (!capture_.open(path, apiPreference)) {
        capture_.release();
        return false;
    }
    opened_ = true;
    current_ = readProperties(capture_);
    ready_ = false;
    stop_ = false;
    worker_ = std::thread(&FrameSource::decodeLoop, this);
    return true;
}

void FrameSource::decodeLoop()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !ready_ || stop_; });
            if (stop_)
                return;
        }
        // The slot is this thread's until it is marked ready.
        nextError_ = nullptr;
        try {
            nextOk_ = capture_.read(nextFrame_);
            nextProperties_ = readProperties(capture_);
        } catch (...) {
            nextOk_ = false;
            nextFrame_.release();
            nextError_ = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_ = true;
        }
        changed_.notify_all();
    }
}

bool FrameSource::read(cv::Mat& frame)
{
    if (!opened_) {
        frame.release();
        return false;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ready_; });
    }
    // The slot is this thread's until it is handed back below.
    const std::exception_ptr error = nextError_;
    const bool ok = nextOk_;
    if (!error)
        current_ = nextProperties_;
    cv::swap(frame, nextFrame_);
    // The caller's old buffer may be decoded into only when no other image
    // still refers to it.
    if (nextFrame_.u && nextFrame_.u->refcount > 1)
        nextFrame_.release();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_ = false;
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
    nextFrame_.release();
    current_ = Snapshot {};
}
