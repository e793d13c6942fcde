// The text of 10,000 logged script exceptions (thrown three calls deep, one in four with an inner
// exception): the engine's StackTraceUtility.ExceptionText (the innermost message, the chain's
// traces behind rethrow lines, and the logging code's own trace formatted frame by frame) against
// the runtime's own Exception.ToString(), each a managed loop over the same exceptions in the same
// run. Ours also takes and formats the trace of the code that logs, which ToString does not.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace
{
constexpr int kLoggedExceptions = 10000;

struct ExceptionTextWorld
{
    MonoMethod* engine = nullptr;
    MonoMethod* runtime = nullptr;
};

const ExceptionTextWorld& GetExceptionTextWorld()
{
    static ExceptionTextWorld s_World = [] {
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        MonoClass* targets = ToMonoClass(manager.GetMonoClass("ExceptionTextTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
        ExceptionTextWorld world;
        MonoMethod* make = targets != nullptr ? mono_class_get_method_from_name(targets, "Make", 1) : nullptr;
        world.engine = targets != nullptr ? mono_class_get_method_from_name(targets, "FormatWithEngine", 0) : nullptr;
        world.runtime = targets != nullptr ? mono_class_get_method_from_name(targets, "FormatWithRuntime", 0) : nullptr;
        int count = kLoggedExceptions;
        void* arguments[] = {&count};
        MonoObject* thrown = nullptr;
        if (make != nullptr)
            mono_runtime_invoke(make, nullptr, arguments, &thrown);
        if (make == nullptr || world.engine == nullptr || world.runtime == nullptr || thrown != nullptr)
        {
            std::fprintf(stderr, "The exception text benchmark's targets are missing\n");
            std::abort();
        }
        return world;
    }();
    return s_World;
}

void RunExceptionTextLoop(benchmark::State& state, MonoMethod* loop)
{
    MonoObject* thrown = nullptr;
    // Once outside the timing: the first call compiles the loop.
    mono_runtime_invoke(loop, nullptr, nullptr, &thrown);
    if (thrown != nullptr)
    {
        state.SkipWithError("the managed loop threw");
        return;
    }
    int length = 0;
    for (auto _ : state)
    {
        MonoObject* result = mono_runtime_invoke(loop, nullptr, nullptr, &thrown);
        length = result != nullptr ? *static_cast<int*>(mono_object_unbox(result)) : 0;
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kLoggedExceptions);
    state.counters["chars_per_exception"] = static_cast<double>(length) / kLoggedExceptions;
}

void BM_ExceptionText_Engine10000(benchmark::State& state) { RunExceptionTextLoop(state, GetExceptionTextWorld().engine); }
void BM_ExceptionText_RuntimeToStringPeer10000(benchmark::State& state)
{
    RunExceptionTextLoop(state, GetExceptionTextWorld().runtime);
}

BENCHMARK(BM_ExceptionText_Engine10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExceptionText_RuntimeToStringPeer10000)->Unit(benchmark::kMillisecond);
} // namespace
