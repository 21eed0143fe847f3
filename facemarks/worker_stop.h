#pragma once
// Ends a worker thread that sleeps on `changed` until `stopping` is set
// under `mutex`: sets it, wakes the worker and joins it. Nothing when the
// thread never started.
#include <condition_variable>
#include <mutex>
#include <thread>

inline void stopWorker(std::mutex& mutex, std::condition_variable& changed, bool& stopping,
                       std::thread& thread)
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}
