#pragma once
// How far a recovered FAP stream agrees with the stream it was made from, per
// group of FAPs: correlation, the lag of the best correlation, RMS error.
#include <string>
#include <vector>

#include "formats/fap_stream.h"

struct FapGroup {
    std::string name;
    std::vector<int> faps;
};

// jaw (3, 14), inner lips (4, 5, 8-11, 16, 17), outer lips (51, 52, 55-58),
// lip corners (6, 7, 53, 54), brows (31-36).
std::vector<FapGroup> fapGroups();

struct GroupAgreement {
    int fapsCompared = 0;   // FAPs of the group that move in the input
    double correlation = 0; // mean over those FAPs, same frames
    int bestLag = 0;        // frames the recovered stream lags (positive: later)
    double bestCorrelation = 0;
    double rms = 0;         // FAPU, same frames, over every FAP and frame
    double bestLagRms = 0;  // FAPU, the recovered stream shifted by bestLag, over the
                            // frames both then cover: the error that is not delay
    double range = 0;       // mean of the input's ranges (max - min), FAPU
    // At bestLag, each FAP's recovered change against its input change as
    // gain * input + offset (one least-squares gain for the group, an
    // offset per FAP): gain below 1 is a movement found too small (the
    // filter's flattening, the predictor's under-reading); what is left
    // after it, residualRms (FAPU), is neither delay nor gain: jitter,
    // whole-pixel steps, a shape the input does not have.
    double gain = 0;
    double residualRms = 0;
};

// Compares the change since frame 0 (FAPU, fapview's rule) of every FAP of
// `group` over the frames both streams hold, from frame `skip` on (facereel's
// filter starts every FAP at 0 and takes about 15 frames to settle on a FAP's
// starting value: that climb is no movement of the face); lags searched up
// to `maxLag`.
GroupAgreement compareGroup(const FapStream& input, const FapStream& recovered,
                            const FapGroup& group, int maxLag, int skip);
