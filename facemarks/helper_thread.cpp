/*
 * Passes one job at a time through job_ and arg_ under the mutex: asked_ wakes the helper,
 * answered_ releases the owner. wait() belongs after a start() that returned true, since without a
 * thread nothing would set answered_.
 */
#include "helper_thread.h"

#include <system_error>

#include "worker_stop.h"

HelperThread::~HelperThread()
{
    stopWorker(mutex_, changed_, stopping_, thread_);
}

void HelperThread::loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return asked_ || stopping_; });
        if (stopping_)
            return;
        asked_ = false;
        void (*job)(void*) = job_;
        void* arg = arg_;
        lock.unlock();
        job(arg);
        lock.lock();
        answered_ = true;
        changed_.notify_all();
    }
}

bool HelperThread::start(void (*job)(void*), void* arg)
{
    // Tried once only: after a refusal, later calls return false straight away.
    if (!tried_) {
        tried_ = true;
        try {
            thread_ = std::thread(&HelperThread::loop, this);
        } catch (const std::system_error&) {
            // No second thread to be had: every job runs on the caller's.
        }
    }
    if (!thread_.joinable())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        arg_ = arg;
        asked_ = true;
        // Cleared along with the request, or wait() would return on the previous job's answer.
        answered_ = false;
    }
    changed_.notify_all();
    return true;
}

void HelperThread::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return answered_; });
}
