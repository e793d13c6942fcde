// The physics kit (Platform/Physics) against bare Bullet on the same scene: 1,000 boxes falling
// onto a floor for 10 s of fixed steps, and 10,000 closest-hit raycasts down onto the settled
// pile. Both sides use a soft-rigid world of the same solver, so the ratio is the kit's own cost
// (its filter, touch tracking and material callback).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include "Platform/Physics/PhysicsSDK.h"

namespace
{
constexpr int kBoxes = 1000;
constexpr int kSteps = 500; // 10 s at 0.02 s
constexpr int kRays = 10000;

// Box i of a 10 x 10 x 10 block, spaced so that the boxes fall and pile up.
PhysicsVec3 BoxPosition(int i) { return {float(i % 10) * 1.2f - 6, 2 + float(i / 100) * 1.2f, float(i / 10 % 10) * 1.2f - 6}; }
PhysicsVec3 RayOrigin(int i) { return {float(i % 100) * 0.12f - 6, 20, float(i / 100) * 0.12f - 6}; }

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

struct BareScene
{
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape ground{btVector3(50, 0.5f, 50)};
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    BareScene()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        bodies.push_back(std::make_unique<btRigidBody>(0, nullptr, &ground));
        world.addRigidBody(bodies.back().get());
        btVector3 inertia;
        box.calculateLocalInertia(1, inertia);
        for (int i = 0; i < kBoxes; ++i)
        {
            const PhysicsVec3 p = BoxPosition(i);
            bodies.push_back(std::make_unique<btRigidBody>(1, nullptr, &box, inertia));
            bodies.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            // The kit's body defaults: sleep thresholds from the SDK's parameters, angular damping.
            bodies.back()->setSleepingThresholds(0.15f, 0.14f);
            bodies.back()->setDamping(0, 0.05f);
            world.addRigidBody(bodies.back().get());
        }
    }
    ~BareScene()
    {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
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
        BareScene bare;
        for (int s = 0; s < kSteps; ++s)
            bare.world.stepSimulation(0.02f, 1, 0.02f);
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
    BareScene bare;
    for (int s = 0; s < 100; ++s)
        bare.world.stepSimulation(0.02f, 1, 0.02f);
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < kRays; ++i)
        {
            const PhysicsVec3 o = RayOrigin(i);
            const btVector3 from(o.x, o.y, o.z), to(o.x, o.y - 100, o.z);
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            bare.world.rayTest(from, to, callback);
            hits += callback.hasHit();
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_PhysicsKit_Raycasts_BareBulletPeer)->Unit(benchmark::kMillisecond);
} // namespace
