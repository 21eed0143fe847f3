#pragma once
// Speech-like FAP streams with a known truth, in the face units of the face
// that replays them: the jaw and lips opening at syllable rate, the lip
// corners rounding and spreading, the brows rising now and then. Values are
// displacements along the picture axes (right and down positive), so a
// dropping jaw is positive and a rising brow negative.
#include <vector>

#include "formats/fap_stream.h"

struct SpeechFapSettings {
    int frames = 250;
    double frameRate = 25;
    unsigned seed = 1;
    double syllableRate = 4.0; // openings a second
    // An open vowel: the lower lip drops about half the mouth-nose
    // separation, the chin a little less, the upper lip rises a little.
    double jaw = 400;          // chin drop at a full syllable, MNS units
    double lowerLip = 520;     // lower lip middle drop, MNS units
    double upperLip = 120;     // upper lip middle rise, MNS units
    double corners = 70;       // lip corner spread (and rounding), MW units
    double cornerRate = 0.4;   // rounding/spreading cycles a second
    double brows = 200;        // brow rise, ENS units
    double browEvery = 2.4;    // seconds between brow raises
};

// The value of every FAP (FAPU, before the file's scale) of every frame;
// frame 0 is the face at rest (all 0).
std::vector<std::vector<double>> speechFapValues(const SpeechFapSettings& settings);

// The stream as facereel's file holds it: facereel's mask, frame 0 the
// starting values (0), later frames scaled (x0.1 for some FAPs) and rounded.
FapStream speechFapStream(const SpeechFapSettings& settings);
