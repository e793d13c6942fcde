// A script's bone pass over 1,000,000 bones (world rotation and position from the parent's and the
// local pose, parent i / 2) with the engine's managed Vector3 and Quaternion
// (Benchmarks/Managed/BoneMathTargets.cs), against the same pass with the class library's
// System.Numerics.Vectors in the same runtime, and with GLM in C++. The managed maths widens every
// operation to double and rounds once per stored component; the peers stay in single precision.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace
{
constexpr int kBones = 1000000;

MonoMethod* BoneMethod(const char* name)
{
    static MonoClass* s_Targets = [] {
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        MonoClass* targets = ToMonoClass(manager.GetMonoClass("BoneMathTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
        MonoMethod* prepare = targets != nullptr ? mono_class_get_method_from_name(targets, "Prepare", 0) : nullptr;
        MonoObject* thrown = nullptr;
        if (prepare != nullptr)
            mono_runtime_invoke(prepare, nullptr, nullptr, &thrown);
        if (prepare == nullptr || thrown != nullptr)
        {
            std::fprintf(stderr, "The bone maths benchmark's targets are missing\n");
            std::abort();
        }
        return targets;
    }();
    return mono_class_get_method_from_name(s_Targets, name, 0);
}

void RunManaged(benchmark::State& state, const char* name)
{
    MonoMethod* pass = BoneMethod(name);
    MonoObject* thrown = nullptr;
    // Once outside the timing: the first call compiles the loop.
    mono_runtime_invoke(pass, nullptr, nullptr, &thrown);
    if (pass == nullptr || thrown != nullptr)
    {
        state.SkipWithError("the managed pass is missing or threw");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(mono_runtime_invoke(pass, nullptr, nullptr, &thrown));
    state.SetItemsProcessed(state.iterations() * kBones);
}

void BM_BoneMath_EngineManaged(benchmark::State& state) { RunManaged(state, "Engine"); }
void BM_BoneMath_NumericsVectorsPeer(benchmark::State& state) { RunManaged(state, "NumericsVectors"); }

void BM_BoneMath_GlmPeer(benchmark::State& state)
{
    std::vector<glm::vec3> localPositions(kBones), worldPositions(kBones);
    std::vector<glm::quat> localRotations(kBones), worldRotations(kBones);
    for (int i = 0; i < kBones; ++i)
    {
        const float a = static_cast<float>(i % 360) * 0.0174532924F * 0.5F;
        localPositions[i] = glm::vec3(0.1F, 0.2F + static_cast<float>(i % 7) * 0.01F, 0.05F);
        localRotations[i] = glm::quat(std::cos(a), 0.0F, std::sin(a), 0.0F);
    }
    for (auto _ : state)
    {
        worldPositions[0] = localPositions[0];
        worldRotations[0] = localRotations[0];
        for (int i = 1; i < kBones; ++i)
        {
            const int parent = i >> 1;
            const glm::quat parentRotation = worldRotations[parent];
            worldPositions[i] = worldPositions[parent] + parentRotation * localPositions[i];
            worldRotations[i] = parentRotation * localRotations[i];
        }
        benchmark::DoNotOptimize(worldPositions.back());
        benchmark::DoNotOptimize(worldRotations.back());
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
} // namespace

BENCHMARK(BM_BoneMath_EngineManaged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoneMath_NumericsVectorsPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoneMath_GlmPeer)->Unit(benchmark::kMillisecond);
