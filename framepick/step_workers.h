#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "transition_step.h"

// Runs the current states of each trellis step on the calling thread and one
// helper thread side by side. Current states are independent and each is
// computed whole by one thread, so the results do not depend on the split.
// The threads take chunks of states from a shared counter; the calling
// thread never waits for a helper that has not started on the step (on a
// busy machine it simply does the whole step itself). The helper lives for
// one search and sleeps between steps; the calling thread sleeps only while
// the helper finishes a chunk it has claimed. Nobody spins.
//
// On a busy machine two threads can be slower than one: a helper preempted
// in the middle of a chunk keeps the calling thread waiting for a whole time
// slice of the scheduler, and two threads sharing the one free core each run
// at half speed. So the first steps, and one step in SOLO_EVERY, run on the
// calling thread alone and measure its time per (previous, current) pair as
// things are; the calling thread keeps an account, in seconds, of what each
// shared step saved against that (negative when it lost). When the account
// falls below -LOSS_LIMIT the rest of the search runs on the calling thread
// alone: two threads never cost more than one by more than about that limit.
class StepWorkers {
public:
    StepWorkers();
    ~StepWorkers();
    StepWorkers(const StepWorkers&) = delete;
    StepWorkers& operator=(const StepWorkers&) = delete;

    // transitionStates over all current states of frames, after
    // prepareTransition has filled scratch.
    void run(const TransitionFrames& frames, const UnitSearchSettings& settings,
             const double* joinWeights, const TransitionScratch& scratch, double* currentCosts,
             int* backPointers);

private:
    struct Job {
        const TransitionFrames* frames;
        const UnitSearchSettings* settings;
        const double* joinWeights;
        const TransitionScratch* scratch;
        double* currentCosts;
        int* backPointers;
    };
    // Takes and runs chunks of the given step until none is left.
    void work(std::uint64_t step);
    void helperLoop();

    Job job_ {};
    // Step number (high 32 bits) and next unclaimed state (low 32 bits).
    std::atomic<std::uint64_t> next_ {0};
    // Step number (high 32 bits) and its number of current states: a helper
    // late from the previous step must never pair its claims with the next
    // step's count.
    std::atomic<std::uint64_t> stepCount_ {0};
    std::atomic<int> done_ {0}; // states finished in the current step

    // Hand-offs: the helper sleeps on `published` until the step number moves
    // (or quit is set); the calling thread sleeps on `finished` until the
    // chunks the helper claimed are done.
    std::mutex mutex_;
    std::condition_variable published_;
    std::condition_variable finished_;
    std::uint64_t publishedStep_ = 0; // guarded by mutex_
    bool quit_ = false;               // guarded by mutex_

    std::uint64_t step_ = 0; // calling thread only, as the rest below
    int stepsRun_ = 0;
    double soloCostPerPair_ = 0.0; // seconds, recent steps run alone
    double account_ = 0.0;         // seconds gained (lost, if negative) by sharing
    bool sharing_ = true;          // false: the helper is no longer woken
    std::thread helper_;
};
