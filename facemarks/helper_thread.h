#pragma once
// A second thread that runs one job at a time for its owner: the owner hands
// a job over, does its own share of the work meanwhile and then waits for the
// job to end. The thread starts with the first job and is kept until the
// owner goes.
#include <condition_variable>
#include <mutex>
#include <thread>

class HelperThread {
public:
    HelperThread() = default;
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // Begins job(arg) on the helper thread. False when no thread can be had
    // (the system refuses one): the caller then does the job itself.
    bool start(void (*job)(void*), void* arg);

    // Waits for the job start() began to end.
    void wait();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    void (*job_)(void*) = nullptr;
    void* arg_ = nullptr;
    bool asked_ = false, answered_ = false, stopping_ = false, tried_ = false;
    std::thread thread_;
};
