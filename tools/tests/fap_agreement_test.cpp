// The closed loop's measure: a recovered stream against its input, per FAP
// group, on a speech-like stream with a known truth.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "fap_agreement.h"
#include "speech_faps.h"

namespace {

const FapGroup& group(const char* name)
{
    static const std::vector<FapGroup> groups = fapGroups();
    for (const FapGroup& g : groups)
        if (g.name == name)
            return g;
    throw std::runtime_error(name);
}

// `stream` with every frame after frame 0 taking the values of `lag` frames
// earlier (the first ones held): a recovery that comes late.
FapStream delayed(const FapStream& stream, int lag)
{
    FapStream late = stream;
    for (size_t k = 1; k < late.frames.size(); ++k) {
        const size_t from = k > static_cast<size_t>(lag) ? k - lag : 1;
        std::copy(std::begin(stream.frames[from].value), std::end(stream.frames[from].value),
                  std::begin(late.frames[k].value));
    }
    return late;
}

} // namespace

TEST(FapAgreement, SameStreamAgreesAndALateOneShowsItsLag)
{
    SpeechFapSettings settings;
    settings.frames = 200;
    const FapStream input = speechFapStream(settings);
    for (const char* name : {"jaw", "inner lips", "lip corners", "brows"}) {
        SCOPED_TRACE(name);
        const GroupAgreement same = compareGroup(input, input, group(name), 5, 15);
        EXPECT_GT(same.fapsCompared, 0);
        EXPECT_NEAR(same.correlation, 1.0, 1e-9);
        EXPECT_EQ(same.bestLag, 0);
        EXPECT_NEAR(same.rms, 0.0, 1e-9);
        EXPECT_NEAR(same.bestLagRms, 0.0, 1e-9);
        EXPECT_GT(same.range, 0.0);

        const GroupAgreement late = compareGroup(input, delayed(input, 2), group(name), 5, 15);
        EXPECT_EQ(late.bestLag, 2);
        EXPECT_NEAR(late.bestCorrelation, 1.0, 0.05);
        EXPECT_LT(late.correlation, late.bestCorrelation);
        EXPECT_GT(late.rms, 0.0);
        // Shifted back by its lag, the late stream is the input again.
        EXPECT_NEAR(late.bestLagRms, 0.0, 1e-9);
        EXPECT_NEAR(same.gain, 1.0, 1e-9);
        EXPECT_NEAR(late.gain, 1.0, 1e-9);
        EXPECT_NEAR(late.residualRms, 0.0, 1e-6);
    }
}

TEST(FapAgreement, AMovementFoundTooSmallAndLateShowsItsGain)
{
    // Every change since frame 0 at 60 %, two frames late, every FAP also
    // off by a constant: the gain is 0.6 and nothing is left after gain,
    // offset and lag but the stored integers' rounding.
    SpeechFapSettings settings;
    settings.frames = 200;
    const FapStream input = speechFapStream(settings);
    FapStream small = delayed(input, 2);
    for (size_t k = 1; k < small.frames.size(); ++k)
        for (int i = 0; i < kFapCount; ++i)
            small.frames[k].value[i] =
                input.frames[0].value[i] +
                static_cast<int>(std::lround(0.6 * (small.frames[k].value[i] -
                                                    input.frames[0].value[i]))) +
                (small.frames[k].mask[i] ? 7 : 0);
    for (const char* name : {"jaw", "inner lips", "brows"}) {
        SCOPED_TRACE(name);
        const GroupAgreement g = compareGroup(input, small, group(name), 5, 15);
        EXPECT_EQ(g.bestLag, 2);
        EXPECT_NEAR(g.gain, 0.6, 0.01);
        EXPECT_GT(g.bestLagRms, 0.1 * g.range);
        EXPECT_LT(g.residualRms, 0.02 * g.range);
    }
}

TEST(FapAgreement, NothingToCompareInStreamsNoLongerThanTheSettling)
{
    SpeechFapSettings settings;
    settings.frames = 10;
    const FapStream input = speechFapStream(settings);
    for (int skip : {8, 10, 15}) {
        const GroupAgreement g = compareGroup(input, input, group("jaw"), 5, skip);
        EXPECT_EQ(g.fapsCompared, 0) << skip;
    }
}
