// Cloth: a 64 x 64 cloth simulated for 10 s of fixed steps through the kit's cloth (cooking, the
// soft body, our after-step work and the receive buffers) against a bare btSoftBody of the same
// grid, links and bending links in Bullet's soft-rigid world.

#include <benchmark/benchmark.h>

#include <vector>

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include "Platform/Physics/PhysicsCloth.h"
#include "Platform/Physics/PhysicsSDK.h"

namespace
{
// Vertices per side: 64 x 64 gives 4,096 points and 63 x 63 x 2 = 7,938 triangles. Above 256 a
// side, the largest index would no longer fit the 16-bit triangle list.
constexpr int kClothSide = 64;
constexpr int kClothSteps = 500; // 10 s at 0.02 s

void ClothGrid(std::vector<PhysicsVec3>& points, std::vector<uint16_t>& triangles)
{
    for (int z = 0; z < kClothSide; ++z)
        for (int x = 0; x < kClothSide; ++x)
            points.push_back({x * 0.05f, 2.0f, z * 0.05f});
    for (int z = 0; z + 1 < kClothSide; ++z)
        for (int x = 0; x + 1 < kClothSide; ++x)
        {
            // Corners of one quad: a and b on row z, c and d on the next. With x = 2, z = 1 they
            // are 66, 67, 130 and 131, giving triangles (66, 130, 67) and (67, 130, 131), both
            // wound to face up.
            const uint16_t a = uint16_t(z * kClothSide + x), b = uint16_t(a + 1), c = uint16_t(a + kClothSide), d = uint16_t(c + 1);
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
}

void BM_Cloth_Grid64For10Seconds(benchmark::State& state)
{
    std::vector<PhysicsVec3> points;
    std::vector<uint16_t> triangles;
    ClothGrid(points, triangles);
    for (auto _ : state)
    {
        state.PauseTiming();
        // A fresh SDK and scene per iteration, so each run starts from the flat grid. Cooking and
        // buffer set-up stay outside the timing.
        std::unique_ptr<PhysicsSDK> sdk = PhysicsSDK::Create();
        PhysicsScene* scene = sdk->CreateScene(PhysicsSceneDesc());
        std::vector<uint8_t> cooked;
        PhysicsCookClothMesh({int(points.size()), int(triangles.size() / 3), points.data(), triangles.data(), kClothMesh16BitIndices}, cooked);
        PhysicsClothDesc desc;
        desc.mesh = PhysicsCreateClothMesh(cooked.data(), cooked.size());
        desc.flags = kClothGravity | kClothBending;
        desc.sleepLinearVelocity = 0; // never sleeps: both simulate every step
        std::vector<PhysicsVec3> positions(points.size()), normals(points.size());
        std::vector<uint16_t> indices(triangles.size());
        uint32_t vertexCount = 0, indexCount = 0;
        // The cloth is given pointers into these local vectors and counters, so they must keep
        // their size and outlive it.
        desc.receiveBuffers = {positions.data(), normals.data(), uint32_t(points.size()), &vertexCount, indices.data(),
                               uint32_t(indices.size()), &indexCount};
        // Timed from here: making the cloth and its 500 steps.
        state.ResumeTiming();
        PhysicsCloth* cloth = PhysicsCreateCloth(*scene, desc);
        for (int i = 0; i < kClothSteps; ++i)
            scene->Simulate(0.02f);
        benchmark::DoNotOptimize(positions[100].y);
        state.PauseTiming();
        // The cloth goes before the mesh it was made from, and both before the SDK. The explicit
        // reset keeps that teardown untimed.
        PhysicsReleaseCloth(cloth);
        PhysicsReleaseClothMesh(desc.mesh);
        sdk.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Cloth_Grid64For10Seconds)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_Cloth_Grid64For10Seconds_BareBulletPeer(benchmark::State& state)
{
    std::vector<PhysicsVec3> points;
    std::vector<uint16_t> triangles;
    ClothGrid(points, triangles);
    std::vector<btVector3> x;
    for (const PhysicsVec3& p : points)
        x.push_back(btVector3(p.x, p.y, p.z));
    // Bullet's mesh helper takes int indices, so the 16-bit list is widened once, before the loop.
    std::vector<int> tri(triangles.begin(), triangles.end());
    for (auto _ : state)
    {
        state.PauseTiming();
        // Each object points to earlier ones, so this declaration order makes the world the first
        // destroyed.
        btSoftBodyRigidBodyCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        // Soft bodies read gravity from the world info, not from the world's own setting.
        world.getWorldInfo().m_gravity = btVector3(0, -9.81f, 0);
        state.ResumeTiming();
        btSoftBody* body = btSoftBodyHelpers::CreateFromTriMesh(world.getWorldInfo(), &x[0].x(), tri.data(), int(tri.size() / 3));
        // Distance 2 links nodes two links apart, which resists folding.
        body->generateBendingConstraints(2, body->appendMaterial());
        body->m_cfg.piterations = 4;
        // 4,096 x 0.0025 = 10.24 in total, shared out by face area.
        body->setTotalMass(float(kClothSide * kClothSide) * 0.0025f, true);
        world.addSoftBody(body);
        // Step time equals the fixed step, so each call advances one step and the limit of 8 is
        // not reached.
        for (int i = 0; i < kClothSteps; ++i)
            world.stepSimulation(0.02f, 8, 0.02f);
        benchmark::DoNotOptimize(body->m_nodes[100].m_x);
        state.PauseTiming();
        // The world keeps a raw pointer to the body, so it is removed before deletion.
        world.removeSoftBody(body);
        delete body;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Cloth_Grid64For10Seconds_BareBulletPeer)->Iterations(2)->Unit(benchmark::kMillisecond);
} // namespace
