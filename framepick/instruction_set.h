#pragma once
// Which variant of the transition scan runs (instruction_sets.h): every
// variant gives bit-identical results (same lanes, same order, no fused
// multiply-add); they differ only in speed.
#include "instruction_sets.h"

// The variant the scan uses: the best the processor has, unless the
// environment variable FRAMEPICK_ISA (sse2, avx2 or avx512) names another one
// it can run, or forceInstructionSet chose one.
InstructionSet selectedInstructionSet();

// For tests and benchmarks: makes the scan use `set` from now on. Returns
// false, changing nothing, when the processor lacks it.
bool forceInstructionSet(InstructionSet set);
