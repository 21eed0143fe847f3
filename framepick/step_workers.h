#pragma once

#include <atomic>
#include <thread>

#include "transition_step.h"

// Runs the current states of each trellis step on the calling thread and one
// helper thread side by side. Current states are independent, and each is
// computed whole by one thread, so the results do not depend on the split.
// The helper lives for one search; between steps it waits spinning briefly,
// then yielding (a step takes well under a millisecond).
class StepWorkers {
public:
    StepWorkers();
    ~StepWorkers();
    StepWorkers(const StepWorkers &) = delete;
    StepWorkers &operator=(const StepWorkers &) = delete;

    // transitionStates over all current states of frames, after
    // prepareTransition has filled scratch.
    void run(const TransitionFrames &frames, const UnitSearchSettings &settings,
             const double *joinWeights, const TransitionScratch &scratch, double *currentCosts,
             int *backPointers);

private:
    struct Job {
        const TransitionFrames *frames;
        const UnitSearchSettings *settings;
        const double *joinWeights;
        const TransitionScratch *scratch;
        double *currentCosts;
        int *backPointers;
    };
    void work(const Job &job);
    void helperLoop();

    Job job_{};
    std::atomic<int> next_{0};       // next chunk of current states to take
    std::atomic<long> posted_{0};    // steps handed out
    std::atomic<long> finished_{0};  // steps the helper has finished
    std::atomic<bool> quit_{false};
    std::thread helper_;
};
