#pragma once
// Writes a run's landmark files on a thread of its own, in the order they
// are handed over: making each file (its checks, its creation under a
// temporary name and the rename into place) is kernel work the frame loop
// need not wait for. The first file that fails stops the writing; its
// message is kept for the run to report, and the files after it are not
// written, as when the loop wrote them itself and stopped.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "formats/landmark_file.h"
#include "formats/output_path.h"

class LandmarkWriter {
public:
    // `inputs`: the run's inputs, which no landmark file may be; they must
    // outlive the writer.
    explicit LandmarkWriter(const InputFiles& inputs);
    // Writes what is still handed over, then ends the thread.
    ~LandmarkWriter();
    LandmarkWriter(const LandmarkWriter&) = delete;
    LandmarkWriter& operator=(const LandmarkWriter&) = delete;

    // Hands `landmarks` over to be written to `path` (waits while many files
    // are still to be written). Written at once when no thread can be had.
    void write(const std::string& path, const LandmarkSet& landmarks);

    // True, with its message, when a file failed so far: the run stops at
    // the next frame.
    bool failure(std::string& message);

    // Waits until every file handed over is written or the first failure;
    // false then, with its message.
    bool finish(std::string& message);

private:
    struct Job {
        std::string path;
        LandmarkSet landmarks;
    };
    void writeOne(const Job& job);
    void loop();

    const InputFiles& inputs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool writing_ = false;  // the thread has a job in hand
    bool stopping_ = false;
    bool failed_ = false;
    std::string failure_;
    std::thread thread_;
};
