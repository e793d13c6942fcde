// The 3D physics world (Runtime/Physics: the manager's fixed step with its pose write-back and
// reports, Rigidbody and BoxCollider components) against bare Bullet on the same scene in the same
// run: 1,000 boxes falling onto a floor for 10 s of fixed steps, and 10,000 rays down onto the
// settled pile per frame, single (PhysicsManager::Raycast) and batched (IRaycast::BatchedRaycast).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Benchmarks/BareBulletBoxes.h"
#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Services/IRaycast.h"

namespace
{
// The sizes, box positions and ray origins come from the shared bare Bullet header, so both sides
// run the same scene by construction. WorldBenchScene fills the one world behind the manager and
// empties it when it goes out of scope; the rows then step or query that world through the manager
// or the raycast interface. Only one such scene should exist at a time, since a second would add
// its boxes to the same world.
constexpr int kWorldBenchBoxes = kBareBulletBoxes;
constexpr int kWorldBenchSteps = kBareBulletSteps;
constexpr int kWorldBenchRays = kBareBulletRays;

Vector3f WorldBenchBoxPosition(int i)
{
    const btVector3 p = BareBulletBoxPosition(i);
    return {p.x(), p.y(), p.z()};
}
Vector3f WorldBenchRayOrigin(int i)
{
    const btVector3 o = BareBulletRayOrigin(i);
    return {o.x(), o.y(), o.z()};
}

// Uses the manager already in the context slot if there is one and makes it otherwise. It is not
// destroyed with the scenes, so later rows find it again.
PhysicsManager& WorldBenchManager()
{
    EnsureEngineObjectsStarted();
    if (GetPhysicsManagerPtr() == nullptr)
    {
        auto* manager = static_cast<PhysicsManager*>(Object::Produce(PhysicsManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kPhysicsManager, manager);
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    return *GetPhysicsManagerPtr();
}

// The floor and the boxes as game objects with components.
struct WorldBenchScene
{
    std::vector<GameObject*> objects;
    WorldBenchScene()
    {
        // Called for its effect: the manager has to exist before the first collider is made.
        WorldBenchManager();
        GameObject* floor = CreateGameObjectWithComponentIDs("Floor", {Transform::kClassID, BoxCollider::kClassID});
        // Full extents, centred on the origin, which puts the floor's top at y = 0.5. With no
        // Rigidbody on it, the floor stays put.
        static_cast<BoxCollider*>(floor->GetComponentExactClassID(BoxCollider::kClassID))->SetSize({100, 1, 100});
        objects.push_back(floor);
        for (int i = 0; i < kWorldBenchBoxes; ++i)
        {
            GameObject* box = CreateGameObjectWithComponentIDs("Box", {Transform::kClassID, BoxCollider::kClassID, Rigidbody::kClassID});
            box->GetTransformPtr()->SetPosition(WorldBenchBoxPosition(i));
            objects.push_back(box);
        }
    }
    ~WorldBenchScene()
    {
        for (GameObject* object : objects)
            DestroyObjectChecked(object);
    }
};

void BM_PhysicsWorld_FallingBoxes(benchmark::State& state)
{
    PhysicsManager& manager = WorldBenchManager();
    for (auto _ : state)
    {
        // Scene building and teardown fall inside the timed loop, as the construction of the bare
        // scene does in the peer.
        WorldBenchScene scene;
        for (int s = 0; s < kWorldBenchSteps; ++s)
            manager.FixedUpdate();
        benchmark::DoNotOptimize(scene.objects.back()->GetTransformPtr()->GetPosition());
    }
}
BENCHMARK(BM_PhysicsWorld_FallingBoxes)->Unit(benchmark::kMillisecond);

void BM_PhysicsWorld_FallingBoxes_BareBulletPeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The iteration count is matched because it changes both the solver's cost and how the
        // pile comes to rest.
        BareBulletBoxScene bare(6); // the manager's default solver iterations
        bare.Step(kWorldBenchSteps);
        benchmark::DoNotOptimize(bare.dispatcher.getNumManifolds());
    }
}
BENCHMARK(BM_PhysicsWorld_FallingBoxes_BareBulletPeer)->Unit(benchmark::kMillisecond);

void BM_PhysicsWorld_Raycasts(benchmark::State& state)
{
    PhysicsManager& manager = WorldBenchManager();
    WorldBenchScene scene;
    // The pile is built once and stepped before timing, so the loop below measures queries alone.
    // The batched row and the peer step theirs 100 times too.
    for (int s = 0; s < 100; ++s)
        manager.FixedUpdate();
    for (auto _ : state)
    {
        int hits = 0;
        ColliderRaycastHit hit;
        for (int i = 0; i < kWorldBenchRays; ++i)
            hits += manager.Raycast({WorldBenchRayOrigin(i), {0, -1, 0}}, 100, 0xFFFFFFFF, hit);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_PhysicsWorld_Raycasts)->Unit(benchmark::kMillisecond);

void BM_PhysicsWorld_BatchedRaycasts(benchmark::State& state)
{
    PhysicsManager& manager = WorldBenchManager();
    WorldBenchScene scene;
    for (int s = 0; s < 100; ++s)
        manager.FixedUpdate();
    std::vector<BatchedRay> rays(kWorldBenchRays);
    for (int i = 0; i < kWorldBenchRays; ++i)
    {
        const Vector3f o = WorldBenchRayOrigin(i);
        // A batched ray is given by its two end points: from o to 100 units below it, the same
        // segment as the single row's direction (0, -1, 0) with length 100. The first field
        // carries the ray's index.
        rays[static_cast<size_t>(i)] = {static_cast<uint32_t>(i), o, o - Vector3f(0, 100, 0)};
    }
    // One result slot per ray, allocated before timing starts.
    std::vector<BatchedRaycastHit> hits(rays.size());
    IRaycast* raycast = GetRaycastInterface();
    // The interface may have no implementation registered. The row then reports an error and
    // returns before its loop, and the scene's destructor still clears the world.
    if (raycast == nullptr)
    {
        state.SkipWithError("no raycaster is registered");
        return;
    }
    // One call casts the whole batch, so an iteration is the same number of rays as in the single
    // row.
    for (auto _ : state)
        benchmark::DoNotOptimize(raycast->BatchedRaycast(rays.data(), kWorldBenchRays, hits.data(), 0xFFFFFFFF, false));
}
BENCHMARK(BM_PhysicsWorld_BatchedRaycasts)->Unit(benchmark::kMillisecond);

void BM_PhysicsWorld_Raycasts_BareBulletPeer(benchmark::State& state)
{
    BareBulletBoxScene bare(6);
    bare.Step(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(bare.CastClosestRays());
}
BENCHMARK(BM_PhysicsWorld_Raycasts_BareBulletPeer)->Unit(benchmark::kMillisecond);
} // namespace
