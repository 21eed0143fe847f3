#pragma once
// The x86-64 instruction sets this project's vector kernels are compiled
// for. A kernel keeps one variant per set and its own choice among them;
// every variant of a kernel gives the same bits, they differ only in speed.
enum class InstructionSet { sse2, avx2, avx512 };

// Whether this processor can run the set (SSE2 always can on x86-64).
bool instructionSetAvailable(InstructionSet set);

// The widest set this processor runs.
InstructionSet bestInstructionSet();

// "sse2", "avx2" or "avx512".
const char* instructionSetName(InstructionSet set);
