#include "landmark_writer.h"

#include <system_error>

#include "worker_stop.h"

namespace {

// Enough files ahead to ride out a slow disk for a moment; the loop waits
// beyond that rather than hold a whole clip's points.
constexpr size_t kFilesAhead = 64;

} // namespace

LandmarkWriter::LandmarkWriter(const InputFiles& inputs)
    : inputs_(inputs)
{
    try {
        thread_ = std::thread(&LandmarkWriter::loop, this);
    } catch (const std::system_error&) {
        // No thread to be had: write() writes each file itself.
    }
}

LandmarkWriter::~LandmarkWriter()
{
    stopWorker(mutex_, changed_, stopping_, thread_);
}

void LandmarkWriter::writeOne(const Job& job)
{
    FileResult written = refuseInputAsOutput(job.path, inputs_, "landmark file");
    if (written.ok())
        written = writeLandmarkFile(job.path, job.landmarks);
    if (written.ok())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
    failure_ = written.message;
}

void LandmarkWriter::loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Stopping still writes what was handed over, up to a failure.
        changed_.wait(lock, [&] { return !jobs_.empty() || stopping_ || failed_; });
        if (jobs_.empty() || failed_)
            return;
        const Job job = std::move(jobs_.front());
        jobs_.pop_front();
        writing_ = true;
        lock.unlock();
        writeOne(job);
        lock.lock();
        writing_ = false;
        if (failed_)
            jobs_.clear(); // the files after a failure are not written
        changed_.notify_all();
    }
}

void LandmarkWriter::write(const std::string& path, const LandmarkSet& landmarks)
{
    if (!thread_.joinable()) {
        std::string message;
        if (!failure(message))
            writeOne({path, landmarks});
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return jobs_.size() < kFilesAhead || failed_; });
        if (failed_)
            return;
        jobs_.push_back({path, landmarks});
    }
    changed_.notify_all();
}

bool LandmarkWriter::failure(std::string& message)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_)
        message = failure_;
    return failed_;
}

bool LandmarkWriter::finish(std::string& message)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return (jobs_.empty() && !writing_) || failed_; });
    if (!failed_)
        return true;
    message = failure_;
    return false;
}
