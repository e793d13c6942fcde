// One frame's Update pass over 10,000 script behaviours with an empty Update, each on its own
// active game object: the behaviour manager's pass (its lists, the Start-once check, the liveness
// and activity checks and the invocation record of every behaviour), against a bare loop of
// mono_runtime_invoke of the same Update methods on the same instances in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"

namespace
{
constexpr int kBehaviourCount = 10000;

// The behaviours of one benchmark run, made when it starts and destroyed when it ends: kept for the
// process, they ran in every later frame of other benchmarks (the player loop's empty frame), and
// a benchmark that unloads the scene (a level switch) destroyed them under the next run.
struct UpdateBehaviours
{
    std::vector<GameObject*> gameObjects;
    std::vector<MonoBehaviour*> behaviours;

    UpdateBehaviours()
    {
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        ScriptingClass* klass = manager.GetMonoClass("EmptyUpdateBehaviour", "OrvelBenchmarks", kBenchmarkScriptModule);
        if (klass == nullptr)
        {
            std::fprintf(stderr, "OrvelBenchmarks.EmptyUpdateBehaviour was not found\n");
            std::abort();
        }
        gameObjects.reserve(kBehaviourCount);
        behaviours.reserve(kBehaviourCount);
        for (int i = 0; i < kBehaviourCount; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponentIDs("Behaviour", {});
            auto* behaviour = static_cast<MonoBehaviour*>(
                Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
            behaviour->SetClass(klass, nullptr);
            gameObject->AddComponentInternal(behaviour);
            if (behaviour->GetInstance() == nullptr || behaviour->GetMethod(kSlotUpdate) == nullptr)
            {
                std::fprintf(stderr, "The benchmark's script behaviour did not bind\n");
                std::abort();
            }
            gameObjects.push_back(gameObject);
            behaviours.push_back(behaviour);
        }
        // The first pass takes the new members in and runs their Start-once step.
        GetBehaviourManager().Update();
    }
    ~UpdateBehaviours()
    {
        for (GameObject* gameObject : gameObjects)
            DestroyObjectChecked(gameObject);
    }
    UpdateBehaviours(const UpdateBehaviours&) = delete;
    UpdateBehaviours& operator=(const UpdateBehaviours&) = delete;
};

void BM_ScriptBehaviourUpdate_ManagerPass(benchmark::State& state)
{
    const UpdateBehaviours world;
    const std::vector<MonoBehaviour*>& behaviours = world.behaviours;
    BehaviourManager& manager = GetBehaviourManager();
    for (auto _ : state)
        manager.Update();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(behaviours.size()));
}
BENCHMARK(BM_ScriptBehaviourUpdate_ManagerPass)->Unit(benchmark::kMicrosecond);

void BM_MonoRuntimeInvokePeer_UpdateLoop(benchmark::State& state)
{
    struct Call
    {
        MonoMethod* method;
        MonoObject* instance;
    };
    const UpdateBehaviours world;
    std::vector<Call> calls;
    for (MonoBehaviour* behaviour : world.behaviours)
        calls.push_back({behaviour->GetMethod(kSlotUpdate)->runtimeMethod,
                         static_cast<MonoObject*>(behaviour->GetInstance())});
    for (auto _ : state)
    {
        for (const Call& call : calls)
        {
            MonoObject* exception = nullptr;
            mono_runtime_invoke(call.method, call.instance, nullptr, &exception);
            benchmark::DoNotOptimize(exception);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(calls.size()));
}
BENCHMARK(BM_MonoRuntimeInvokePeer_UpdateLoop)->Unit(benchmark::kMicrosecond);
} // namespace
