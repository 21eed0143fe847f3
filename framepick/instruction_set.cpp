#include "instruction_set.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// From FRAMEPICK_ISA when it names a variant this processor runs; an unknown
// or unavailable name falls back to the best one (the results are the same).
InstructionSet initialChoice()
{
    const char* wanted = std::getenv("FRAMEPICK_ISA");
    if (wanted != nullptr)
        for (InstructionSet set :
             {InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512})
            if (std::strcmp(wanted, instructionSetName(set)) == 0 && instructionSetAvailable(set))
                return set;
    return bestInstructionSet();
}

std::atomic<InstructionSet>& choice()
{
    static std::atomic<InstructionSet> chosen {initialChoice()};
    return chosen;
}

} // namespace

InstructionSet selectedInstructionSet()
{
    return choice().load(std::memory_order_relaxed);
}

bool forceInstructionSet(InstructionSet set)
{
    if (!instructionSetAvailable(set))
        return false;
    choice().store(set, std::memory_order_relaxed);
    return true;
}
