#include "speech_faps.h"

#include <cmath>
#include <random>

#include "fap/fap_file.h"

namespace {

// A raised-cosine bump of width `width` centred at `centre`.
double bump(double t, double centre, double width)
{
    const double u = (t - centre) / width;
    return std::fabs(u) >= 0.5 ? 0.0 : 0.5 + 0.5 * std::cos(2 * M_PI * u);
}

} // namespace

std::vector<std::vector<double>> speechFapValues(const SpeechFapSettings& s)
{
    // One loudness per syllable (0.4 to 1), and a short pause now and then.
    std::mt19937 random(s.seed);
    std::uniform_real_distribution<double> strength(0.4, 1.0);
    const double seconds = s.frames / s.frameRate;
    const int syllables = static_cast<int>(seconds * s.syllableRate) + 2;
    std::vector<double> syllable(syllables);
    for (int i = 0; i < syllables; ++i)
        syllable[i] = (i % 7 == 6) ? 0.0 : strength(random);

    std::vector<std::vector<double>> values(s.frames, std::vector<double>(kFapCount, 0.0));
    for (int k = 1; k < s.frames; ++k) {
        const double t = k / s.frameRate;
        // Syllables start half a period in, so the face is at rest at t = 0.
        const double phase = t * s.syllableRate;
        const int i = static_cast<int>(phase);
        const double open = syllable[i] * (0.5 - 0.5 * std::cos(2 * M_PI * phase));
        const double spread = std::sin(2 * M_PI * s.cornerRate * t);
        double brow = 0;
        for (double c = s.browEvery / 2; c < seconds + 1; c += s.browEvery)
            brow = std::max(brow, bump(t, c, 0.9));

        std::vector<double>& v = values[k];
        auto set = [&](int fap, double value) { v[fap - 1] = value; };
        set(3, s.jaw * open);  // open_jaw
        set(14, s.jaw * open); // thrust_jaw: the chin's own vertical
        for (int fap : {5, 16, 52})
            set(fap, s.lowerLip * open);
        for (int fap : {10, 11, 57, 58})
            set(fap, 0.8 * s.lowerLip * open);
        for (int fap : {4, 17, 51})
            set(fap, -s.upperLip * open);
        for (int fap : {8, 9, 55, 56})
            set(fap, -0.8 * s.upperLip * open);
        // Spreading moves the speaker's left corners right in the picture and
        // the right corners left; rounding the other way.
        set(6, s.corners * spread);
        set(53, s.corners * spread);
        set(7, -s.corners * spread);
        set(54, -s.corners * spread);
        for (int fap : {31, 32, 33, 34, 35, 36})
            set(fap, -s.brows * brow * (fap >= 35 ? 0.7 : 1.0));
    }
    return values;
}

FapStream speechFapStream(const SpeechFapSettings& s)
{
    const std::vector<std::vector<double>> values = speechFapValues(s);
    FapStream stream;
    stream.frameRate = s.frameRate;
    stream.frameCount = s.frames;
    int mask[kFapCount];
    fillFapMask(mask);
    for (int k = 0; k < s.frames; ++k) {
        FapFrame frame;
        frame.number = k;
        for (int n = 0; n < kFapCount; ++n) {
            frame.mask[n] = mask[n];
            if (mask[n])
                frame.value[n] =
                    k == 0 ? 0 : roundFapValue(values[k][n] * fapOutputScale(n + 1));
        }
        stream.frames.push_back(frame);
    }
    return stream;
}
