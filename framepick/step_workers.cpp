#include "step_workers.h"

#include <algorithm>

namespace {

constexpr int CHUNK = 8; // current states taken at a time

} // namespace

StepWorkers::StepWorkers()
    : helper_([this] { helperLoop(); })
{
}

StepWorkers::~StepWorkers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    published_.notify_one();
    helper_.join();
}

void StepWorkers::work(std::uint64_t step)
{
    const std::uint64_t stepCount = stepCount_.load(std::memory_order_acquire);
    if (stepCount >> 32 != step)
        return; // the step is over
    const int count = int(stepCount & 0xffffffffu);
    for (;;) {
        std::uint64_t seen = next_.load(std::memory_order_acquire);
        int first;
        for (;;) {
            if (seen >> 32 != step)
                return; // the step is over
            first = int(seen & 0xffffffffu);
            if (first >= count)
                return;
            if (next_.compare_exchange_weak(seen, seen + CHUNK, std::memory_order_acq_rel))
                break;
        }
        // A claimed chunk keeps the step, and so job_, in place until done.
        const int end = std::min(job_.frames->currentCount, first + CHUNK);
        transitionStates(*job_.frames, *job_.settings, job_.joinWeights, *job_.scratch, first, end,
                         job_.currentCosts, job_.backPointers);
        if (done_.fetch_add(end - first, std::memory_order_acq_rel) + (end - first) == count) {
            // The last chunk: taking the lock orders this with the calling
            // thread's test of done_, so the wake-up cannot fall between its
            // test and its sleep.
            {
                std::lock_guard<std::mutex> lock(mutex_);
            }
            finished_.notify_one();
        }
    }
}

void StepWorkers::helperLoop()
{
    std::uint64_t last = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            published_.wait(lock, [&] { return quit_ || publishedStep_ != last; });
            if (quit_)
                return;
            last = publishedStep_;
        }
        work(last);
    }
}

void StepWorkers::run(const TransitionFrames& frames, const UnitSearchSettings& settings,
                      const double* joinWeights, const TransitionScratch& scratch,
                      double* currentCosts, int* backPointers)
{
    // The last step is finished by now: nobody reads job_ until next_ moves.
    job_ = Job {&frames, &settings, joinWeights, &scratch, currentCosts, backPointers};
    done_.store(0, std::memory_order_relaxed);
    ++step_;
    stepCount_.store(step_ << 32 | std::uint32_t(frames.currentCount), std::memory_order_release);
    next_.store(step_ << 32, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        publishedStep_ = step_;
    }
    published_.notify_one();
    work(step_);
    // Only chunks the helper has claimed can be left: sleep until they are done.
    if (done_.load(std::memory_order_acquire) < frames.currentCount) {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(
            lock, [&] { return done_.load(std::memory_order_acquire) >= frames.currentCount; });
    }
}
