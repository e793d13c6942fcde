// The music analyser: the window, the spectra of known blocks, the block index and a failed
// allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "App/Main/FFTManager.h"

namespace
{
void FillBlock(CFFTManager& fft, int block, double (*sample)(int))
{
    // The offset counts floats, so block 3 starts at sample 3072. The 32768 byte buffer holds
    // eight blocks of 4096 bytes, which makes 7 the last block that fits.
    float* start = fft.waveBuffer() + block * 1024;
    for (int i = 0; i < 1024; ++i)
        start[i] = static_cast<float>(sample(i));
}

TEST(FFTManager, SizesAndWindow)
{
    CFFTManager fft;
    ASSERT_TRUE(fft.isUsable());
    EXPECT_EQ(fft.spectrumBufferSize(), 2048u);
    EXPECT_EQ(fft.waveBufferBlockSize(), 4096u);
    EXPECT_EQ(CFFTManager::waveBufferMaxSize(), 32768u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fft.waveBuffer()) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fft.spectrumBuffer()) % 16, 0u);
    // The window is a constant and three cosines of period 1024. At 0 their signs alternate:
    // 0.35875 - 0.48829 + 0.14128 - 0.01168 = 0.00006. At 512 all four add up to 1.
    const float* w = fft.window();
    EXPECT_NEAR(w[0], 0.00006, 1e-6);
    EXPECT_EQ(w[512], 1.0f);
    EXPECT_NEAR(w[1], 0.0000605, 1e-6);
    EXPECT_NEAR(w[1023], w[1], 1e-9);
}

TEST(FFTManager, ConstantBlockGivesTheWindowsCoefficients)
{
    CFFTManager fft;
    FillBlock(fft, 3, [](int) { return 1.0; });
    fft.setWaveBufferIndex(3);
    ASSERT_TRUE(fft.computeFFT());
    // Magnitudes are scaled by 2/1024, so bin 0 shows twice the constant term, 2 * 0.35875 =
    // 0.7175, and bins 1 to 3 show the cosine coefficients themselves.
    const float* s = fft.spectrumBuffer();
    EXPECT_NEAR(s[0], 0.7175, 1e-4);
    EXPECT_NEAR(s[1], 0.48829, 1e-5);
    EXPECT_NEAR(s[2], 0.14128, 1e-5);
    EXPECT_NEAR(s[3], 0.01168, 1e-5);
    for (int k = 4; k < 512; ++k)
        ASSERT_LT(s[k], 1e-5) << k;
}

TEST(FFTManager, SineOfTenCyclesPeaksAtBinTen)
{
    CFFTManager fft;
    FillBlock(fft, 0, [](int i) { return std::sin(2.0 * M_PI * 10.0 * i / 1024.0); });
    ASSERT_TRUE(fft.computeFFT());
    const float* s = fft.spectrumBuffer();
    // A unit sine moves the window's spectrum to bin 10: the constant term stands there, and half
    // of each cosine coefficient on either side, as 0.48829 / 2 = 0.244145.
    EXPECT_NEAR(s[10], 0.35875, 1e-4);
    EXPECT_NEAR(s[9], 0.244145, 1e-4);
    EXPECT_NEAR(s[11], 0.244145, 1e-4);
    EXPECT_NEAR(s[8], 0.07064, 1e-4);
    EXPECT_NEAR(s[12], 0.07064, 1e-4);
    EXPECT_LT(s[20], 1e-4);
}

TEST(FFTManager, OnlyIndicesZeroToSevenTransform)
{
    CFFTManager fft;
    FillBlock(fft, 7, [](int) { return 1.0; });
    fft.setWaveBufferIndex(7);
    ASSERT_TRUE(fft.computeFFT());
    EXPECT_NEAR(fft.spectrumBuffer()[0], 0.7175, 1e-4);
    for (int index : {8, -1, 1000})
    {
        fft.setWaveBufferIndex(index);
        EXPECT_FALSE(fft.computeFFT()) << index;
    }
    // A refused index neither counts as a transform nor touches the spectrum, which still holds
    // block 7's result.
    EXPECT_EQ(fft.transformCount(), 1);
    EXPECT_NEAR(fft.spectrumBuffer()[0], 0.7175, 1e-4);
}

// Fails the allocation numbered s_FailingAllocation (from 0) only.
int s_FailingAllocation = 0;
int s_Allocations = 0;
void* FailingAllocation(size_t alignment, size_t size)
{
    // The counter rises on each call, so later requests succeed again after the one that fails.
    return s_Allocations++ == s_FailingAllocation ? nullptr : std::aligned_alloc(alignment, size);
}

TEST(FFTManager, AnyFailedAllocationMakesItUnusable)
{
    // The six buffers in order: realp, imagp, window, windowed data, wave, spectrum.
    for (int failing = 0; failing < 6; ++failing)
    {
        s_FailingAllocation = failing;
        // The counter is shared by all managers and must restart before the constructor allocates.
        s_Allocations = 0;
        CFFTManager fft(&FailingAllocation);
        EXPECT_FALSE(fft.isUsable()) << failing;
        EXPECT_FALSE(fft.computeFFT()) << failing;
    }
}
} // namespace
