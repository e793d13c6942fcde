#pragma once
// The bare-Bullet peer that the physics kit's and the physics world's benchmarks share: 1,000 unit
// boxes in a 10 × 10 grid of layers over a 100 × 1 × 100 floor, in a soft-rigid world as the kit
// makes one per scene, stepped with stepSimulation and ray cast with rayTest, no engine code.

#include <memory>
#include <vector>

#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

constexpr int kBareBulletBoxes = 1000;
constexpr int kBareBulletSteps = 500; // 10 s at 0.02 s
constexpr int kBareBulletRays = 10000;

inline btVector3 BareBulletBoxPosition(int i)
{
    return {float(i % 10) * 1.2f - 6, 2 + float(i / 100) * 1.2f, float(i / 10 % 10) * 1.2f - 6};
}
// The rays start 20 m up over the middle of the grid and go 100 m down.
inline btVector3 BareBulletRayOrigin(int i) { return {float(i % 100) * 0.12f - 6, 20, float(i / 100) * 0.12f - 6}; }

struct BareBulletBoxScene
{
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape ground{btVector3(50, 0.5f, 50)};
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    // solverIterations 0 keeps Bullet's own count.
    explicit BareBulletBoxScene(int solverIterations = 0)
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        if (solverIterations > 0)
            world.getSolverInfo().m_numIterations = solverIterations;
        bodies.push_back(std::make_unique<btRigidBody>(0, nullptr, &ground));
        world.addRigidBody(bodies.back().get());
        btVector3 inertia;
        box.calculateLocalInertia(1, inertia);
        for (int i = 0; i < kBareBulletBoxes; ++i)
        {
            bodies.push_back(std::make_unique<btRigidBody>(1, nullptr, &box, inertia));
            bodies.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), BareBulletBoxPosition(i)));
            // The kit's body defaults: sleep thresholds from the SDK's parameters, angular damping.
            bodies.back()->setSleepingThresholds(0.15f, 0.14f);
            bodies.back()->setDamping(0, 0.05f);
            world.addRigidBody(bodies.back().get());
        }
    }
    ~BareBulletBoxScene()
    {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
    }

    void Step(int steps)
    {
        for (int s = 0; s < steps; ++s)
            world.stepSimulation(0.02f, 1, 0.02f);
    }

    // The closest hit of each of the rays, as the engine's raycast asks; the number that hit.
    int CastClosestRays()
    {
        int hits = 0;
        for (int i = 0; i < kBareBulletRays; ++i)
        {
            const btVector3 from = BareBulletRayOrigin(i), to = from - btVector3(0, 100, 0);
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            world.rayTest(from, to, callback);
            hits += callback.hasHit();
        }
        return hits;
    }
};
