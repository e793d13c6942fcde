// Legacy particles: one emitter of 16,250 live particles a frame (its emission of the ones that
// died, the animator over all, the renderer's quads for all into a buffer) against a plain loop
// that ages, moves and writes the quads of as many particles (a bound: no emission, no colour keys,
// no random force, no bounds); and the renderer's back-to-front sort (a gnome sort over the
// particles and their keys) against std::stable_sort of the same particles by the same keys, on
// the nearly sorted order the previous frame leaves and on a random order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"

namespace
{
constexpr float kLegacyFrameDt = 1.0f / 60.0f;
constexpr int kLegacyParticles = ParticleEmitter::kMaxParticles;

struct LegacyScene
{
    LegacyScene()
    {
        EnsureEngineObjectsStarted();
        if (GetRenderManagerPtr() == nullptr)
            CreateRenderManager();
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f));
        cameraObject = CreateGameObjectWithComponentIDs("Bench Camera", {Camera::kClassID});
        cameraObject->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -20.0f));
        camera = static_cast<Camera*>(cameraObject->GetComponentExactClassID(Camera::kClassID));
        gameObject = CreateGameObjectWithComponents("Bench Sparkles", {"Transform", "EllipsoidParticleEmitter", "ParticleAnimator", "ParticleRenderer"});
        emitter = static_cast<EllipsoidParticleEmitter*>(gameObject->GetComponentExactClassID(EllipsoidParticleEmitter::kClassID));
        animator = static_cast<ParticleAnimator*>(gameObject->GetComponentExactClassID(ParticleAnimator::kClassID));
        renderer = static_cast<ParticleRenderer*>(gameObject->GetComponentExactClassID(ParticleRenderer::kClassID));
        // 16,250 a second living 1.1 s: the steady state holds the cap, the emission filling what died.
        emitter->SetMinEmission(static_cast<float>(kLegacyParticles));
        emitter->SetMaxEmission(static_cast<float>(kLegacyParticles));
        emitter->SetEnergyRange(1.1f, 1.1f);
        emitter->SetEllipsoid(Vector3f(4.0f, 4.0f, 4.0f));
        emitter->SetVelocities(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
        animator->SetForce(Vector3f(0.0f, -1.0f, 0.0f));
        animator->SetRandomForce(Vector3f(0.5f, 0.5f, 0.5f));
        animator->SetDamping(0.8f);
        renderer->SetUVAnimation(2, 2, 1.0f);
        vertices.resize(static_cast<size_t>(kLegacyParticles) * 4);
        GetRenderManager().SetCurrentCamera(camera);
        view = camera->GetWorldToCameraMatrix();
        for (int i = 0; i < 90; ++i)
            Frame();
    }
    ~LegacyScene()
    {
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroyObjectChecked(gameObject);
        DestroyObjectChecked(cameraObject);
    }
    size_t Frame()
    {
        emitter->UpdateParticleEmitter(kLegacyFrameDt);
        return renderer->WriteQuads(*emitter, view, vertices.data());
    }
    GameObject* gameObject = nullptr;
    GameObject* cameraObject = nullptr;
    Camera* camera = nullptr;
    EllipsoidParticleEmitter* emitter = nullptr;
    ParticleAnimator* animator = nullptr;
    ParticleRenderer* renderer = nullptr;
    Matrix4x4f view;
    std::vector<LegacyParticleVertex> vertices;
};

void BM_LegacyEmitterFrame(benchmark::State& state)
{
    LegacyScene scene;
    size_t drawn = 0;
    for (auto _ : state)
    {
        drawn = scene.Frame();
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = static_cast<double>(scene.emitter->GetParticleCount());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(drawn / 4));
}
BENCHMARK(BM_LegacyEmitterFrame)->UseRealTime();

// The peer: ageing, a damped Euler step and four billboard corners per particle in one loop.
void BM_LegacyEmitterPeer_PlainLoop(benchmark::State& state)
{
    std::vector<LegacyParticle> particles(static_cast<size_t>(kLegacyParticles));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-4.0f, 4.0f);
    for (LegacyParticle& p : particles)
    {
        p.position = Vector3f(spread(random), spread(random), spread(random));
        p.velocity = Vector3f(0.0f, 1.0f, 0.0f);
        p.size = 0.1f;
        p.energy = p.startEnergy = 1e9f;
    }
    std::vector<LegacyParticleVertex> vertices(particles.size() * 4);
    const Matrix4x4f view = Matrix4x4f::identity();
    const float damp = std::pow(0.8f, kLegacyFrameDt);
    const Vector3f force(0.0f, -kLegacyFrameDt, 0.0f);
    for (auto _ : state)
    {
        LegacyParticleVertex* v = vertices.data();
        for (LegacyParticle& p : particles)
        {
            p.energy -= kLegacyFrameDt;
            p.velocity = p.velocity * damp + force;
            p.position += p.velocity * kLegacyFrameDt;
            const Vector3f c = view.MultiplyPoint3(p.position);
            const float h = p.size * 0.5f;
            const Vector3f corners[4] = {Vector3f(c.x - h, c.y + h, c.z), Vector3f(c.x + h, c.y + h, c.z), Vector3f(c.x + h, c.y - h, c.z),
                                         Vector3f(c.x - h, c.y - h, c.z)};
            const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            for (int k = 0; k < 4; ++k, ++v)
            {
                v->position = corners[k];
                v->normal = Vector3f(0.0f, 0.0f, 1.0f);
                v->color = p.color;
                v->uv = Vector2f(uvs[k][0], uvs[k][1]);
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLegacyParticles);
}
BENCHMARK(BM_LegacyEmitterPeer_PlainLoop)->UseRealTime();

// The sort's input: particles with depth keys, nearly sorted (sorted, then every key moved by a
// little, as a frame's motion does) or in a random order.
struct SortInput
{
    SortInput(int count, bool nearlySorted)
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
        std::uniform_real_distribution<float> anywhere(-100.0f, 100.0f);
        particles.resize(static_cast<size_t>(count));
        keys.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            keys[static_cast<size_t>(i)] = nearlySorted ? -100.0f + 200.0f * static_cast<float>(i) / count + jitter(random) : anywhere(random);
            particles[static_cast<size_t>(i)].position = Vector3f(0.0f, 0.0f, keys[static_cast<size_t>(i)]);
        }
    }
    std::vector<LegacyParticle> particles;
    std::vector<float> keys;
};

void BM_LegacySortGnome(benchmark::State& state)
{
    const SortInput input(static_cast<int>(state.range(0)), state.range(1) != 0);
    std::vector<LegacyParticle> particles;
    std::vector<float> keys;
    for (auto _ : state)
    {
        particles = input.particles;
        keys = input.keys;
        ParticleRenderer::SortByDepth(particles.data(), keys.data(), particles.size());
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LegacySortGnome)->Args({kLegacyParticles, 1})->Args({1000, 0})->UseRealTime();

// The peer: the same copy of the input, then std::stable_sort of (key, particle) pairs by key.
void BM_LegacySortPeer_StableSort(benchmark::State& state)
{
    const SortInput input(static_cast<int>(state.range(0)), state.range(1) != 0);
    struct Keyed
    {
        float key;
        LegacyParticle particle;
    };
    std::vector<Keyed> keyed(input.particles.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < keyed.size(); ++i)
            keyed[i] = Keyed {input.keys[i], input.particles[i]};
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(keyed.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LegacySortPeer_StableSort)->Args({kLegacyParticles, 1})->Args({1000, 0})->UseRealTime();
} // namespace
