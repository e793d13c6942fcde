// Particle modules: 100,000 particles through one module per iteration (colour over lifetime,
// colour by speed, size over lifetime, size by speed, rotation over lifetime, rotation by speed),
// each against the same maths as a plain per-particle loop over AnimationCurve::Evaluate and
// Gradient::Evaluate. Items are particles, so the rows read as time per particle per module.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Core/Gradient.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/ParticleRotationModules.h"

namespace
{
constexpr size_t kParticles = 100000;

AnimationCurve ThreeKeys()
{
    AnimationCurve curve;
    const Keyframe keys[3] = {Keyframe(0.0f, 0.0f, 0.0f, 2.0f), Keyframe(0.5f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, 0.25f, -1.0f, 0.0f)};
    curve.Assign(keys, keys + 3);
    return curve;
}

Gradient FourKeys()
{
    Gradient gradient;
    const GradientColorKey colors[4] = {{ColorRGBAf(1, 1, 1), 0.0f}, {ColorRGBAf(1, 0.8f, 0.2f), 0.3f}, {ColorRGBAf(1, 0.2f, 0.0f), 0.7f},
                                        {ColorRGBAf(0.2f, 0.0f, 0.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    gradient.SetKeys(colors, 4, alphas, 2);
    return gradient;
}

// Particles at spread ages and speeds, with the angular-velocity array.
struct ModuleParticles
{
    ModuleParticles()
    {
        ps.AddAngularVelocity();
        ps.SetCount(kParticles);
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float f = static_cast<float>(i) / static_cast<float>(kParticles);
            ps.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            ps.velocity[i] = Vector3f(f * 3.0f, 1.0f - f, 0.5f);
            ps.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            ps.angularVelocity[i] = 0.0f;
            ps.rotation[i] = 0.0f;
            ps.size[i] = 1.0f;
            ps.color[i] = ColorRGBA32(255, 255, 255, 255);
            ps.randomSeed[i] = static_cast<uint32_t>(i * 2654435761u);
            ps.startLifetime[i] = 2.0f;
            ps.lifetime[i] = 2.0f * (1.0f - static_cast<float>((i * 7919) % kParticles) / kParticles);
        }
        colors.assign(kParticles, ColorRGBA32(255, 255, 255, 255));
        sizes.assign(kParticles, 1.0f);
    }
    ParticleBuffer ps;
    std::vector<ColorRGBA32> colors;
    std::vector<float> sizes;
};

ModuleParticles& Particles()
{
    static ModuleParticles particles;
    return particles;
}

MinMaxCurve CurveForModules()
{
    MinMaxCurve curve;
    curve.minMaxState = kMMCCurve;
    curve.maxCurve = ThreeKeys();
    curve.BuildPolynomial();
    return curve;
}

MinMaxGradient GradientForModules()
{
    MinMaxGradient gradient;
    gradient.minMaxState = kMMGGradient;
    gradient.maxGradient = FourKeys();
    return gradient;
}

float SpeedT(const Vector3f& v) { return std::min(1.0f, std::max(0.0f, Magnitude(v) / 3.0f)); }

template <class Module>
Module Configured()
{
    Module module;
    module.enabled = true;
    if constexpr (requires { module.gradient; })
        module.gradient = GradientForModules();
    else
        module.curve = CurveForModules();
    if constexpr (requires { module.range; })
        module.range = Vector2f(0.0f, 3.0f);
    return module;
}

template <class Module>
void BM_ParticleModule(benchmark::State& state)
{
    ModuleParticles& p = Particles();
    const Module module = Configured<Module>();
    for (auto _ : state)
    {
        if constexpr (requires { module.gradient; })
            module.Update(p.ps, p.colors.data(), 0, kParticles);
        else if constexpr (requires { module.Update(p.ps, p.sizes.data(), 0, kParticles); })
            module.Update(p.ps, p.sizes.data(), 0, kParticles);
        else
            module.Update(ParticleSystemSettings(), ParticleSystemState(), p.ps, 0, kParticles);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticles);
}

// The peers: the same per-particle maths with the plain evaluations (kind 0 colour by age, 1
// colour by speed, 2 size by age, 3 size by speed, 4 rotation by age, 5 rotation by speed).
void BM_ParticleModulePeer_PlainEvaluate(benchmark::State& state)
{
    ModuleParticles& p = Particles();
    const AnimationCurve curve = ThreeKeys();
    const Gradient gradient = FourKeys();
    const int kind = static_cast<int>(state.range(0));
    ParticleBuffer& ps = p.ps;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float t = kind % 2 == 0 ? NormalizedParticleAge(ps.startLifetime[i], ps.lifetime[i])
                                          : SpeedT(ps.velocity[i] + ps.animatedVelocity[i]);
            if (kind < 2)
                p.colors[i] = MultiplyColor(gradient.Evaluate(t), p.colors[i]);
            else if (kind < 4)
                p.sizes[i] *= std::max(curve.Evaluate(t), 0.0f);
            else
                ps.angularVelocity[i] += curve.Evaluate(t);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticles);
}
} // namespace

BENCHMARK_TEMPLATE(BM_ParticleModule, ColorModule)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ParticleModule, ColorBySpeedModule)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ParticleModule, SizeModule)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ParticleModule, SizeBySpeedModule)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ParticleModule, RotationModule)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ParticleModule, RotationBySpeedModule)->UseRealTime();
BENCHMARK(BM_ParticleModulePeer_PlainEvaluate)->DenseRange(0, 5)->UseRealTime();
