#pragma once
// A syllable-like sound for a generated sentence: a voiced buzz whose
// loudness follows the mouth's opening, so that picture and sound can be
// checked against each other.
#include <vector>

#include "audio_clip.h"

// `opening` holds the mouth opening of every frame (any unit); frame k shows
// the face at time k / fps. The sound is mono at `sampleRate`, exactly
// frames / fps long: a 120 Hz buzz (harmonics falling as 1/h up to 3 kHz)
// whose amplitude is 0.5 times the opening, linearly interpolated between
// frame times, relative to the sentence's largest opening. Silence when the
// mouth never opens.
AudioClip mouthSound(const std::vector<double>& opening, double fps, int sampleRate);
