/*
 * Asks the processor at run time which vector instruction sets it can run. The widest-set pick,
 * the list and force() all rest on that one test, so a new set needs its case there first.
 */
#include "instruction_sets.h"

bool instructionSetAvailable(InstructionSet set)
{
    switch (set) {
    case InstructionSet::sse2:
        return true;
    case InstructionSet::avx2:
        return __builtin_cpu_supports("avx2");
    // Only the foundation subset is tested, so an avx512 variant must not use extensions such as
    // BW or DQ.
    case InstructionSet::avx512:
        return __builtin_cpu_supports("avx512f");
    }
    return false;
}

InstructionSet bestInstructionSet()
{
    // Tested from widest to narrowest, since the first hit is returned.
    if (instructionSetAvailable(InstructionSet::avx512))
        return InstructionSet::avx512;
    if (instructionSetAvailable(InstructionSet::avx2))
        return InstructionSet::avx2;
    return InstructionSet::sse2;
}

std::vector<InstructionSet> availableInstructionSets()
{
    std::vector<InstructionSet> sets;
    for (InstructionSet set : {InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512})
        if (instructionSetAvailable(set))
            sets.push_back(set);
    return sets;
}

const char* instructionSetName(InstructionSet set)
{
    switch (set) {
    case InstructionSet::sse2:
        return "sse2";
    case InstructionSet::avx2:
        return "avx2";
    case InstructionSet::avx512:
        return "avx512";
    }
    return "?";
}

bool InstructionSetChoice::force(InstructionSet set)
{
    if (!instructionSetAvailable(set))
        return false;
    chosen_.store(set, std::memory_order_relaxed);
    return true;
}
