// The world-matrix update of a scene hierarchy after its root moves: about 10,000 Transforms shaped
// like a stage of dancers (a root, 50 dancers under it, each with a spine chain of 20 joints and 9
// leaf props or fingers on every joint), made through the game-object helpers as the player does.
//
// Rows (items_per_second counts Transforms):
// - MoveRootThenUpdateTopDown: the root moves (its notification clears the caches of the whole
//   scene), then every Transform's local-to-world matrix is read parents first, as a renderer
//   gathering the scene would: each rebuild is one 4x4 product on the parent's fresh cache.
// - MoveRootThenUpdateLeavesFirst: the same, read children first; the first read of each chain
//   rebuilds it top down and the reads after it find their caches valid.
// - CachedRead: nothing moved; every read is a 64-byte copy.
// - NotifyOnly: the root's change notification alone, the part of the first two rows that is not
//   matrix work.
// - UncachedWalkPeer: the same matrices without the cache, each multiplied up its own parent chain
//   (GetWorldMatrixAndScale), which is what every read would cost without it; moved:1 after the
//   root moves (against MoveRootThenUpdateTopDown), moved:0 with nothing moved (against
//   CachedRead).
#include <benchmark/benchmark.h>

#include "Benchmarks/EngineObjectsForBenchmarks.h"

#include <vector>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
constexpr int kHierarchyDancers = 50;
constexpr int kHierarchySpineJoints = 20;
constexpr int kHierarchyPropsPerJoint = 9;

struct Stage
{
    Transform* root = nullptr;
    // Parents before children (creation order).
    std::vector<Transform*> transforms;

    Stage()
    {
        EnsureEngineObjectsStarted();

        root = Make(nullptr, 0);
        for (int d = 0; d < kHierarchyDancers; ++d)
        {
            Transform* joint = Make(root, d);
            for (int j = 0; j < kHierarchySpineJoints; ++j)
            {
                joint = Make(joint, j);
                for (int p = 0; p < kHierarchyPropsPerJoint; ++p)
                    Make(joint, p);
            }
        }
    }

    Transform* Make(Transform* parent, int index)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Node", {});
        Transform* transform = gameObject->GetTransformPtr();
        if (parent != nullptr)
            transform->SetParent(parent);
        const float f = static_cast<float>(index);
        transform->SetLocalPosition({0.1f * f, 0.25f, -0.05f * f});
        transform->SetLocalRotation(AxisAngleToQuaternion({0.3f, 1.0f, 0.2f}, 0.05f * f));
        // A few non-uniform joints, as skeletons and props have.
        transform->SetLocalScale(index % 4 == 3 ? Vector3f(1.0f, 1.1f, 1.0f) : Vector3f::one());
        transforms.push_back(transform);
        return transform;
    }
    // Made and destroyed by each row, so that no later row runs among its game objects.
    ~Stage() { DestroyObjectChecked(root->GetGameObjectPtr()); }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
};

void MoveRoot(Stage& stage, int iteration)
{
    stage.root->SetLocalPosition({0.001f * static_cast<float>(iteration & 1023), 0.0f, 0.0f});
}

void BM_TransformHierarchy_MoveRootThenUpdateTopDown(benchmark::State& state)
{
    Stage stage;
    Matrix4x4f matrix;
    int iteration = 0;
    for (auto _ : state)
    {
        MoveRoot(stage, ++iteration);
        for (Transform* transform : stage.transforms)
        {
            transform->CalculateLocalToWorldMatrix(matrix);
            benchmark::DoNotOptimize(matrix);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stage.transforms.size()));
    state.counters["nodes"] = static_cast<double>(stage.transforms.size());
}
BENCHMARK(BM_TransformHierarchy_MoveRootThenUpdateTopDown);

void BM_TransformHierarchy_MoveRootThenUpdateLeavesFirst(benchmark::State& state)
{
    Stage stage;
    Matrix4x4f matrix;
    int iteration = 0;
    for (auto _ : state)
    {
        MoveRoot(stage, ++iteration);
        for (auto it = stage.transforms.rbegin(); it != stage.transforms.rend(); ++it)
        {
            (*it)->CalculateLocalToWorldMatrix(matrix);
            benchmark::DoNotOptimize(matrix);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stage.transforms.size()));
    state.counters["nodes"] = static_cast<double>(stage.transforms.size());
}
BENCHMARK(BM_TransformHierarchy_MoveRootThenUpdateLeavesFirst);

void BM_TransformHierarchy_CachedRead(benchmark::State& state)
{
    Stage stage;
    Matrix4x4f matrix;
    for (Transform* transform : stage.transforms)
        transform->CalculateLocalToWorldMatrix(matrix);
    for (auto _ : state)
    {
        for (Transform* transform : stage.transforms)
        {
            transform->CalculateLocalToWorldMatrix(matrix);
            benchmark::DoNotOptimize(matrix);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stage.transforms.size()));
}
BENCHMARK(BM_TransformHierarchy_CachedRead);

void BM_TransformHierarchy_NotifyOnly(benchmark::State& state)
{
    Stage stage;
    int iteration = 0;
    for (auto _ : state)
        MoveRoot(stage, ++iteration);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stage.transforms.size()));
}
BENCHMARK(BM_TransformHierarchy_NotifyOnly);

// range(0) "moved": 1 moves the root first (the peer of the MoveRoot rows), 0 moves nothing (the
// peer of CachedRead, which reads caches that nothing cleared).
void BM_TransformHierarchy_UncachedWalkPeer(benchmark::State& state)
{
    Stage stage;
    const bool moved = state.range(0) != 0;
    Matrix4x4f world, scale;
    float uniformScale = 0.0f;
    int iteration = 0;
    for (auto _ : state)
    {
        if (moved)
            MoveRoot(stage, ++iteration);
        for (Transform* transform : stage.transforms)
        {
            transform->GetWorldMatrixAndScale(world, scale, uniformScale);
            benchmark::DoNotOptimize(world);
            benchmark::DoNotOptimize(scale);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stage.transforms.size()));
}
BENCHMARK(BM_TransformHierarchy_UncachedWalkPeer)->ArgName("moved")->Arg(0)->Arg(1);
} // namespace
