// The game scripts' gradient noise (Managed/Game/Visual/GradientNoise.cs) over 1,000,000 points of
// a grid, from a managed loop, against stb's perlin noise in three dimensions (stb_perlin_noise3,
// Debian's libstb-dev) and the engine's own PerlinNoise2D in two, over the same points.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Meshes/Noise/PerlinNoise.h"
#include "Runtime/Mono/MonoIncludes.h"

#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>

namespace
{
constexpr int kSide = 1000;

MonoMethod* NoiseTarget(const char* name)
{
    MonoManager& manager = EnsureScriptWorldForBenchmarks();
    MonoClass* targets = ToMonoClass(manager.GetMonoClass("GradientNoiseTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
    MonoMethod* method = targets != nullptr ? mono_class_get_method_from_name(targets, name, 0) : nullptr;
    if (method == nullptr)
    {
        std::fprintf(stderr, "The gradient noise benchmark's target %s is missing\n", name);
        std::abort();
    }
    return method;
}

void RunManaged(benchmark::State& state, MonoMethod* method)
{
    for (auto _ : state)
    {
        MonoObject* thrown = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(method, nullptr, nullptr, &thrown));
        if (thrown != nullptr)
            state.SkipWithError("the managed loop threw");
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_GradientNoise_Managed2D(benchmark::State& state)
{
    static MonoMethod* const s_Method = NoiseTarget("Grid2D");
    RunManaged(state, s_Method);
}
BENCHMARK(BM_GradientNoise_Managed2D)->Unit(benchmark::kMillisecond);

void BM_GradientNoise_Managed3D(benchmark::State& state)
{
    static MonoMethod* const s_Method = NoiseTarget("Grid3D");
    RunManaged(state, s_Method);
}
BENCHMARK(BM_GradientNoise_Managed3D)->Unit(benchmark::kMillisecond);

// The engine's PerlinNoise2D over the same grid is BM_PerlinNoise2D (PerlinNoiseBenchmarks.cpp).

void BM_GradientNoise_StbPerlin3D(benchmark::State& state)
{
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
                sum += stb_perlin_noise3(i * 0.0371f, j * 0.0419f, 0.5f, 0, 0, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GradientNoise_StbPerlin3D)->Unit(benchmark::kMillisecond);
} // namespace
