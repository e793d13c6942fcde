// Particle systems: the update of 100 systems of 1,000 particles in jobs over 1, 2 and 8 workers
// against a plain single-thread structure-of-arrays Euler loop over the same particles, and the
// geometry build (a depth sort, then four vertices a particle) against a memcpy of as many
// 52-byte vertices.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemGeometry.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

namespace
{
constexpr int kSystems = 100;
constexpr int kParticlesEach = 1000;
constexpr float kFrameDt = 1.0f / 60.0f;

// 100 playing systems full of long-lived particles that emit no more (each frame moves and ages
// every particle and emits none, so the count stays).
struct ParticleScene
{
    ParticleScene()
    {
        EnsureEngineObjectsStarted();
        for (int s = 0; s < kSystems; ++s)
        {
            GameObject* gameObject = CreateGameObjectWithComponents("Bench Particles", {"Transform", "ParticleSystem"});
            gameObjects.push_back(gameObject);
            auto* system = static_cast<ParticleSystem*>(gameObject->GetComponentExactClassID(ParticleSystem::kClassID));
            system->GetSettings().randomSeed = 100 + s;
            system->GetInitialModule().SeedRandom(system->GetSettings());
            system->GetInitialModule().startLifetime.SetScalar(100000.0f);
            system->GetInitialModule().maxNumParticles = kParticlesEach;
            system->GetEmissionModule().enabled = false;
            system->Play();
            system->Emit(kParticlesEach);
            systems.push_back(system);
        }
    }
    ~ParticleScene()
    {
        for (GameObject* gameObject : gameObjects)
            DestroyObjectChecked(gameObject);
    }
    std::vector<GameObject*> gameObjects;
    std::vector<ParticleSystem*> systems;
};

void* UpdateOne(void* data)
{
    auto* system = static_cast<ParticleSystem*>(data);
    system->Update(system->GetParticles(), kFrameDt, false, false, 0);
    return nullptr;
}

void BM_ParticleUpdateJobs(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    ParticleScene scene;
    JobScheduler scheduler(workers);
    for (auto _ : state)
    {
        const JobGroupID group = scheduler.BeginGroup(kSystems);
        for (ParticleSystem* system : scene.systems)
            scheduler.SubmitJob(group, &UpdateOne, system, nullptr);
        scheduler.WaitForGroup(group);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kParticlesEach);
    state.SetLabel(std::to_string(workers) + " workers and the caller");
}
BENCHMARK(BM_ParticleUpdateJobs)->Arg(1)->Arg(2)->Arg(8)->UseRealTime();

// The peer: the same particles' ageing and Euler step in one plain loop per array.
void BM_ParticleUpdatePeer_PlainSoAEuler(benchmark::State& state)
{
    struct Soa
    {
        std::vector<float> px, py, pz, vx, vy, vz, life;
    };
    std::vector<Soa> systems(kSystems);
    for (Soa& s : systems)
    {
        for (auto* a : {&s.px, &s.py, &s.pz})
            a->assign(kParticlesEach, 0.0f);
        for (auto* a : {&s.vx, &s.vy})
            a->assign(kParticlesEach, 0.1f);
        s.vz.assign(kParticlesEach, 1.0f);
        s.life.assign(kParticlesEach, 100000.0f);
    }
    for (auto _ : state)
    {
        for (Soa& s : systems)
        {
            for (int i = 0; i < kParticlesEach; ++i)
                s.life[i] -= kFrameDt;
            for (int i = 0; i < kParticlesEach; ++i)
            {
                s.px[i] += s.vx[i] * kFrameDt;
                s.py[i] += s.vy[i] * kFrameDt;
                s.pz[i] += s.vz[i] * kFrameDt;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kParticlesEach);
}
BENCHMARK(BM_ParticleUpdatePeer_PlainSoAEuler)->UseRealTime();

// The geometry of every system: sorted by depth (the view flips each frame, so every sort
// reverses the buffer), then four billboard vertices a particle.
void BM_ParticleGeometryBuild(benchmark::State& state)
{
    ParticleScene scene;
    for (ParticleSystem* system : scene.systems)
    {
        ParticleBuffer& ps = system->GetParticles();
        for (size_t i = 0; i < ps.GetCount(); ++i)
            ps.position[i] = Vector3f(static_cast<float>(i % 37), static_cast<float>(i % 11), static_cast<float>(i));
    }
    std::vector<ParticleVertex> vertices(static_cast<size_t>(kParticlesEach) * 4);
    std::vector<ColorRGBA32> colors(kParticlesEach, ColorRGBA32(255, 255, 255, 255));
    std::vector<float> sizes(kParticlesEach, 0.5f);
    ParticleCameraInfo camera;
    camera.farPlaneWorldWidth = 100.0f;
    Matrix4x4f views[2] = {Matrix4x4f::identity(), Matrix4x4f::identity()};
    views[1].GetPtr()[10] = -1.0f;
    views[1].GetPtr()[0] = -1.0f;
    int frame = 0;
    for (auto _ : state)
    {
        const Matrix4x4f& view = views[frame++ & 1];
        ParticleRenderParams params;
        Matrix4x4f invView;
        BuildParticleRenderParams(params, view, camera, 0.5f, 1.0f, kParticleRenderBillboard, 1, 1, false, invView);
        for (ParticleSystem* system : scene.systems)
        {
            ParticleBuffer& ps = system->GetParticles();
            ParticleSystemRenderer::SortParticles(view, ps, kParticleSortByDistance, nullptr);
            ParticleRenderData rd {colors.data(), sizes.data(), nullptr, ps.GetCount()};
            GenerateParticleGeometry(params, ParticleRendererScales(), view, invView, ps, rd, vertices.data(), 0, ps.GetCount(),
                                     kParticleRenderBillboard);
            benchmark::DoNotOptimize(vertices.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kParticlesEach);
}
BENCHMARK(BM_ParticleGeometryBuild)->UseRealTime();

// The peer: a copy of as many finished 52-byte vertices (a bound).
void BM_ParticleGeometryPeer_Memcpy(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(kParticlesEach) * 4 * sizeof(ParticleVertex);
    std::vector<uint8_t> source(bytes, 1), destination(bytes);
    for (auto _ : state)
    {
        for (int s = 0; s < kSystems; ++s)
        {
            std::memcpy(destination.data(), source.data(), bytes);
            benchmark::DoNotOptimize(destination.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kParticlesEach);
}
BENCHMARK(BM_ParticleGeometryPeer_Memcpy)->UseRealTime();
} // namespace
