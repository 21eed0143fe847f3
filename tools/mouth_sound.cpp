/*
 * Adds up sine harmonics for each sample and scales the sum by the mouth opening at that moment.
 * The sum of 1/h bounds the harmonics, so samples stay within -0.5 and 0.5.
 */
#include "mouth_sound.h"

#include <algorithm>
#include <cmath>

AudioClip mouthSound(const std::vector<double>& opening, double fps, int sampleRate)
{
    AudioClip clip;
    clip.sampleRate = sampleRate;
    clip.channels = 1;
    const long samples = std::lround(opening.size() * sampleRate / fps);
    clip.samples.assign(static_cast<size_t>(samples), 0.0f);
    double largest = 0;
    for (double o : opening)
        largest = std::max(largest, o);
    // Returns the zero-filled clip at full length and keeps the division by largest below from
    // dividing by zero.
    if (!(largest > 0))
        return clip;
    const double f0 = 120.0;
    const int harmonics = static_cast<int>(3000 / f0);
    double norm = 0;
    for (int h = 1; h <= harmonics; ++h)
        norm += 1.0 / h;
    for (long i = 0; i < samples; ++i) {
        // The frame time this sample falls at, and the opening there.
        const double at = i * fps / sampleRate;
        // Stays below opening.size(), since the last sample falls before the end of the last
        // frame. At 25 fps and 16000 Hz, sample 320 gives 0.5: frame 0, halfway to frame 1.
        const size_t k = static_cast<size_t>(at);
        const double next = k + 1 < opening.size() ? opening[k + 1] : opening[k];
        const double open = opening[k] + (next - opening[k]) * (at - k);
        const double envelope = 0.5 * std::max(0.0, open) / largest;
        const double t = static_cast<double>(i) / sampleRate;
        double buzz = 0;
        for (int h = 1; h <= harmonics; ++h)
            buzz += std::sin(2 * M_PI * f0 * h * t) / h;
        clip.samples[static_cast<size_t>(i)] = static_cast<float>(envelope * buzz / norm);
    }
    return clip;
}
