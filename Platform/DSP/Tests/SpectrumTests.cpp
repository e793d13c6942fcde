// The spectrum: a sine at a bin's centre shows its amplitude in that bin under every window, and
// leaks little into bins far from it; a constant shows in bin 0 alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/DSP/Spectrum.h"

namespace
{
TEST(Spectrum, ASineAtABinCentreGivesItsAmplitudeThereUnderEveryWindow)
{
    const size_t bins = 64;
    std::vector<float> samples(bins * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * static_cast<float>(std::sin(6.283185307179586 * 8.0 * i / samples.size()));
    for (int window = 0; window <= 5; ++window)
    {
        std::vector<float> spectrum(bins, -1.0f);
        ComputeSpectrum(samples.data(), bins, window, spectrum.data());
        // The rectangular window puts it all in bin 8; the others spread a little to bins 7 and 9.
        EXPECT_NEAR(spectrum[8], 0.5f, window == 0 ? 1e-4f : 0.01f) << "window " << window;
        for (size_t k = 0; k < bins; ++k)
            if (k < 5 || k > 11)
                EXPECT_LT(spectrum[k], 0.01f) << "window " << window << " bin " << k;
    }
}

TEST(Spectrum, AConstantShowsInBinZeroAndWindowsHaveTheirShapes)
{
    std::vector<float> samples(16, 0.25f);
    std::vector<float> spectrum(8);
    ComputeSpectrum(samples.data(), 8, kSpectrumWindowRectangular, spectrum.data());
    EXPECT_NEAR(spectrum[0], 0.25f, 1e-6f);
    for (size_t k = 1; k < 8; ++k)
        EXPECT_NEAR(spectrum[k], 0.0f, 1e-6f) << k;

    EXPECT_FLOAT_EQ(SpectrumWindowWeight(kSpectrumWindowHanning, 0, 9), 0.0f);
    EXPECT_FLOAT_EQ(SpectrumWindowWeight(kSpectrumWindowHanning, 4, 9), 1.0f);
    EXPECT_FLOAT_EQ(SpectrumWindowWeight(kSpectrumWindowHamming, 0, 9), 0.08f);
    EXPECT_FLOAT_EQ(SpectrumWindowWeight(kSpectrumWindowTriangle, 2, 9), 0.5f);
    EXPECT_NEAR(SpectrumWindowWeight(kSpectrumWindowBlackman, 0, 9), 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(SpectrumWindowWeight(99, 3, 9), 1.0f);
}
} // namespace
