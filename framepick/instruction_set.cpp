#include "instruction_set.h"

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

InstructionSetChoice& choice()
{
    static InstructionSetChoice chosen(initialChoice());
    return chosen;
}

} // namespace

InstructionSet selectedInstructionSet()
{
    return choice().selected();
}

bool forceInstructionSet(InstructionSet set)
{
    return choice().force(set);
}
