#pragma once
// A stretch of sound held whole in memory: interleaved float samples in
// [-1, 1], one or two channels.
#include <cstddef>
#include <vector>

struct AudioClip {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples; // channels values per sample frame

    size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};
