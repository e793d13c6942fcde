// Script field serialization: compiling the command lists of a script class with 200 serialized
// fields (all four passes, as a cache's first transfer does), against fetching a list from a cache
// whose table is already built (every later transfer).

#include <benchmark/benchmark.h>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"

namespace
{
ScriptingClass* TwoHundredFieldsClass()
{
    return EnsureScriptWorldForBenchmarks().GetMonoClass("TwoHundredFields", "OrvelBenchmarks", kBenchmarkScriptModule);
}

void BM_ScriptFieldCommands_BuildCold(benchmark::State& state)
{
    ScriptingClass* klass = TwoHundredFieldsClass();
    if (klass == nullptr)
    {
        state.SkipWithError("the benchmark script class is missing");
        return;
    }
    for (auto _ : state)
    {
        ScriptTransferCommandTable* table = CreateScriptTransferCommandTable(klass);
        benchmark::DoNotOptimize(table);
        DestroyScriptTransferCommandTable(table);
    }
    ScriptTransferCommandTable* table = CreateScriptTransferCommandTable(klass);
    state.counters["writeCommands"] = FindScriptTransferCommands(table, kScriptWritePass)->size();
    DestroyScriptTransferCommandTable(table);
}
BENCHMARK(BM_ScriptFieldCommands_BuildCold)->Unit(benchmark::kMicrosecond);

void BM_ScriptFieldCommands_Cached(benchmark::State& state)
{
    ScriptingClass* klass = TwoHundredFieldsClass();
    if (klass == nullptr)
    {
        state.SkipWithError("the benchmark script class is missing");
        return;
    }
    MonoScriptCache* cache = BuildMonoScriptCache(klass, false, nullptr);
    cache->Retain();
    GetScriptCacheTransferCommands(cache, kScriptWritePass);
    for (auto _ : state)
        benchmark::DoNotOptimize(GetScriptCacheTransferCommands(cache, kScriptWritePass));
    cache->Release();
}
BENCHMARK(BM_ScriptFieldCommands_Cached);
} // namespace
