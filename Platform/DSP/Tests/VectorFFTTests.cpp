// The packed real FFT against the DFT's definition, and its set-up's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "Platform/DSP/VectorFFT.h"

namespace
{
// Sixteen samples go through the split and the forward transform, then each coefficient is
// compared with a DFT summed directly in double precision.
TEST(VectorFFT, PackedForwardIsTwiceTheDFTWithNyquistInImagZero)
{
    const size_t n = 16;
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(std::sin(0.7 * i) + 0.25 * (i % 3) - 0.1);
    std::vector<float> realp(n / 2), imagp(n / 2);
    VectorComplexToSplit(x.data(), {realp.data(), imagp.data()}, n / 2);
    EXPECT_EQ(realp[1], x[2]);
    EXPECT_EQ(imagp[1], x[3]);
    const std::unique_ptr<RealFFTSetup> setup = RealFFTSetup::Create(4);
    ASSERT_NE(setup, nullptr);
    setup->Forward({realp.data(), imagp.data()});
    // The loop includes n / 2 = 8, although the split arrays hold only 8 pairs: that Nyquist value
    // is real and sits in imagp[0], beside the DC value in realp[0].
    for (size_t k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (size_t j = 0; j < n; ++j)
            sum += static_cast<double>(x[j]) * std::polar(1.0, -2.0 * M_PI * double(j * k) / double(n));
        if (k == 0)
            EXPECT_NEAR(realp[0], 2.0 * sum.real(), 1e-4);
        else if (k == n / 2)
            EXPECT_NEAR(imagp[0], 2.0 * sum.real(), 1e-4);
        else
        {
            EXPECT_NEAR(realp[k], 2.0 * sum.real(), 1e-4) << k;
            EXPECT_NEAR(imagp[k], 2.0 * sum.imag(), 1e-4) << k;
        }
    }
}

TEST(VectorFFT, SetupSizesAndTheElementWiseRoutines)
{
    // The values just outside 1..24 must give null; 10 gives 2^10 = 1024 points.
    EXPECT_EQ(RealFFTSetup::Create(0), nullptr);
    EXPECT_EQ(RealFFTSetup::Create(25), nullptr);
    EXPECT_EQ(RealFFTSetup::Create(10)->Size(), 1024u);
    const float a[3] = {3.0f, -1.0f, 0.5f}, b[3] = {4.0f, 2.0f, -2.0f};
    float out[3];
    // The expected values can be checked by hand: -1 x 2 = -2, sqrt(9 + 16) = 5 and 3 x 0.5 = 1.5.
    VectorMultiply(a, b, out, 3);
    EXPECT_EQ(out[1], -2.0f);
    VectorDistance(a, b, out, 3);
    EXPECT_FLOAT_EQ(out[0], 5.0f);
    VectorScalarMultiply(a, 0.5f, out, 3);
    EXPECT_EQ(out[0], 1.5f);
}
} // namespace
