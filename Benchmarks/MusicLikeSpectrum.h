#pragma once
// A music-like magnitude spectrum for the rows that feed an analyser: magnitudes falling with the
// frequency, with noise from a seeded generator (the same spectrum in every run).
#include <random>
#include <vector>

inline std::vector<float> MusicLikeSpectrum(int bins, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(0.5f, 1.5f);
    std::vector<float> spectrum(static_cast<size_t>(bins));
    for (int k = 0; k < bins; ++k)
        spectrum[static_cast<size_t>(k)] = noise(rng) * 0.2f / (1.0f + k * 0.05f);
    return spectrum;
}
