#include "instruction_set.h"

#include <cstdlib>
#include <cstring>

namespace {

// From FRAMEPICK_ISA when it names a variant this processor runs; an unknown
// or unavailable name falls back to the best one (the results are the same).
InstructionSet initialChoice()
{
    const char* wanted = std::getenv("FRAMEPICK_ISA");
    if (wanted != nullptr)
        for (InstructionSet set : availableInstructionSets())
            if (std::strcmp(wanted, instructionSetName(set)) == 0)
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
