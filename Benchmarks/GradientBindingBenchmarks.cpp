// Gradient.Evaluate as a script calls it: 1,000,000 calls from a managed loop through the internal
// call (the managed gradient's native gradient, the integer evaluation, bytes to floats), against
// the float lerp reference (ReferenceGradient.h) evaluating the same keys at the same times
// 1,000,000 times in C++. The managed side also pays the loop and the call across the boundary,
// which the reference does not.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Benchmarks/ReferenceGradient.h"
#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Mono/GradientBindings.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace
{
constexpr int kGradientCalls = 1000000;
constexpr int kGradientTimes = 4096; // a power of two, indexed with a mask

std::vector<float> GradientBenchmarkTimes()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> time(0.0f, 1.0f);
    std::vector<float> times(kGradientTimes);
    for (float& t : times)
        t = time(rng);
    return times;
}

struct GradientWorld
{
    MonoMethod* loop = nullptr;
    MonoObject* gradient = nullptr;
    MonoArray* times = nullptr;
    uint32_t gradientHandle = 0;
    uint32_t timesHandle = 0;
};

const GradientWorld& GetGradientWorld()
{
    static GradientWorld s_World = [] {
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        AddInternalCallTable(GetGradientInternalCalls().calls, GetGradientInternalCalls().count);
        GradientWorld world;
        MonoClass* targets = ToMonoClass(manager.GetMonoClass("GradientTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
        MonoMethod* make = targets != nullptr ? mono_class_get_method_from_name(targets, "Make", 0) : nullptr;
        world.loop = targets != nullptr ? mono_class_get_method_from_name(targets, "EvaluateMany", 3) : nullptr;
        MonoObject* thrown = nullptr;
        world.gradient = make != nullptr ? mono_runtime_invoke(make, nullptr, nullptr, &thrown) : nullptr;
        if (world.loop == nullptr || world.gradient == nullptr || thrown != nullptr)
        {
            std::fprintf(stderr, "The gradient benchmark's targets are missing\n");
            std::abort();
        }
        const std::vector<float> times = GradientBenchmarkTimes();
        world.times = mono_array_new(mono_domain_get(), mono_get_single_class(), times.size());
        for (size_t i = 0; i < times.size(); ++i)
            mono_array_set(world.times, float, i, times[i]);
        // Held for the program's life: the collector must not take them between iterations.
        world.gradientHandle = mono_gchandle_new(world.gradient, 1);
        world.timesHandle = mono_gchandle_new(reinterpret_cast<MonoObject*>(world.times), 1);
        return world;
    }();
    return s_World;
}

void BM_GradientEvaluateBinding_Million(benchmark::State& state)
{
    const GradientWorld& world = GetGradientWorld();
    int count = kGradientCalls;
    void* arguments[] = {world.gradient, world.times, &count};
    MonoObject* thrown = nullptr;
    // Once outside the timing: the first call compiles the loop and binds the internal call.
    mono_runtime_invoke(world.loop, nullptr, arguments, &thrown);
    if (thrown != nullptr)
    {
        state.SkipWithError("the managed loop threw");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(mono_runtime_invoke(world.loop, nullptr, arguments, &thrown));
    state.SetItemsProcessed(state.iterations() * kGradientCalls);
}

void BM_GradientReference_Million(benchmark::State& state)
{
    const ReferenceGradient gradient = MakeReferenceGradient();
    const std::vector<float> times = GradientBenchmarkTimes();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kGradientCalls; ++i)
        {
            const ColorRGBA32 c = gradient.Evaluate(times[i & (kGradientTimes - 1)]);
            sum += c.r / 255.0f + c.g / 255.0f + c.b / 255.0f + c.a / 255.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kGradientCalls);
}
} // namespace

BENCHMARK(BM_GradientEvaluateBinding_Million)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradientReference_Million)->Unit(benchmark::kMillisecond);
