// The game scripts' swing bones (Managed/Game/Bones/SwingBones.cs) for 8 dancers of 40 bones each
// with their head and body collider spheres, one frame of 1/60 s a run (Benchmarks/Managed/
// SwingBoneTargets.cs: the dancers move, every bone steps once), against 8 Bullet soft-body ropes
// of 40 nodes hanging from anchors that move the same way, beside 16 collider spheres, stepped by
// btSoftRigidDynamicsWorld for the same frame. Items are bones (rope nodes for the peer).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/MathBindings.h"
#include "Runtime/Player/Bindings/TransformBindings.h"

namespace
{
// Times one simulated frame per iteration, first through managed methods invoked on Mono, then
// through a Bullet soft-body world. The managed row registers its internal calls, looks up Build
// and Frame, runs Build untimed and then invokes Frame with the frame length. The Bullet row sets
// up its own world, moves each rope's top node and steps once. Both rows count 8 × 40 = 320 items
// per iteration, so their rates compare directly.
constexpr int kDancers = 8;
constexpr int kBonesPerDancer = 40;
constexpr float kFrame = 1.0f / 60.0f;

// Finds the method by name and parameter count. A missing class and a missing method both end in
// the same message and an abort, so callers never get null.
MonoMethod* SwingTarget(const char* name, int arguments)
{
    MonoManager& manager = EnsureScriptWorldForBenchmarks();
    MonoClass* targets = ToMonoClass(manager.GetMonoClass("SwingBoneTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
    MonoMethod* method = targets != nullptr ? mono_class_get_method_from_name(targets, name, arguments) : nullptr;
    if (method == nullptr)
    {
        std::fprintf(stderr, "The swing-bone benchmark's target %s is missing\n", name);
        std::abort();
    }
    return method;
}

void BM_SwingBones_8Dancers40Bones(benchmark::State& state)
{
    // The library calls a benchmark function several times while settling the iteration count; the
    // static keeps the tables from being added again. Mono needs them registered before a script
    // reaches an internal call.
    static const bool s_Registered = [] {
        AddInternalCallTable(GetTransformInternalCalls().calls, GetTransformInternalCalls().count);
        AddInternalCallTable(GetMathInternalCalls().calls, GetMathInternalCalls().count);
        return true;
    }();
    (void)s_Registered;
    MonoMethod* build = SwingTarget("Build", 0);
    MonoMethod* frame = SwingTarget("Frame", 1);
    MonoObject* thrown = nullptr;
    MonoObject* built = mono_runtime_invoke(build, nullptr, nullptr, &thrown);
    // The result is unboxed only once an exception and a null have been ruled out. Any count but
    // 320 also ends the row, because the item rate below assumes it.
    if (thrown != nullptr || built == nullptr || *static_cast<int*>(mono_object_unbox(built)) != kDancers * kBonesPerDancer)
    {
        state.SkipWithError("the swing bones could not be made");
        return;
    }
    float dt = kFrame;
    // Mono takes a value-type argument as the address of its raw value, so dt must outlive the
    // loop.
    void* arguments[] = {&dt};
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(mono_runtime_invoke(frame, nullptr, arguments, &thrown));
        if (thrown != nullptr)
        {
            state.SkipWithError("a frame threw");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kDancers * kBonesPerDancer);
}
BENCHMARK(BM_SwingBones_8Dancers40Bones)->Unit(benchmark::kMicrosecond);

void BM_SwingBones_BulletRopesPeer(benchmark::State& state)
{
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.getWorldInfo().m_gravity = btVector3(0, -9.81f, 0);
    world.getWorldInfo().m_sparsesdf.Initialize();
    std::vector<btSoftBody*> ropes;
    btSphereShape head(0.12f);
    btSphereShape body(0.25f);
    std::vector<std::unique_ptr<btRigidBody>> spheres;
    for (int d = 0; d < kDancers; ++d)
    {
        const btVector3 at(d * 2.0f, 1.5f, 0.0f);
        for (btSphereShape* shape : {&head, &body})
        {
            // Mass 0 makes the sphere static, and without a motion state its pose comes from this
            // info. All the bodies share the two shapes.
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape);
            info.m_startWorldTransform.setOrigin(at + btVector3(0.0f, shape == &head ? 0.0f : -0.45f, 0.0f));
            spheres.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(spheres.back().get());
        }
        // A rope of 40 nodes (38 between its ends) hanging behind the head, its top node fixed.
        btSoftBody* rope = btSoftBodyHelpers::CreateRope(world.getWorldInfo(), at + btVector3(0.0f, 0.05f, -0.15f),
                                                         at + btVector3(0.0f, -1.95f, -0.55f), kBonesPerDancer - 2, 1);
        rope->m_cfg.piterations = 4;
        // The pinned top node has an inverse mass of 0 and keeps it here; the other 39 nodes share
        // the mass.
        rope->setTotalMass(0.05f);
        rope->m_cfg.collisions = btSoftBody::fCollision::SDF_RS;
        world.addSoftBody(rope);
        ropes.push_back(rope);
    }
    float time = 0.0f;
    for (auto _ : state)
    {
        time += kFrame;
        for (int d = 0; d < kDancers; ++d)
        {
            const btVector3 at(d * 2.0f + 0.2f * std::sin(time * 3.0f + d), 1.5f, 0.1f * std::cos(time * 2.0f));
            // A pinned node is not moved by the solver, so its position is written directly and
            // the links drag the rest of the rope after it.
            ropes[d]->m_nodes[0].m_x = at + btVector3(0.0f, 0.05f, -0.15f);
        }
        // Step and fixed step are equal, so each iteration runs exactly one substep and carries no
        // time over.
        world.stepSimulation(kFrame, 1, kFrame);
        benchmark::DoNotOptimize(ropes[0]->m_nodes[kBonesPerDancer - 1].m_x);
    }
    state.SetItemsProcessed(state.iterations() * kDancers * kBonesPerDancer);
    for (btSoftBody* rope : ropes)
    {
        // The world does not own its bodies: each must leave it before being destroyed, and the
        // spheres' owner, declared after the world, is destroyed before it.
        world.removeSoftBody(rope);
        delete rope;
    }
    for (auto& sphere : spheres)
        world.removeRigidBody(sphere.get());
}
BENCHMARK(BM_SwingBones_BulletRopesPeer)->Unit(benchmark::kMicrosecond);
} // namespace
