/*
 * Turns a block of samples into windowed, scaled magnitudes. ComputeSpectrum fetches the cached
 * plan for its size, weights the samples into the plan's own input, runs FFTW and scales the
 * result by the window's sum. Plans and weights are built on first use and kept in a
 * function-local static map that no lock guards, so calls must not overlap.
 */
#include "Platform/DSP/Spectrum.h"

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <map>
#include <vector>

namespace
{
constexpr double kTwoPi = 6.283185307179586;

// One plan per transform size with its buffers.
struct SpectrumPlan
{
    // The FFTW plan stores the addresses of both buffers, so neither vector may be resized or
    // replaced afterwards. A real transform of n points yields n / 2 + 1 coefficients.
    explicit SpectrumPlan(size_t n) : input(n), output(n / 2 + 1)
    {
        plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), input.data(), reinterpret_cast<fftwf_complex*>(output.data()),
                                     FFTW_ESTIMATE);
    }
    ~SpectrumPlan() { fftwf_destroy_plan(plan); }
    SpectrumPlan(const SpectrumPlan&) = delete;
    SpectrumPlan& operator=(const SpectrumPlan&) = delete;
    std::vector<float> input;
    std::vector<std::complex<float>> output;
    fftwf_plan plan = nullptr;
    // Each window's weights for this size and their sum, made on first use.
    std::map<int, std::pair<std::vector<float>, double>> windows;
};

SpectrumPlan& PlanOfSize(size_t n)
{
    static std::map<size_t, SpectrumPlan> plans;
    auto it = plans.find(n);
    // try_emplace builds the plan inside the map node, since the type cannot be copied; map nodes
    // do not move, so returned references outlive later insertions.
    if (it == plans.end())
        it = plans.try_emplace(n, n).first;
    return it->second;
}
} // namespace

float SpectrumWindowWeight(int window, size_t i, size_t n)
{
    if (n < 2)
        return 1.0f;
    const double x = static_cast<double>(i) / static_cast<double>(n - 1);
    switch (window)
    {
    case kSpectrumWindowTriangle:
        return static_cast<float>(1.0 - std::fabs(2.0 * x - 1.0));
    case kSpectrumWindowHamming:
        return static_cast<float>(0.54 - 0.46 * std::cos(kTwoPi * x));
    case kSpectrumWindowHanning:
        return static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * x));
    case kSpectrumWindowBlackman:
        return static_cast<float>(0.42 - 0.5 * std::cos(kTwoPi * x) + 0.08 * std::cos(2.0 * kTwoPi * x));
    case kSpectrumWindowBlackmanHarris:
        return static_cast<float>(0.35875 - 0.48829 * std::cos(kTwoPi * x) + 0.14128 * std::cos(2.0 * kTwoPi * x) -
                                  0.01168 * std::cos(3.0 * kTwoPi * x));
    default:
        return 1.0f;
    }
}

void ComputeSpectrum(const float* samples, size_t binCount, int window, float* bins)
{
    if (binCount == 0)
        return;
    const size_t n = binCount * 2;
    SpectrumPlan& plan = PlanOfSize(n);
    if (window < kSpectrumWindowRectangular || window > kSpectrumWindowBlackmanHarris)
        window = kSpectrumWindowRectangular;
    auto found = plan.windows.find(window);
    if (found == plan.windows.end())
    {
        std::vector<float> weights(n);
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            weights[i] = SpectrumWindowWeight(window, i, n);
            sum += weights[i];
        }
        found = plan.windows.emplace(window, std::make_pair(std::move(weights), sum)).first;
    }
    const float* weights = found->second.first.data();
    const double weightSum = found->second.second;
    for (size_t i = 0; i < n; ++i)
        plan.input[i] = samples[i] * weights[i];
    fftwf_execute(plan.plan);
    // A sine of amplitude A gives its bin A x sum / 2, hence the 2: with 128 unweighted samples
    // and A = 0.5 the raw magnitude is 32, and 32 x 2 / 128 = 0.5. The sum is 0 for a triangle of
    // two samples.
    const float scale = weightSum > 0.0 ? static_cast<float>(2.0 / weightSum) : 0.0f;
    for (size_t k = 0; k < binCount; ++k)
    {
        const float re = plan.output[k].real(), im = plan.output[k].imag();
        // Bin 0 has no mirrored twin, so it takes half the scale: 16 samples of 0.25 sum to 4, and
        // 4 x 1 / 16 = 0.25.
        bins[k] = std::sqrt(re * re + im * im) * (k == 0 ? scale * 0.5f : scale);
    }
}
