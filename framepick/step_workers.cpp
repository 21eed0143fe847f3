#include "step_workers.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int CHUNK = 8; // current states taken at a time
// Steps at the start, and one step in SOLO_EVERY, run by the calling thread alone.
constexpr int SOLO_FIRST = 2;
constexpr int SOLO_EVERY = 32;
// Seconds the helper may cost the calling thread, net, before it is left asleep.
constexpr double LOSS_LIMIT = 0.002;

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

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
    const double pairs = double(frames.previousCount) * double(frames.currentCount);
    // The first steps, and one in SOLO_EVERY after them, run on the calling
    // thread alone: they measure what a step costs without the helper, now.
    const bool solo = !sharing_ || stepsRun_ < SOLO_FIRST || stepsRun_ % SOLO_EVERY == 0;
    ++stepsRun_;
    const auto start = std::chrono::steady_clock::now();
    if (solo) {
        transitionStates(frames, settings, joinWeights, scratch, 0, frames.currentCount,
                         currentCosts, backPointers);
        if (sharing_ && pairs > 0) {
            const double cost = secondsSince(start) / pairs;
            soloCostPerPair_ = soloCostPerPair_ > 0 ? 0.7 * soloCostPerPair_ + 0.3 * cost : cost;
        }
        return;
    }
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
    // Sharing is judged by the whole step against the calling thread alone:
    // on a busy machine the two threads may share one core, or wait for each
    // other, and then one thread is faster.
    account_ += soloCostPerPair_ * pairs - secondsSince(start);
    // Earlier gains cushion one slow step, not a busy spell.
    account_ = std::min(account_, LOSS_LIMIT);
    if (account_ < -LOSS_LIMIT)
        sharing_ = false;
}
