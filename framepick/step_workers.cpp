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
    quit_.store(true, std::memory_order_release);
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
        done_.fetch_add(end - first, std::memory_order_acq_rel);
    }
}

void StepWorkers::helperLoop()
{
    std::uint64_t last = 0;
    for (int idle = 0; !quit_.load(std::memory_order_acquire); ++idle) {
        const std::uint64_t step = next_.load(std::memory_order_acquire) >> 32;
        if (step != last) {
            last = step;
            idle = 0;
            work(step);
        } else if (idle > 1000) {
            std::this_thread::yield();
        }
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
    work(step_);
    while (done_.load(std::memory_order_acquire) < frames.currentCount) {
        // Only a chunk the helper has claimed is left: it is being computed.
    }
}
