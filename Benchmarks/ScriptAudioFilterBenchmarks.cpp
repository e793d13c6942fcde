// A script audio filter's cost per block of 1024 stereo frames: the filter's read callback (the
// block copied into the managed array, OnAudioFilterRead halving it, the array copied back), on
// the calling thread and handed to the mix's mixer thread as the mix does, against the same
// halving written in C++ over the same buffer (a bound: no runtime, no copies).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Audio/AudioFilterDSP.h"
#include "Runtime/Audio/ScriptFilter/AudioCustomFilter.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"

namespace
{
constexpr unsigned kFrames = 1024;
constexpr int kChannels = 2;

struct FilterWorld
{
    GameObject* gameObject = nullptr;
    AudioCustomFilter* filter = nullptr;
    std::vector<float> block = std::vector<float>(kFrames * kChannels, 0.5f);

    FilterWorld()
    {
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        ScriptingClass* klass = manager.GetMonoClass("HalvingAudioFilter", "OrvelBenchmarks", kBenchmarkScriptModule);
        if (klass == nullptr)
        {
            std::fprintf(stderr, "OrvelBenchmarks.HalvingAudioFilter was not found\n");
            std::abort();
        }
        gameObject = CreateGameObjectWithComponentIDs("Filter", {});
        auto* behaviour = static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        behaviour->SetClass(klass, nullptr);
        gameObject->AddComponentInternal(behaviour);
        if (behaviour->GetInstance() == nullptr || behaviour->GetMethod(kSlotAudioFilterRead) == nullptr)
        {
            std::fprintf(stderr, "The benchmark's filter behaviour did not bind\n");
            std::abort();
        }
        filter = new AudioCustomFilter(*behaviour);
        filter->GetDSP()->bypass.store(false);
    }
    ~FilterWorld()
    {
        delete filter;
        DestroyObjectChecked(gameObject);
        AudioCustomFilter::ReleaseCachedArrays();
    }
    FilterWorld(const FilterWorld&) = delete;
    FilterWorld& operator=(const FilterWorld&) = delete;
    // Keeps the samples from dying away to denormals over the iterations.
    void Refill() { std::fill(block.begin(), block.end(), 0.5f); }
};

void BM_ScriptAudioFilter_Block(benchmark::State& state)
{
    FilterWorld world;
    AudioFilterDSP& dsp = *world.filter->GetDSP();
    for (auto _ : state)
    {
        world.Refill();
        AudioCustomFilter::ReadCallback(dsp, world.block.data(), world.block.data(), kFrames, kChannels);
        benchmark::DoNotOptimize(world.block.data());
    }
    if (world.block[0] != 0.25f)
        state.SkipWithError("the script did not halve the block");
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ScriptAudioFilter_Block)->Unit(benchmark::kMicrosecond);

void BM_ScriptAudioFilter_BlockOnMixerThread(benchmark::State& state)
{
    FilterWorld world;
    RegisterScriptAudioFilters(); // the mixer thread attached for its life, as in the player
    AudioMixerThread mixer;
    const std::vector<AudioFilterDSP*> units = {world.filter->GetDSP()};
    for (auto _ : state)
    {
        world.Refill();
        mixer.Run([&] { RunAudioFilterUnits(units, world.block.data(), kFrames, kChannels); });
        benchmark::DoNotOptimize(world.block.data());
    }
    mixer.Stop();
    UnregisterScriptAudioFilters();
    if (world.block[0] != 0.25f)
        state.SkipWithError("the script did not halve the block");
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ScriptAudioFilter_BlockOnMixerThread)->Unit(benchmark::kMicrosecond);

void BM_NativeAudioFilterPeer_Block(benchmark::State& state)
{
    std::vector<float> block(kFrames * kChannels, 0.5f);
    for (auto _ : state)
    {
        std::fill(block.begin(), block.end(), 0.5f);
        float* samples = block.data();
        benchmark::DoNotOptimize(samples);
        for (size_t i = 0; i < block.size(); ++i)
            samples[i] *= 0.5f;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_NativeAudioFilterPeer_Block)->Unit(benchmark::kMicrosecond);
} // namespace
