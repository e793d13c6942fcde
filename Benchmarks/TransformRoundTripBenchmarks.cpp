// A script's transform traffic: position and rotation read and written through the transform's
// internal calls, 100,000 rounds of four calls, against the same reads and writes of a managed
// record's fields (Benchmarks/Managed/TransformRoundTripTargets.cs). Items are calls.
#include <benchmark/benchmark.h>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Bindings/TransformBindings.h"

namespace
{
constexpr int kRounds = 100000;
// Must match the managed loop's body, since Run multiplies it into the item count: 100,000 rounds
// of 4 give 400,000 items per iteration.
constexpr int kCallsPerRound = 4;

// Mono matches by name and parameter count. A missing class or method comes back as null, which
// Run turns into a skipped row.
MonoMethod* RoundTripMethod(const char* name, int arguments)
{
    MonoManager& manager = EnsureScriptWorldForBenchmarks();
    MonoClass* targets = ToMonoClass(manager.GetMonoClass("TransformRoundTripTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
    return targets != nullptr ? mono_class_get_method_from_name(targets, name, arguments) : nullptr;
}

void Run(benchmark::State& state, MonoMethod* method, void** arguments)
{
    MonoObject* thrown = nullptr;
    // One untimed call first, so that JIT compilation stays out of the measurement and an
    // exception shows up before the timed loop.
    if (method != nullptr)
        mono_runtime_invoke(method, nullptr, arguments, &thrown);
    if (method == nullptr || thrown != nullptr)
    {
        state.SkipWithError("the managed loop is missing or threw");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(mono_runtime_invoke(method, nullptr, arguments, &thrown));
    state.SetItemsProcessed(state.iterations() * kRounds * kCallsPerRound);
}

void BM_TransformRoundTrip_InternalCalls(benchmark::State& state)
{
    // Looked up first because this also starts the script world, which the registration and the
    // wrapper below rely on.
    MonoMethod* method = RoundTripMethod("Transform", 2);
    // The library may enter this function several times while choosing an iteration count; the
    // static registers the table only once.
    static const bool s_Registered = [] {
        AddInternalCallTable(GetTransformInternalCalls().calls, GetTransformInternalCalls().count);
        return true;
    }();
    (void)s_Registered;
    GameObject* gameObject = CreateGameObjectWithComponentIDs("RoundTrip", {});
    ScriptingObjectPtr transform = GetOrCreateManagedWrapperDirect(gameObject->GetTransformPtr());
    int count = kRounds;
    // mono_runtime_invoke takes a reference argument as the object pointer itself, but a value
    // type by address.
    void* arguments[] = {transform, &count};
    Run(state, method, arguments);
    // Run returns normally even when it skips, so the object is destroyed on both paths.
    DestroyObjectChecked(gameObject);
}

void BM_TransformRoundTrip_ManagedRecordPeer(benchmark::State& state)
{
    int count = kRounds;
    void* arguments[] = {&count};
    Run(state, RoundTripMethod("ManagedRecord", 1), arguments);
}
} // namespace

BENCHMARK(BM_TransformRoundTrip_InternalCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformRoundTrip_ManagedRecordPeer)->Unit(benchmark::kMillisecond);
