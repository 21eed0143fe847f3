#pragma once
// A test run once for each instruction set a kernel has a variant for,
// with that variant forced: `Force` is the kernel's own force function
// (false when the processor lacks the set, so the run is skipped), and the
// processor's best set is restored after each run.
#include <string>

#include <gtest/gtest.h>

#include "instruction_sets.h"

template <bool (*Force)(InstructionSet)>
class ForcedInstructionSet : public ::testing::TestWithParam<InstructionSet> {
protected:
    void SetUp() override
    {
        if (!Force(GetParam()))
            GTEST_SKIP() << "the processor lacks " << instructionSetName(GetParam());
    }
    void TearDown() override { Force(bestInstructionSet()); }
};

// The runs' names: the set's ("sse2", "avx2").
inline std::string instructionSetTestName(const ::testing::TestParamInfo<InstructionSet>& info)
{
    return instructionSetName(info.param);
}
