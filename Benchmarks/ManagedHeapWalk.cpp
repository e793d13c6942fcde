// The managed-heap liveness walk that the unused-asset unload runs: 10,000 wrappers of engine
// objects, each held by a small holder array, all under one root array, walked from that root and
// from the statics of the loaded modules; against the runtime's own full collection over the same
// heap in the same run (both trace every live object once). The managed runtime starts on first use
// with the build's Data/Managed folder and is never cleaned up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoLiveness.h"
#include "Runtime/Mono/MonoRuntime.h"

namespace
{
constexpr int kWrapperCount = 10000;

struct WalkHeap
{
    MonoClass* wrapperClass = nullptr;
    MonoArray* root = nullptr;
};

const WalkHeap& Heap()
{
    static WalkHeap s_Heap = [] {
        WalkHeap heap;
        if (!IsMonoRuntimeInitialized() &&
            !InitializeMonoRuntime(GetDefaultRuntimeFolders(ORVEL_BENCHMARK_MANAGED_FOLDER), kDefaultRuntimeConfigFolder))
        {
            std::fprintf(stderr, "The managed runtime did not start\n");
            std::abort();
        }
        const std::string path = std::string(ORVEL_BENCHMARK_MANAGED_FOLDER) + "/OrvelEngine.dll";
        MonoImageOpenStatus status = MONO_IMAGE_OK;
        MonoAssembly* engine = mono_assembly_open(path.c_str(), &status);
        if (engine == nullptr)
        {
            std::fprintf(stderr, "%s could not be loaded\n", path.c_str());
            std::abort();
        }
        MonoDomain* domain = mono_domain_get();
        heap.wrapperClass = mono_class_from_name(mono_assembly_get_image(engine), "OrvelEngine", "Object");
        heap.root = mono_array_new(domain, mono_get_object_class(), kWrapperCount);
        // Held for the whole run.
        mono_gchandle_new(reinterpret_cast<MonoObject*>(heap.root), 1);
        for (int i = 0; i < kWrapperCount; ++i)
        {
            MonoArray* holder = mono_array_new(domain, mono_get_object_class(), 2);
            mono_array_setref(holder, 0, mono_object_new(domain, heap.wrapperClass));
            mono_array_setref(holder, 1, reinterpret_cast<MonoObject*>(mono_string_new(domain, "name")));
            mono_array_setref(heap.root, i, reinterpret_cast<MonoObject*>(holder));
        }
        return heap;
    }();
    return s_Heap;
}

void CountReports(void* const* /*objects*/, int count, void* userData) { *static_cast<int64_t*>(userData) += count; }

void BM_ManagedHeapWalk_FromRoot(benchmark::State& state)
{
    const WalkHeap& heap = Heap();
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
    const WalkHeap& heap = Heap();
    int64_t reported = 0;
    for (auto _ : state)
    {
        orvel_liveness* walk = orvel_liveness_new(FromMonoClass(heap.wrapperClass), kWrapperCount, &CountReports, &reported);
        orvel_liveness_from_statics(walk);
        orvel_liveness_free(walk);
    }
}
BENCHMARK(BM_ManagedHeapWalk_FromStatics)->Unit(benchmark::kMicrosecond);

// Peer: the runtime's full collection over the same heap.
void BM_RuntimeFullCollection(benchmark::State& state)
{
    Heap();
    for (auto _ : state)
        mono_gc_collect(mono_gc_max_generation());
    state.SetItemsProcessed(state.iterations() * kWrapperCount);
}
BENCHMARK(BM_RuntimeFullCollection)->Unit(benchmark::kMicrosecond);
} // namespace
