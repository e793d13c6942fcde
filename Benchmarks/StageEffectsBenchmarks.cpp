// One frame of the stage's music-driven effects from the analyser (Managed/Game/Effects): the
// analyser's eight bands, an equalizer of 64 bars with their peak markers (its own band split of
// the 1024 bins, the bars' easing and the markers' hold and fall) and 8 channel effects (a band
// channel each, shaped with scale, clamp and peak hold, into colour arithmetic), 100 frames from a
// managed loop, against the same arithmetic written in C++ over the same spectrum. The C++ loop is
// a bound: no array bounds checks, no field loads through managed objects, no component lookups.
// Each run makes the effects' objects and destroys them again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Benchmarks/MusicLikeSpectrum.h"
#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace
{
constexpr int kBins = 1024;
constexpr int kBands = 8;
constexpr int kBars = 64;
constexpr int kEffects = 8;
constexpr int kFrames = 100;
constexpr float kFrameTime = 0.016f;

std::vector<float> EffectsSpectrum() { return MusicLikeSpectrum(kBins, 17); }

struct EffectsTargets
{
    MonoMethod* make = nullptr;
    MonoMethod* frames = nullptr;
    MonoMethod* destroy = nullptr;
};

const EffectsTargets& GetEffectsTargets()
{
    static EffectsTargets s_Targets = [] {
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        EffectsTargets targets;
        MonoClass* klass = ToMonoClass(manager.GetMonoClass("EqualizerTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
        if (klass != nullptr)
        {
            targets.make = mono_class_get_method_from_name(klass, "Make", 1);
            targets.frames = mono_class_get_method_from_name(klass, "Frames", 1);
            targets.destroy = mono_class_get_method_from_name(klass, "Destroy", 0);
        }
        if (targets.make == nullptr || targets.frames == nullptr || targets.destroy == nullptr)
        {
            std::fprintf(stderr, "The stage effects benchmark's targets are missing\n");
            std::abort();
        }
        return targets;
    }();
    return s_Targets;
}

void Invoke(MonoMethod* method, void** arguments, const char* what)
{
    MonoObject* thrown = nullptr;
    mono_runtime_invoke(method, nullptr, arguments, &thrown);
    if (thrown != nullptr)
    {
        MonoString* text = mono_object_to_string(thrown, nullptr);
        char* message = text != nullptr ? mono_string_to_utf8(text) : nullptr;
        std::fprintf(stderr, "The stage effects benchmark's %s threw: %s\n", what, message != nullptr ? message : "?");
        mono_free(message);
        std::abort();
    }
}

void BM_StageEffects_ManagedFrames(benchmark::State& state)
{
    const EffectsTargets& targets = GetEffectsTargets();
    const std::vector<float> spectrum = EffectsSpectrum();
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_single_class(), spectrum.size());
    for (size_t k = 0; k < spectrum.size(); ++k)
        mono_array_set(array, float, k, spectrum[k]);
    void* makeArguments[] = {array};
    Invoke(targets.make, makeArguments, "set-up");
    int frames = kFrames;
    void* arguments[] = {&frames};
    for (auto _ : state)
    {
        MonoObject* thrown = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(targets.frames, nullptr, arguments, &thrown));
    }
    Invoke(targets.destroy, nullptr, "tear-down");
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_StageEffects_ManagedFrames)->Unit(benchmark::kMicrosecond);

// The band split over any count of bands: band i ends before N^((i+1)/B).
void SplitBands(const std::vector<float>& spectrum, float* bands, int count)
{
    const int n = static_cast<int>(spectrum.size());
    const float logN = std::log(static_cast<float>(n));
    int j = 0;
    for (int i = 0; i < count; ++i)
    {
        const float end = std::exp(logN * static_cast<float>(i + 1) / static_cast<float>(count));
        if (end <= static_cast<float>(j))
        {
            bands[i] = 0.0f;
            continue;
        }
        const float scale = 1.0f / (end - static_cast<float>(j));
        float sum = 0.0f;
        const int stop = std::min(n, static_cast<int>(std::ceil(end)));
        for (; j < stop; ++j)
            sum += spectrum[j];
        bands[i] = std::sqrt(scale * sum);
    }
}

struct NativeEffects
{
    std::vector<float> spectrum = EffectsSpectrum();
    float bands[kBands] = {};
    float barBands[kBars] = {};
    float bars[kBars] = {};
    float peaks[kBars] = {};
    float timers[kBars] = {};
    float held[kEffects] = {};
    float colours[kEffects][3] = {};

    NativeEffects()
    {
        std::fill(bars, bars + kBars, 8.0f);
        std::fill(peaks, peaks + kBars, 8.0f);
        for (auto& colour : colours)
            std::fill(colour, colour + 3, 0.5f);
    }

    float Frame()
    {
        SplitBands(spectrum, bands, kBands);
        SplitBands(spectrum, barBands, kBars);
        for (int i = 0; i < kBars; ++i)
        {
            bars[i] += (std::clamp(barBands[i] * 10.0f, 0.0f, 16.0f) - bars[i]) * 0.5f;
            if (peaks[i] - 1.0f < bars[i])
            {
                peaks[i] = bars[i] + 1.0f;
                timers[i] = 1.0f;
            }
            if (timers[i] > 0.0f)
                timers[i] = std::max(timers[i] - kFrameTime, 0.0f);
            else
                peaks[i] = std::max(peaks[i] - 1.0f, bars[i] + 1.0f);
        }
        float sum = peaks[0];
        for (int e = 0; e < kEffects; ++e)
        {
            const float level = std::sqrt(bands[e] * bands[e]);
            float v = std::clamp(level * 2.0f, 0.0f, 1.0f);
            v = std::max(v, held[e] * 0.98f);
            held[e] = v;
            for (float& channel : colours[e])
                channel = std::clamp(channel + v - 0.5f, 0.0f, 1.0f);
            sum += colours[e][0];
        }
        return sum;
    }
};

void BM_StageEffects_NativePeer(benchmark::State& state)
{
    NativeEffects effects;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int frame = 0; frame < kFrames; ++frame)
            sum += effects.Frame();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_StageEffects_NativePeer)->Unit(benchmark::kMicrosecond);
} // namespace
