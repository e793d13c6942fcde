// Particle modules: 100,000 particles through one module per iteration (colour over lifetime,
// colour by speed, size over lifetime, size by speed, rotation over lifetime, rotation by speed,
// velocity over lifetime, force over lifetime, clamp velocity, texture sheet, and the cone shape),
// each against the same maths as a plain per-particle loop over AnimationCurve::Evaluate and
// Gradient::Evaluate. Items are particles, so the rows read as time per particle per module.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Core/Gradient.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/ParticleRotationModules.h"
#include "Runtime/Particles/ParticleShapeModule.h"
#include "Runtime/Particles/ParticleVelocityModules.h"

namespace
{
// Both the module rows and the plain loops run over this count, and items processed is iterations
// times it, so changing it keeps the per-particle figures comparable.
constexpr size_t kParticles = 100000;

// The curve starts at 0, peaks at 1 halfway and ends at 0.25. The modules and the plain loops both
// take it from here, so the two sides evaluate the same keys.
AnimationCurve ThreeKeys()
{
    AnimationCurve curve;
    const Keyframe keys[3] = {Keyframe(0.0f, 0.0f, 0.0f, 2.0f), Keyframe(0.5f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, 0.25f, -1.0f, 0.0f)};
    curve.Assign(keys, keys + 3);
    return curve;
}

// Colour and alpha have separate key lists. Alpha has just two keys, falling from 1 at time 0 to 0
// at time 1, while the colour passes through four.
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
        // The angular-velocity array is asked for before the count is set and before the loop
        // below writes angularVelocity[i].
        ps.AddAngularVelocity();
        ps.SetCount(kParticles);
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float f = static_cast<float>(i) / static_cast<float>(kParticles);
            ps.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            // Speeds vary with the index. At i = 50,000, f is 0.5 and the velocity is (1.5, 0.5,
            // 0.5), a speed of about 1.66, which SpeedT turns into about 0.55. Near the end the
            // speed passes 3 and is clamped to 1.
            ps.velocity[i] = Vector3f(f * 3.0f, 1.0f - f, 0.5f);
            ps.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            ps.angularVelocity[i] = 0.0f;
            ps.rotation[i] = 0.0f;
            ps.size[i] = 1.0f;
            ps.color[i] = ColorRGBA32(255, 255, 255, 255);
            // The cast keeps the low 32 bits of the product. The multiplier is odd, so different
            // indices get different seeds; i = 2 wraps to 1013904226.
            ps.randomSeed[i] = static_cast<uint32_t>(i * 2654435761u);
            ps.startLifetime[i] = 2.0f;
            // 7919 shares no factor with 100,000, so the remainders visit each value from 0 to
            // 99,999 once, in scattered order. Neighbouring particles therefore have very
            // different ages: i = 0 gives 2.0 and i = 1 about 1.84. The result stays above 0 and
            // never exceeds startLifetime.
            ps.lifetime[i] = 2.0f * (1.0f - static_cast<float>((i * 7919) % kParticles) / kParticles);
        }
        // White and 1.0 are neutral starting values for the multiplications that the colour and
        // size loops apply to these arrays.
        colors.assign(kParticles, ColorRGBA32(255, 255, 255, 255));
        sizes.assign(kParticles, 1.0f);
    }
    ParticleBuffer ps;
    std::vector<ColorRGBA32> colors;
    std::vector<float> sizes;
};

// Built on the first call, which each benchmark makes before its timed loop. The one instance is
// shared by reference, so whatever a benchmark writes into it is what the next one starts from.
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
    // Runs after the state and the curve are assigned, because it works from what the object holds
    // at that moment.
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

// Maps speeds 0 to 3 onto 0 to 1 and clamps outside that. The divisor has to match the range given
// to the modules in Configured, or the two sides would sample their curves at different places.
float SpeedT(const Vector3f& v) { return std::min(1.0f, std::max(0.0f, Magnitude(v) / 3.0f)); }

template <class Module>
Module Configured()
{
    Module module;
    module.enabled = true;
    // The test is resolved at compile time for each module type: one with a gradient member gets
    // the gradient, and any other type must have a curve member to compile. The range is set only
    // where such a member exists.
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
        // The same compile-time choice selects the Update form. Gradient modules write to the
        // colour array, those accepting a float array get the sizes, and the remainder must accept
        // the settings and state form. The gradient test comes first, so a gradient module never
        // reaches the size test.
        if constexpr (requires { module.gradient; })
            module.Update(p.ps, p.colors.data(), 0, kParticles);
        else if constexpr (requires { module.Update(p.ps, p.sizes.data(), 0, kParticles); })
            module.Update(p.ps, p.sizes.data(), 0, kParticles);
        else
            module.Update(ParticleSystemSettings(), ParticleSystemState(), p.ps, 0, kParticles);
        // Makes the compiler treat the particle arrays as read here, so the writes of an iteration
        // cannot be dropped.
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
            // Even kinds sample by age and odd kinds by speed, while the ranges below pick the
            // target. Kind 3 is odd and below 4, so it scales the size by speed.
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

namespace
{
// --- Velocity, force, clamp, texture sheet, shape ----------------------------------------------------

void BM_ParticleVelocityModule(benchmark::State& state)
{
    ModuleParticles& p = Particles();
    VelocityModule module;
    module.enabled = true;
    // The three axes get equal copies of one curve, which is why the plain loop evaluates its
    // curve three times per particle.
    module.x = module.y = module.z = CurveForModules();
    for (auto _ : state)
    {
        module.Update(ParticleSystemSettings(), ParticleSystemState(), p.ps, 0, kParticles);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticles);
}

void BM_ParticleForceModule(benchmark::State& state)
{
    ModuleParticles& p = Particles();
    ForceModule module;
    module.enabled = true;
    module.x = module.y = module.z = CurveForModules();
    for (auto _ : state)
    {
        // The last argument is matched by the 1e-6f factor in the plain force loop. It keeps each
        // pass's change to the velocities there tiny.
        module.Update(ParticleSystemSettings(), ParticleSystemState(), p.ps, 0, kParticles, 1e-6f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticles);
}

void BM_ParticleClampVelocityModule(benchmark::State& state)
{
    ModuleParticles& p = Particles();
    ClampVelocityModule module;
    module.enabled = true;
    // A limit the particles stay under, so that the velocities do not change from run to run.
    module.magnitude = CurveForModules();
    // Must follow the assignment above, which replaces the whole object and would overwrite a
    // scalar set earlier. The plain loop uses the same factor of 10 on its curve value.
    module.magnitude.SetScalar(10.0f);
    module.dampen = 0.5f;
    for (auto _ : state)
    {
        module.Update(ParticleSystemSettings(), ParticleSystemState(), p.ps, 0, kParticles);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticles);
}

void BM_ParticleUVModule(benchmark::State& state)
{
    ModuleParticles& p = Particles();
    UVModule module;
    module.enabled = true;
    module.tilesX = module.tilesY = 4;
    // Matches the factor of 2 that the plain loop applies before keeping the fraction.
    module.cycles = 2.0f;
    module.frameOverTime = CurveForModules();
    // Called once the tile counts, cycles and curve are all in place, and before the first Update.
    module.CheckConsistency();
    std::vector<float> sheet(kParticles);
    for (auto _ : state)
    {
        module.Update(p.ps, sheet.data(), 0, kParticles);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticles);
}

// The cone shape over fresh particles each iteration (positions and velocities reset outside the
// timing would dominate it, so both rows reset them the same way inside).
void BM_ParticleShapeModule(benchmark::State& state)
{
    ModuleParticles& p = Particles();
    ShapeModule module;
    ParticleSystemState systemState;
    systemState.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    const Matrix4x4f identity = Matrix4x4f::identity();
    for (auto _ : state)
    {
        // The plain cone loop adds to the position and keeps the incoming speed, so both rows
        // restart from the origin with a speed of 1.
        for (size_t i = 0; i < kParticles; ++i)
        {
            p.ps.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            p.ps.velocity[i] = Vector3f(0.0f, 0.0f, 1.0f);
        }
        module.Start(systemState, p.ps, identity, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticles);
}

// The peers of these: the same per-particle maths over AnimationCurve::Evaluate (kind 0 velocity,
// 1 force, 2 clamp velocity, 3 texture sheet); the curves pick nothing at random, so neither side
// draws per-particle random values.
void BM_ParticleMotionModulePeer_PlainEvaluate(benchmark::State& state)
{
    ModuleParticles& p = Particles();
    const AnimationCurve curve = ThreeKeys();
    const int kind = static_cast<int>(state.range(0));
    ParticleBuffer& ps = p.ps;
    std::vector<float> sheet(kParticles);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float t = NormalizedParticleAge(ps.startLifetime[i], ps.lifetime[i]);
            if (kind == 0 || kind == 1)
            {
                const Vector3f v(curve.Evaluate(t), curve.Evaluate(t), curve.Evaluate(t));
                if (kind == 0)
                    ps.animatedVelocity[i] += v;
                else
                    ps.velocity[i] += v * 1e-6f;
            }
            else if (kind == 2)
            {
                const float limit = 10.0f * curve.Evaluate(t);
                const Vector3f a = ps.animatedVelocity[i];
                const Vector3f v = ps.velocity[i] + a;
                float s = Magnitude(v);
                // A total speed near zero has no usable direction, so a zero vector is used
                // instead of dividing by it.
                const Vector3f n = s > 1e-5f ? v / s : Vector3f(0.0f, 0.0f, 0.0f);
                if (s > limit)
                    s = 0.5f * s + 0.5f * limit;
                // The limit applies to the combined velocity, but only the own part is stored, so
                // the animated part is taken off again. With own speed 10 and animated speed 2 on
                // one axis and a limit of 10, the total of 12 is damped to 11 and 9 is stored.
                ps.velocity[i] = n * s - a;
            }
            else
            {
                const float v = 2.0f * curve.Evaluate(t);
                // Keeps the fraction, so the sheet position wraps: a curve value of 0.75 gives 1.5
                // and stores 0.5, while 1.0 gives 2.0 and stores 0.
                sheet[i] = v - std::floor(v);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticles);
}

// The cone's maths written out as a plain loop (the same draws, no module around it).
void BM_ParticleShapePeer_PlainCone(benchmark::State& state)
{
    ModuleParticles& p = Particles();
    Rand random;
    // 25 degrees in radians, about 0.436. The sine and cosine are taken once, outside the timed
    // loop.
    const float a = 25.0f / 360.0f * 2.0f * 3.14159265f;
    const float sinA = std::sin(a), cosA = std::cos(a);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            p.ps.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            p.ps.velocity[i] = Vector3f(0.0f, 0.0f, 1.0f);
        }
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float phi = RangedRandom(random, 0.0f, 6.2831853f);
            // The square root spreads points evenly over the disc: a draw of 0.25 gives radius
            // 0.5, and a quarter of the area lies within it.
            const float rho = std::sqrt(RangedRandom(random, 0.0f, 1.0f));
            const float c = std::cos(phi), s = std::sin(phi);
            p.ps.position[i] += Vector3f(rho * c, rho * s, 0.0f);
            // The tilt grows with the distance from the axis, from straight along z at the centre
            // to 25 degrees at the rim. Inside the rim the vector is shorter than 1, hence the
            // normalizing. The old speed is read before the assignment replaces it.
            p.ps.velocity[i] = Normalize(Vector3f(sinA * rho * c, sinA * rho * s, cosA)) * Magnitude(p.ps.velocity[i]);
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
// DenseRange includes both ends, giving one row for each kind from 0 to 5. Rates are based on
// wall-clock time.
BENCHMARK(BM_ParticleModulePeer_PlainEvaluate)->DenseRange(0, 5)->UseRealTime();
BENCHMARK(BM_ParticleVelocityModule)->UseRealTime();
BENCHMARK(BM_ParticleForceModule)->UseRealTime();
BENCHMARK(BM_ParticleClampVelocityModule)->UseRealTime();
BENCHMARK(BM_ParticleUVModule)->UseRealTime();
BENCHMARK(BM_ParticleShapeModule)->UseRealTime();
// The kinds must stay within 0 to 3, since any other value would run the texture-sheet branch.
BENCHMARK(BM_ParticleMotionModulePeer_PlainEvaluate)->DenseRange(0, 3)->UseRealTime();
BENCHMARK(BM_ParticleShapePeer_PlainCone)->UseRealTime();
