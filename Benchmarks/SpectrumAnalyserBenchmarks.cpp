// The game scripts' spectrum analyser (Managed/Game/Base/SpectrumAnalyser.cs): its three passes
// over 1024 bins (logarithmic bands, spread, peak count), 1,000 times from a managed loop, against
// the same loops written in C++ over the same spectrum. The C++ loops are a bound: they pay no
// array bounds checks and no field loads through the managed object.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Benchmarks/MusicLikeSpectrum.h"
#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace
{
// Times 1,000 analyser passes per benchmark iteration, once through a Mono method and once in
// native code, both fed by AnalyserSpectrum. On the managed path, GetAnalyserWorld starts the
// script world, hands the spectrum to Make and keeps the handle of AnalyseMany, which the
// benchmark then invokes with a pass count alone. Make therefore has to run before the first
// AnalyseMany. On the native path, NativeAnalyser holds its own spectrum and runs its three loops
// in turn.
constexpr int kBins = 1024;
// Used by the C++ loops alone: neither managed call receives it, so changing it here changes only
// the native work.
constexpr int kBands = 8;
constexpr int kPasses = 1000;

std::vector<float> AnalyserSpectrum() { return MusicLikeSpectrum(kBins, 11); }

struct AnalyserWorld
{
    MonoMethod* loop = nullptr;
};

const AnalyserWorld& GetAnalyserWorld()
{
    // The static's initialiser runs on the first call only, so later calls reuse the same method
    // handle and Make is not invoked again.
    static AnalyserWorld s_World = [] {
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        AnalyserWorld world;
        MonoClass* targets = ToMonoClass(manager.GetMonoClass("AnalyserTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
        MonoMethod* make = targets != nullptr ? mono_class_get_method_from_name(targets, "Make", 1) : nullptr;
        world.loop = targets != nullptr ? mono_class_get_method_from_name(targets, "AnalyseMany", 1) : nullptr;
        if (make == nullptr || world.loop == nullptr)
        {
            std::fprintf(stderr, "The analyser benchmark's targets are missing\n");
            std::abort();
        }
        const std::vector<float> spectrum = AnalyserSpectrum();
        MonoArray* array = mono_array_new(mono_domain_get(), mono_get_single_class(), spectrum.size());
        for (size_t k = 0; k < spectrum.size(); ++k)
            mono_array_set(array, float, k, spectrum[k]);
        // Mono takes a reference-type argument as the object pointer itself, whereas the int for
        // AnalyseMany is passed by its address.
        void* arguments[] = {array};
        MonoObject* thrown = nullptr;
        mono_runtime_invoke(make, nullptr, arguments, &thrown);
        if (thrown != nullptr)
        {
            std::fprintf(stderr, "The analyser benchmark's analyser could not be made\n");
            std::abort();
        }
        return world;
    }();
    return s_World;
}

void BM_SpectrumAnalyser_ManagedPasses(benchmark::State& state)
{
    // Fetched ahead of the timed loop, so that script start-up and the Make call stay out of the
    // measurement.
    const AnalyserWorld& world = GetAnalyserWorld();
    int passes = kPasses;
    void* arguments[] = {&passes};
    for (auto _ : state)
    {
        MonoObject* thrown = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(world.loop, nullptr, arguments, &thrown));
    }
    state.SetItemsProcessed(state.iterations() * kPasses);
}
BENCHMARK(BM_SpectrumAnalyser_ManagedPasses);

// The same three loops in C++.
struct NativeAnalyser
{
    std::vector<float> spectrum = AnalyserSpectrum();
    float bands[kBands] = {};
    float spread = 0.0f;
    float peakCount = 0.0f;

    void Bands()
    {
        const int n = static_cast<int>(spectrum.size());
        const float logN = std::log(static_cast<float>(n));
        int j = 0;
        for (int i = 0; i < kBands; ++i)
        {
            // Band edges are spaced evenly in the logarithm: with 1024 bins and 8 bands they are
            // 1024^(1/8) = 2.38, then 5.66, 13.45 and so on up to 1024. The first band sums bins 0
            // to 2 and the second bins 3 to 5.
            const float end = std::exp(logN * static_cast<float>(i + 1) / kBands);
            // With few bins an earlier band may already have passed this edge; the band is then
            // zero, which keeps the divisor below positive.
            if (end <= static_cast<float>(j))
            {
                bands[i] = 0.0f;
                continue;
            }
            const float scale = 1.0f / (end - static_cast<float>(j));
            float sum = 0.0f;
            // The test against n stops the last band at the end of the spectrum even if rounding
            // puts its edge slightly above n.
            while (static_cast<float>(j) < end && j < n)
                sum += spectrum[j++];
            bands[i] = std::sqrt(scale * sum);
        }
    }
    void Spread()
    {
        float sum = 0.0f, squares = 0.0f;
        for (float v : spectrum)
        {
            sum += v;
            squares += v * v;
        }
        const float n = static_cast<float>(spectrum.size());
        const float variance = squares / n - (sum / n) * (sum / n);
        // Rounding can make the variance of a flat spectrum slightly negative; clamping it to zero
        // gives minus infinity instead of NaN.
        spread = std::log(variance > 0.0f ? variance : 0.0f);
    }
    void Peaks()
    {
        int peaks = 0;
        float top = 0.0f, previous = 0.0f;
        for (float v : spectrum)
        {
            // A peak counts at the first bin that does not rise, provided the climb topped 0.01:
            // 0.5, 0.8, 0.3, 0.2 counts once, at 0.3. A climb that lasts to the final bin is not
            // counted.
            if (v - previous > 0.0f)
                top = std::max(top, v);
            else if (top > 0.01f)
            {
                ++peaks;
                top = 0.0f;
            }
            previous = v;
        }
        peakCount = static_cast<float>(peaks);
    }
};

void BM_SpectrumAnalyser_NativePeer(benchmark::State& state)
{
    NativeAnalyser analyser;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int pass = 0; pass < kPasses; ++pass)
        {
            analyser.Bands();
            analyser.Spread();
            analyser.Peaks();
            benchmark::DoNotOptimize(analyser.bands);
            sum += analyser.bands[0] + analyser.peakCount;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Items are passes, not iterations, as in the managed row, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kPasses);
}
BENCHMARK(BM_SpectrumAnalyser_NativePeer);
} // namespace
