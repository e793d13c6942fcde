// The cost of the component rules: making game objects from code the way a primitive is made (a
// game object named after its shape with "MeshFilter", "BoxCollider" and "MeshRenderer", whose
// rules add the Transform first) against the same components added without any rule check, and
// the checked destruction of such game objects.
//
// Rows (items_per_second counts game objects; 1,000 per iteration):
// - CreateByNames: CreateGameObjectWithComponents by class names, every add through the rule
//   check (name look-up, conflicts, allowed-once, required components) and AddComponentByName.
// - CreateUncheckedPeer: the same four components produced and woken by AddComponentUnchecked in
//   their final order, which is what the adds cost without the rules.
// - DestroyChecked: DestroyObjectChecked of each game object (its hierarchy walk, the
//   notifications and the deletion under the object lock); making them is outside the timing.
#include <benchmark/benchmark.h>

#include "Benchmarks/EngineObjectsForBenchmarks.h"

#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
constexpr int kGameObjects = 1000;

GameObject* MakeByNames() { return CreateGameObjectWithComponents("Cube", {"MeshFilter", "BoxCollider", "MeshRenderer"}); }

void DestroyAll(std::vector<GameObject*>& made)
{
    for (GameObject* gameObject : made)
        DestroyObjectChecked(gameObject);
    made.clear();
}

void BM_ComponentRules_CreateByNames(benchmark::State& state)
{
    EnsureEngineObjectsStarted();
    std::vector<GameObject*> made;
    made.reserve(kGameObjects);
    for (auto _ : state)
    {
        for (int i = 0; i < kGameObjects; ++i)
            made.push_back(MakeByNames());
        state.PauseTiming();
        if (made.back()->GetComponentCount() != 4)
            state.SkipWithError("the rules did not add the four components");
        DestroyAll(made);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kGameObjects);
}
BENCHMARK(BM_ComponentRules_CreateByNames)->Unit(benchmark::kMillisecond);

void BM_ComponentRules_CreateUncheckedPeer(benchmark::State& state)
{
    EnsureEngineObjectsStarted();
    const int classIDs[] = {Transform::kClassID, Object::CStringToClassID("MeshFilter"),
                            Object::CStringToClassID("BoxCollider"), Object::CStringToClassID("MeshRenderer")};
    std::vector<GameObject*> made;
    made.reserve(kGameObjects);
    for (auto _ : state)
    {
        for (int i = 0; i < kGameObjects; ++i)
        {
            GameObject* gameObject = CreateGameObjectNoComponents("Cube");
            gameObject->Activate();
            for (int classID : classIDs)
                AddComponentUnchecked(*gameObject, {classID, nullptr}, nullptr);
            made.push_back(gameObject);
        }
        state.PauseTiming();
        if (made.back()->GetComponentCount() != 4)
            state.SkipWithError("a component class is not registered");
        DestroyAll(made);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kGameObjects);
}
BENCHMARK(BM_ComponentRules_CreateUncheckedPeer)->Unit(benchmark::kMillisecond);

void BM_ComponentRules_DestroyChecked(benchmark::State& state)
{
    EnsureEngineObjectsStarted();
    std::vector<GameObject*> made;
    made.reserve(kGameObjects);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kGameObjects; ++i)
            made.push_back(MakeByNames());
        state.ResumeTiming();
        DestroyAll(made);
    }
    state.SetItemsProcessed(state.iterations() * kGameObjects);
}
BENCHMARK(BM_ComponentRules_DestroyChecked)->Unit(benchmark::kMillisecond);
} // namespace
