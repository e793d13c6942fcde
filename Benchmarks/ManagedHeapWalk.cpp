// The managed-heap liveness walk that the unused-asset unload runs: 10,000 wrappers of engine
// objects, each held by a small holder array, all under one root array, walked from that root and
// from the statics of the loaded modules; against the runtime's own full collection over the same
// heap in the same run (both trace every live object once; the collection's time for the rest of
// the runtime's heap is taken off). Each run makes its own heap and releases it at its end. The
// managed runtime starts on first use with the build's Data/Managed folder and is never cleaned up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoLiveness.h"
#include "Runtime/Mono/MonoRuntime.h"

namespace
{
constexpr int kWrapperCount = 10000;

void EnsureRuntime()
{
    static const bool s_Started = [] {
        if (!IsMonoRuntimeInitialized() &&
            !InitializeMonoRuntime(GetDefaultRuntimeFolders(ORVEL_BENCHMARK_MANAGED_FOLDER), kDefaultRuntimeConfigFolder))
        {
            std::fprintf(stderr, "The managed runtime did not start\n");
            std::abort();
        }
        return true;
    }();
    (void)s_Started;
}

MonoClass* WrapperClass()
{
    static MonoClass* const s_Class = [] {
        EnsureRuntime();
        const std::string path = std::string(ORVEL_BENCHMARK_MANAGED_FOLDER) + "/OrvelEngine.dll";
        MonoImageOpenStatus status = MONO_IMAGE_OK;
        MonoAssembly* engine = mono_assembly_open(path.c_str(), &status);
        if (engine == nullptr)
        {
            std::fprintf(stderr, "%s could not be loaded\n", path.c_str());
            std::abort();
        }
        return mono_class_from_name(mono_assembly_get_image(engine), "OrvelEngine", "Object");
    }();
    return s_Class;
}

// The heap of one benchmark run: made when the run starts and released when it ends, so that no
// run finds another's objects (a full collection traces whatever is live).
struct WalkHeap
{
    MonoClass* wrapperClass = nullptr;
    MonoArray* root = nullptr;
    uint32_t handle = 0;

    WalkHeap()
    {
        wrapperClass = WrapperClass();
        MonoDomain* domain = mono_domain_get();
        root = mono_array_new(domain, mono_get_object_class(), kWrapperCount);
        handle = mono_gchandle_new(reinterpret_cast<MonoObject*>(root), 1);
        for (int i = 0; i < kWrapperCount; ++i)
        {
            MonoArray* holder = mono_array_new(domain, mono_get_object_class(), 2);
            mono_array_setref(holder, 0, mono_object_new(domain, wrapperClass));
            mono_array_setref(holder, 1, reinterpret_cast<MonoObject*>(mono_string_new(domain, "name")));
            mono_array_setref(root, i, reinterpret_cast<MonoObject*>(holder));
        }
    }
    ~WalkHeap()
    {
        mono_gchandle_free(handle);
        mono_gc_collect(mono_gc_max_generation());
    }
    WalkHeap(const WalkHeap&) = delete;
    WalkHeap& operator=(const WalkHeap&) = delete;
};

void CountReports(void* const* /*objects*/, int count, void* userData) { *static_cast<int64_t*>(userData) += count; }

void BM_ManagedHeapWalk_FromRoot(benchmark::State& state)
{
    const WalkHeap heap;
    int64_t reported = 0;
    for (auto _ : state)
    {
        orvel_liveness* walk = orvel_liveness_new(FromMonoClass(heap.wrapperClass), kWrapperCount, &CountReports, &reported);
        orvel_liveness_from_root(heap.root, walk);
        orvel_liveness_free(walk);
    }
    if (reported != static_cast<int64_t>(state.iterations()) * kWrapperCount)
        state.SkipWithError("the walk did not report every wrapper");
    state.SetItemsProcessed(state.iterations() * kWrapperCount);
}
BENCHMARK(BM_ManagedHeapWalk_FromRoot)->Unit(benchmark::kMicrosecond);

void BM_ManagedHeapWalk_FromStatics(benchmark::State& state)
{
    const WalkHeap heap;
    int64_t reported = 0;
    for (auto _ : state)
    {
        orvel_liveness* walk = orvel_liveness_new(FromMonoClass(heap.wrapperClass), kWrapperCount, &CountReports, &reported);
        orvel_liveness_from_statics(walk);
        orvel_liveness_free(walk);
    }
}
BENCHMARK(BM_ManagedHeapWalk_FromStatics)->Unit(benchmark::kMicrosecond);

// Peer: the runtime's full collection over the same heap. A full collection also traces whatever
// else is live in the runtime (what other benchmarks keep, the loaded modules); that part is
// measured first, without this heap (the median of a few collections), and taken off each timed
// collection, so the row is the cost of these objects alone, whatever ran before ("rest_us" is the
// part taken off).
void BM_RuntimeFullCollection(benchmark::State& state)
{
    EnsureRuntime();
    WrapperClass();
    const auto collect = [] {
        const auto start = std::chrono::steady_clock::now();
        mono_gc_collect(mono_gc_max_generation());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    collect();
    std::vector<double> rest;
    for (int i = 0; i < 9; ++i)
        rest.push_back(collect());
    std::nth_element(rest.begin(), rest.begin() + 4, rest.end());
    const double restSeconds = rest[4];
    const WalkHeap heap;
    for (auto _ : state)
        state.SetIterationTime(std::max(collect() - restSeconds, 0.0));
    state.SetItemsProcessed(state.iterations() * kWrapperCount);
    state.counters["rest_us"] = restSeconds * 1e6;
}
// A fixed count: the manual time is a difference, which must not steer the iteration count.
BENCHMARK(BM_RuntimeFullCollection)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(64);
} // namespace
