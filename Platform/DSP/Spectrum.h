#pragma once
// The magnitude spectrum of a block of samples, through FFTW3's real transform.
//
// ComputeSpectrum takes 2 x binCount samples (the oldest first), multiplies them by the window and
// writes binCount magnitudes: bin k covers the frequency k x rate / (2 x binCount). The magnitudes
// are scaled by the window's sum so that a sine of amplitude A whose frequency is a bin's centre
// gives A in that bin, under every window.
//
// The windows, numbered as scripts number them: 0 rectangular, 1 triangle, 2 Hamming, 3 Hann,
// 4 Blackman, 5 Blackman-Harris; another number counts as rectangular.
//
// Plans are made once per size and kept; main thread only (FFTW's planner is not thread-safe).

#include <cstddef>

enum SpectrumWindow
{
    kSpectrumWindowRectangular = 0,
    kSpectrumWindowTriangle = 1,
    kSpectrumWindowHamming = 2,
    kSpectrumWindowHanning = 3,
    kSpectrumWindowBlackman = 4,
    kSpectrumWindowBlackmanHarris = 5,
};

// The window's weight of sample i of n.
float SpectrumWindowWeight(int window, size_t i, size_t n);

// Fills bins[0..binCount) from samples[0..2 x binCount); nothing for binCount 0.
void ComputeSpectrum(const float* samples, size_t binCount, int window, float* bins);
