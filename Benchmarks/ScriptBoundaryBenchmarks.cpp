// The script boundary: an internal call that resolves its self through the frame and returns a
// field, made 10,000,000 times from a managed loop, against a platform invocation of a native
// no-op and a managed no-op from the same kind of loop in the same run; a component's owner
// (Component::GetGameObjectPtr on resolved links) against a raw pointer load; and the parameter
// names' hash (StringToHash) against zlib's crc32 of the same bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Bindings/ScriptBindingServices.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"

// The platform invocation's target, found by the runtime in the program itself.
extern "C" __attribute__((visibility("default"), noinline)) int OrvelBenchmarkNoOp(int value) { return value; }

namespace
{
// Passed to the managed loop as its count and used again as the item factor, so the reported rate
// is per boundary call and not per run of the loop.
constexpr int kBoundaryCalls = 10000000;

// Takes the managed wrapper as a raw MonoObject pointer, so resolving it to the native Transform
// is part of every measured call. The benchmark's object is given no children here, which keeps
// the returned field cheap to read.
int BoundaryTargets_SelfField(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Transform>(self).GetChildrenCount(); }

struct BoundaryWorld
{
    MonoClass* targets = nullptr;
    MonoObject* transform = nullptr;
};

const BoundaryWorld& World()
{
    // Built on first use and then shared by the three boundary benchmarks, so the registration and
    // the object creation happen once per process and outside their timed loops.
    static BoundaryWorld s_World = [] {
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        // Static, so the entries stay valid after the lambda returns even if the registration
        // keeps pointers to them.
        static const ScriptingInternalCall calls[] = {
            {"OrvelBenchmarks.ScriptBoundaryTargets::SelfField", reinterpret_cast<const void*>(&BoundaryTargets_SelfField)},
        };
        // Must come before the managed loop first runs: Mono finds an internal call by its
        // "Namespace.Class::Method" name, and a call with no registered target throws.
        AddInternalCallTable(calls);
        BoundaryWorld world;
        world.targets = ToMonoClass(manager.GetMonoClass("ScriptBoundaryTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Boundary", {});
        world.transform = ToMonoObject(GetOrCreateManagedWrapperDirect(gameObject->GetTransformPtr()));
        // There is no benchmark state here to mark as skipped, so a missing class or wrapper ends
        // the process with a message.
        if (world.targets == nullptr || world.transform == nullptr)
        {
            std::fprintf(stderr, "The boundary benchmark's targets are missing\n");
            std::abort();
        }
        return world;
    }();
    return s_World;
}

// Runs one static managed loop by name. withSelf picks both the overload looked up and the
// argument array, so it must match the managed signature: self and count, or count alone.
void RunLoop(benchmark::State& state, const char* method, bool withSelf)
{
    const BoundaryWorld& world = World();
    MonoMethod* loop = mono_class_get_method_from_name(world.targets, method, withSelf ? 2 : 1);
    int count = kBoundaryCalls;
    // mono_runtime_invoke takes a reference argument as the object pointer itself but a value type
    // by address, hence transform beside &count.
    void* withSelfArguments[] = {world.transform, &count};
    void* plainArguments[] = {&count};
    // Once outside the timing: the first call compiles the loop and binds its callee.
    MonoObject* thrown = nullptr;
    mono_runtime_invoke(loop, nullptr, withSelf ? withSelfArguments : plainArguments, &thrown);
    if (thrown != nullptr)
    {
        state.SkipWithError("the managed loop threw");
        return;
    }
    // One invocation covers all the calls of the loop, so the cost of entering the runtime is
    // spread over 10,000,000 of them and hardly shows per call.
    for (auto _ : state)
        benchmark::DoNotOptimize(mono_runtime_invoke(loop, nullptr, withSelf ? withSelfArguments : plainArguments, &thrown));
    state.SetItemsProcessed(state.iterations() * kBoundaryCalls);
}

void BM_ScriptBoundary_InternalCallSelfField(benchmark::State& state) { RunLoop(state, "InternalCalls", true); }
// The iteration count is fixed because one iteration is already long: 3 iterations make 30,000,000
// timed calls, plus the untimed first run.
BENCHMARK(BM_ScriptBoundary_InternalCallSelfField)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_ScriptBoundary_PlatformInvokeNoOpPeer(benchmark::State& state) { RunLoop(state, "PlatformInvokes", false); }
BENCHMARK(BM_ScriptBoundary_PlatformInvokeNoOpPeer)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_ScriptBoundary_ManagedNoOpPeer(benchmark::State& state) { RunLoop(state, "ManagedCalls", false); }
BENCHMARK(BM_ScriptBoundary_ManagedNoOpPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

// 4096 components with resolved owner links, read in order.
struct OwnerWorld
{
    // Parallel to owners: components[i] is the transform of owners[i], so both benchmarks walk the
    // same objects in the same order.
    std::vector<Component*> components;
    std::vector<GameObject*> owners;
};

const OwnerWorld& Owners()
{
    // One set serves both owner benchmarks. It needs only the engine's objects, so the script
    // world is not started for it.
    static OwnerWorld s_World = [] {
        EnsureEngineObjectsStarted();
        OwnerWorld world;
        for (int i = 0; i < 4096; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponentIDs("Owner", {});
            world.components.push_back(gameObject->GetTransformPtr());
            world.owners.push_back(gameObject);
        }
        return world;
    }();
    return s_World;
}

void BM_GetGameObjectPtr(benchmark::State& state)
{
    // Fetched before the loop, so creating the 4096 objects is not timed.
    const OwnerWorld& world = Owners();
    for (auto _ : state)
        for (Component* component : world.components)
            benchmark::DoNotOptimize(component->GetGameObjectPtr());
    // An item is one owner lookup: 1,000 iterations count as 4,096,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(world.components.size()));
}
BENCHMARK(BM_GetGameObjectPtr);

void BM_GetGameObjectPtr_RawLoadPeer(benchmark::State& state)
{
    const OwnerWorld& world = Owners();
    // Pointer and count are taken out of the vector first, leaving only the indexed load in the
    // timed loop.
    GameObject* const* owners = world.owners.data();
    const size_t count = world.owners.size();
    for (auto _ : state)
        for (size_t i = 0; i < count; ++i)
        {
            GameObject* owner = owners[i];
            benchmark::DoNotOptimize(owner);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_GetGameObjectPtr_RawLoadPeer);

// Parameter names as scripts write them.
const std::vector<std::string>& ParameterNames()
{
    // Ten names of 4 to 17 characters, 94 bytes in all, so the figures are for short keys, where
    // the cost per call weighs as much as the cost per byte.
    static const std::vector<std::string> names = {"Speed", "Jump", "IsGrounded", "Base Layer.Groove", "LeftFootWeight",
                                                   "Direction", "Reach", "Turn", "DanceIndex", "Base Layer.Reach"};
    return names;
}

void BM_StringToHash(benchmark::State& state)
{
    for (auto _ : state)
        for (const std::string& name : ParameterNames())
            benchmark::DoNotOptimize(StringToHash(name));
    // Items are names, not bytes: each iteration adds 10.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ParameterNames().size()));
}
BENCHMARK(BM_StringToHash);

void BM_StringToHash_ZlibCrc32Peer(benchmark::State& state)
{
    // Has the same shape as the loop above, including the call to ParameterNames() once per
    // iteration, so that overhead falls equally on both. Each name starts a new checksum from 0,
    // zlib's initial value, and its length leaves out the terminating null.
    for (auto _ : state)
        for (const std::string& name : ParameterNames())
            benchmark::DoNotOptimize(crc32(0L, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size())));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ParameterNames().size()));
}
BENCHMARK(BM_StringToHash_ZlibCrc32Peer);
} // namespace
