// Coroutines of a script behaviour: starting 10,000 coroutines that yield null (from managed code,
// through StartCoroutine: the record, the first step and the queued continuation of each), and
// resuming 10,000 of them in one delayed-call pass (continuation, MoveNext, get_Current, queueing
// the next one), against a bare loop of mono_runtime_invoke calls of MoveNext and get_Current on
// the same enumerators, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"

namespace
{
constexpr int kCoroutineCount = 10000;

// The behaviour of one benchmark run, made when the run starts and destroyed when it ends: a world
// kept across runs is destroyed by any benchmark that unloads the scene in between (a level switch),
// and a later run would call into a behaviour without its instance.
struct CoroutineWorld
{
    GameObject* gameObject = nullptr;
    MonoBehaviour* behaviour = nullptr;
    ScriptingClass* klass = nullptr;

    CoroutineWorld()
    {
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        klass = manager.GetMonoClass("CoroutineTargets", "OrvelBenchmarks", kBenchmarkScriptModule);
        gameObject = CreateGameObjectWithComponentIDs("Coroutines", {});
        std::string error;
        behaviour = static_cast<MonoBehaviour*>(AddComponent(*gameObject, MonoBehaviour::kClassID, klass, &error));
        if (klass == nullptr || behaviour == nullptr || behaviour->GetInstance() == nullptr)
        {
            std::fprintf(stderr, "The coroutine benchmarks' behaviour could not be made: %s\n", error.c_str());
            std::abort();
        }
    }
    ~CoroutineWorld()
    {
        behaviour->StopAllCoroutines();
        DestroyObjectChecked(gameObject);
    }
    CoroutineWorld(const CoroutineWorld&) = delete;
    CoroutineWorld& operator=(const CoroutineWorld&) = delete;
};

void CallWithCount(const CoroutineWorld& world, const char* method, int count)
{
    ScriptingInvocation invocation(world.klass, method);
    invocation.object = world.behaviour->GetInstance();
    invocation.arguments.AddInt(count);
    invocation.InvokeChecked();
}

// One frame's worth of time for the continuations, which wait for a later frame.
void NextFramePass()
{
    GetTimeManager()->Update();
    RunDelayedCalls(kRunDynamicFrameRate);
}

void BM_Coroutines_Start(benchmark::State& state)
{
    const CoroutineWorld world;
    for (auto _ : state)
    {
        CallWithCount(world, "StartYieldOnce", kCoroutineCount);
        state.PauseTiming();
        world.behaviour->StopAllCoroutines();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCoroutineCount);
}
BENCHMARK(BM_Coroutines_Start)->Unit(benchmark::kMillisecond);

void BM_Coroutines_Resume(benchmark::State& state)
{
    const CoroutineWorld world;
    CallWithCount(world, "StartYieldForever", kCoroutineCount);
    for (auto _ : state)
        NextFramePass();
    world.behaviour->StopAllCoroutines();
    state.SetItemsProcessed(state.iterations() * kCoroutineCount);
}
BENCHMARK(BM_Coroutines_Resume)->Unit(benchmark::kMillisecond);

// The peer: the two calls a resume makes into managed code, with nothing around them.
void BM_MonoRuntimeInvokePeer_MoveNextAndCurrent(benchmark::State& state)
{
    const CoroutineWorld world;
    ScriptingInvocation make(world.klass, "MakeYieldForever");
    make.object = world.behaviour->GetInstance();
    make.arguments.AddInt(kCoroutineCount);
    auto* enumerators = static_cast<MonoArray*>(make.InvokeChecked());
    const uint32_t handle = mono_gchandle_new(reinterpret_cast<MonoObject*>(enumerators), 1);
    const CommonScriptingClasses& common = EnsureScriptWorldForBenchmarks().GetCommonClasses();
    MonoObject* first = static_cast<MonoObject*>(ScriptingArrayGetElement(enumerators, 0));
    MonoMethod* moveNext = mono_object_get_virtual_method(first, common.iEnumerator_MoveNext->runtimeMethod);
    MonoMethod* current = mono_object_get_virtual_method(first, common.iEnumerator_get_Current->runtimeMethod);
    for (auto _ : state)
    {
        for (int i = 0; i < kCoroutineCount; ++i)
        {
            MonoObject* enumerator = static_cast<MonoObject*>(ScriptingArrayGetElement(enumerators, i));
            MonoObject* exception = nullptr;
            benchmark::DoNotOptimize(mono_runtime_invoke(moveNext, enumerator, nullptr, &exception));
            benchmark::DoNotOptimize(mono_runtime_invoke(current, enumerator, nullptr, &exception));
        }
    }
    mono_gchandle_free(handle);
    state.SetItemsProcessed(state.iterations() * kCoroutineCount);
}
BENCHMARK(BM_MonoRuntimeInvokePeer_MoveNextAndCurrent)->Unit(benchmark::kMillisecond);
} // namespace
