// The physics kit (Platform/Physics) against bare Bullet on the same scene: 1,000 boxes falling
// onto a floor for 10 s of fixed steps, and 10,000 closest-hit raycasts down onto the settled
// pile. Both sides use a soft-rigid world of the same solver, so the ratio is the kit's own cost
// (its filter, touch tracking and material callback).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>


#include "Benchmarks/BareBulletBoxes.h"
#include "Platform/Physics/PhysicsSDK.h"

namespace
{
constexpr int kBoxes = kBareBulletBoxes;
constexpr int kSteps = kBareBulletSteps;
constexpr int kRays = kBareBulletRays;

// Box i of a 10 x 10 x 10 block, spaced so that the boxes fall and pile up.
PhysicsVec3 BoxPosition(int i)
{
    const btVector3 p = BareBulletBoxPosition(i);
    return {p.x(), p.y(), p.z()};
}
PhysicsVec3 RayOrigin(int i)
{
    const btVector3 o = BareBulletRayOrigin(i);
    return {o.x(), o.y(), o.z()};
}

struct KitScene
{
    std::unique_ptr<PhysicsSDK> sdk = PhysicsSDK::Create();
    PhysicsScene* scene = sdk->CreateScene({});
    KitScene()
    {
        PhysicsActorDesc floor;
        PhysicsShapeDesc ground;
        ground.halfExtents = {50, 0.5f, 50};
        floor.shapes.push_back(ground);
        scene->CreateActor(floor);
        scene->SetActorGroupPairFlags(0, 0, kNotifyOnStartTouch | kNotifyOnTouch | kNotifyOnEndTouch);
        for (int i = 0; i < kBoxes; ++i)
        {
            PhysicsActorDesc d;
            d.dynamic = true;
            d.globalPose.position = BoxPosition(i);
            d.shapes.emplace_back();
            scene->CreateActor(d);
        }
    }
};

void BM_PhysicsKit_FallingBoxes(benchmark::State& state)
{
    for (auto _ : state)
    {
        KitScene kit;
        for (int s = 0; s < kSteps; ++s)
        {
            kit.scene->Simulate(0.02f);
            kit.scene->FetchResults();
        }
        benchmark::DoNotOptimize(kit.scene->GetContactPairCount());
    }
}
BENCHMARK(BM_PhysicsKit_FallingBoxes)->Unit(benchmark::kMillisecond);

void BM_PhysicsKit_FallingBoxes_BareBulletPeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        BareBulletBoxScene bare;
        bare.Step(kSteps);
        benchmark::DoNotOptimize(bare.dispatcher.getNumManifolds());
    }
}
BENCHMARK(BM_PhysicsKit_FallingBoxes_BareBulletPeer)->Unit(benchmark::kMillisecond);

void BM_PhysicsKit_Raycasts(benchmark::State& state)
{
    KitScene kit;
    for (int s = 0; s < 100; ++s)
        kit.scene->Simulate(0.02f);
    kit.scene->FetchResults();
    for (auto _ : state)
    {
        int hits = 0;
        PhysicsRaycastHit hit;
        for (int i = 0; i < kRays; ++i)
            hits += kit.scene->RaycastClosest({RayOrigin(i), {0, -1, 0}, 100}, hit);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_PhysicsKit_Raycasts)->Unit(benchmark::kMillisecond);

void BM_PhysicsKit_Raycasts_BareBulletPeer(benchmark::State& state)
{
    BareBulletBoxScene bare;
    bare.Step(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(bare.CastClosestRays());
}
BENCHMARK(BM_PhysicsKit_Raycasts_BareBulletPeer)->Unit(benchmark::kMillisecond);
} // namespace
