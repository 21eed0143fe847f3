#pragma once

// The instruction sets the transition scan is compiled for. Every variant
// gives bit-identical results (same lanes, same order, no fused
// multiply-add); they differ only in speed.
enum class InstructionSet { sse2, avx2, avx512 };

// Whether this processor can run the variant (SSE2 always can on x86-64).
bool instructionSetAvailable(InstructionSet set);

// The variant the scan uses: the best the processor has, unless the
// environment variable FRAMEPICK_ISA (sse2, avx2 or avx512) names another one
// it can run, or forceInstructionSet chose one.
InstructionSet selectedInstructionSet();

// For tests and benchmarks: makes the scan use `set` from now on. Returns
// false, changing nothing, when the processor lacks it.
bool forceInstructionSet(InstructionSet set);

// "sse2", "avx2" or "avx512".
const char* instructionSetName(InstructionSet set);
