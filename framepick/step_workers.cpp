#include "step_workers.h"

#include <algorithm>

namespace {

constexpr int CHUNK = 8;  // current states taken at a time

// Waits until done() holds: a short spin, then yielding the processor.
template <class Done>
void waitFor(Done done) {
    for (int spin = 0; !done(); ++spin)
        if (spin > 2000) std::this_thread::yield();
}

}  // namespace

StepWorkers::StepWorkers() : helper_([this] { helperLoop(); }) {}

StepWorkers::~StepWorkers() {
    quit_.store(true, std::memory_order_release);
    posted_.fetch_add(1, std::memory_order_acq_rel);
    helper_.join();
}

void StepWorkers::work(const Job &job) {
    const int count = job.frames->currentCount;
    for (;;) {
        const int first = next_.fetch_add(CHUNK, std::memory_order_relaxed);
        if (first >= count) return;
        transitionStates(*job.frames, *job.settings, job.joinWeights, *job.scratch, first,
                         std::min(count, first + CHUNK), job.currentCosts, job.backPointers);
    }
}

void StepWorkers::helperLoop() {
    long seen = 0;
    for (;;) {
        waitFor([&] { return posted_.load(std::memory_order_acquire) != seen; });
        ++seen;
        if (quit_.load(std::memory_order_acquire)) return;
        work(job_);
        finished_.store(seen, std::memory_order_release);
    }
}

void StepWorkers::run(const TransitionFrames &frames, const UnitSearchSettings &settings,
                      const double *joinWeights, const TransitionScratch &scratch,
                      double *currentCosts, int *backPointers) {
    job_ = Job{&frames, &settings, joinWeights, &scratch, currentCosts, backPointers};
    next_.store(0, std::memory_order_relaxed);
    const long step = posted_.fetch_add(1, std::memory_order_acq_rel) + 1;
    work(job_);
    waitFor([&] { return finished_.load(std::memory_order_acquire) == step; });
}
