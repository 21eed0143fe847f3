#pragma once
// The x86-64 instruction sets this project's vector kernels are compiled
// for. A kernel keeps one variant per set and its own choice among them;
// every variant of a kernel gives the same bits, they differ only in speed.
#include <atomic>
#include <vector>

enum class InstructionSet { sse2, avx2, avx512 };

// Whether this processor can run the set (SSE2 always can on x86-64).
bool instructionSetAvailable(InstructionSet set);

// The widest set this processor runs.
InstructionSet bestInstructionSet();

// Every set this processor runs, narrowest first (for tests and benchmarks
// that try each variant).
std::vector<InstructionSet> availableInstructionSets();

// "sse2", "avx2" or "avx512".
const char* instructionSetName(InstructionSet set);

// One kernel's choice among its variants: set when first used, changed only
// by tests and benchmarks.
class InstructionSetChoice {
public:
    explicit InstructionSetChoice(InstructionSet initial)
        : chosen_(initial)
    {
    }
    InstructionSet selected() const { return chosen_.load(std::memory_order_relaxed); }
    // Makes the kernel use `set` from now on; false, changing nothing, when
    // the processor lacks it.
    bool force(InstructionSet set);

private:
    std::atomic<InstructionSet> chosen_;
};
