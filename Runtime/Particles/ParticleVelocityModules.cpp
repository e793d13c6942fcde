/*
 * Changes particle motion over the lifetime: one module adds a velocity, one adds a force, and one
 * limits the speed. Each step works on a range of the particle buffer, with shortcuts for
 * constants and, for velocity and force, for single polynomial curves. Velocity goes into
 * animatedVelocity, which the force module leaves alone and the limiter takes into account.
 * Velocity and force also have a closed form that integrates the curves up to a particle's age,
 * and bounds taken from the same integrals. Random values come from the particle's seed, so
 * stepping and closed form pick the same curves.
 */
#include "Runtime/Particles/ParticleVelocityModules.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// The three per-particle random values of a module: three draws of a generator seeded with the
// particle's seed plus the module's offset.
struct ThreeRandoms
{
    // The entries belong to the x, y and z curves in that order.
    float u[3];
};
// The same seed and offset give the same three values on every call, so a particle keeps its place
// between two curves for its whole life without storing it.
ThreeRandoms RandomsFromSeed(uint32_t seed, uint32_t offset)
{
    Rand r(seed + offset);
    ThreeRandoms out;
    for (float& u : out.u)
        u = r.GetFloat();
    return out;
}

// The rotation from the module's space into the simulation space, when the two differ.
bool ModuleToSimulation(const ParticleSystemSettings& settings, const ParticleSystemState& state, bool moduleInWorldSpace,
                        Matrix4x4f& out)
{
    // A false result means both spaces agree; callers then leave the matrix unused.
    return ParticleSystem::GetModuleSpaceTransform(!settings.moveWithTransform, moduleInWorldSpace, state.localToWorld, out);
}

// One random curve is enough, because the three values are drawn together.
bool AnyRandom(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    return x.UsesRandom() || y.UsesRandom() || z.UsesRandom();
}

// The random values where a curve picks by them, else the ones that take the upper curve.
ThreeRandoms RandomsIfUsed(bool used, uint32_t seed, uint32_t offset)
{
    return used ? RandomsFromSeed(seed, offset) : ThreeRandoms {{1.0f, 1.0f, 1.0f}};
}

bool AllConstant(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    return x.minMaxState == kMMCScalar && y.minMaxState == kMMCScalar && z.minMaxState == kMMCScalar;
}

// A value that is not a number (a damaged key) counts as 0, so it never spreads into the motion.
float Clean(float value) { return value == value ? value : 0.0f; }

// The curves' vector at a particle's age and random values.
Vector3f EvaluateThree(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, float age, const ThreeRandoms& r)
{
    // Each component is cleaned by itself, so one damaged curve does not wipe out the other two.
    return Vector3f(Clean(x.Evaluate(age, r.u[0])), Clean(y.Evaluate(age, r.u[1])), Clean(z.Evaluate(age, r.u[2])));
}

// All three are single curves with their polynomial forms: the loops evaluate local copies of the
// forms (the particle arrays written in the loop cannot alias them, so nothing is reloaded).
bool AllSinglePolynomials(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    // Both tests are needed: the mode says that one curve is used, and isOptimized that its
    // polynomial form can be evaluated.
    auto single = [](const MinMaxCurve& c) { return c.minMaxState == kMMCCurve && c.isOptimized; };
    return single(x) && single(y) && single(z);
}

struct ThreePolynomials
{
    // A single curve lives in the upper slot, so maxPoly is the form to copy.
    ThreePolynomials(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z) : px(x.maxPoly), py(y.maxPoly), pz(z.maxPoly) {}
    Vector3f operator()(float age) const { return Vector3f(Clean(px.Evaluate(age)), Clean(py.Evaluate(age)), Clean(pz.Evaluate(age))); }
    PolynomialCurve2 px, py, pz;
};

// The bounds box of three integrated ranges, scaled, brought into the local space when the
// curves are world axes.
void IntegratedBounds(const std::pair<float, float> ranges[3], float scale, bool inWorldSpace, const Matrix4x4f& matrix,
                      Vector3f& outMin, Vector3f& outMax)
{
    // The ranges are integrals over a normalized age; the scale turns them into distances.
    Vector3f lo(ranges[0].first * scale, ranges[1].first * scale, ranges[2].first * scale);
    Vector3f hi(ranges[0].second * scale, ranges[1].second * scale, ranges[2].second * scale);
    if (inWorldSpace)
    {
        Matrix4x4f inverse;
        // If the matrix has no inverse, the box stays unconverted.
        if (InvertMatrix4x4Affine(matrix, inverse))
        {
            // The box takes a centre and half sizes: a range from -1 to 3 gives centre 1 and half
            // size 2. After the turn, the result is again an axis-aligned box around the corners.
            AABB box((lo + hi) * 0.5f, (hi - lo) * 0.5f);
            AABB out;
            TransformAABBByCorners(box, inverse, out);
            lo = out.GetMin();
            hi = out.GetMax();
        }
    }
    outMin = lo;
    outMax = hi;
}

// A value that is not a number fails the comparison and becomes 0 as well.
float AtLeastZero(float value) { return value >= 0.0f ? value : 0.0f; }
} // namespace

// --- Velocity over lifetime -------------------------------------------------------------------------

template <class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    // The flag takes less than a full word, so the stream is padded after it.
    transfer.Align();
}

// Adds the curves' velocity to animatedVelocity for the particles from "from" up to, but not
// including, "to". It adds rather than assigns, so contributions already in the array are kept.
// The branches go from cheapest to most general.
void VelocityModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& ps, size_t from,
                            size_t to) const
{
    Matrix4x4f M;
    const bool convert = ModuleToSimulation(settings, state, inWorldSpace, M);
    if (AllConstant(x, y, z))
    {
        Vector3f v(Clean(x.scalar), Clean(y.scalar), Clean(z.scalar));
        // A constant is turned once before the loop instead of once per particle.
        if (convert)
            v = M.MultiplyVector3(v);
        for (size_t i = from; i < to; ++i)
            ps.animatedVelocity[i] += v;
        return;
    }
    if (AllSinglePolynomials(x, y, z))
    {
        const ThreePolynomials curves(x, y, z);
        for (size_t i = from; i < to; ++i)
        {
            const Vector3f v = curves(NormalizedParticleAge(ps.startLifetime[i], ps.lifetime[i]));
            ps.animatedVelocity[i] += convert ? M.MultiplyVector3(v) : v;
        }
        return;
    }
    // Found out once for the whole range, so particles skip the generator when no curve needs it.
    const bool random = AnyRandom(x, y, z);
    for (size_t i = from; i < to; ++i)
    {
        const float age = NormalizedParticleAge(ps.startLifetime[i], ps.lifetime[i]);
        Vector3f v = EvaluateThree(x, y, z, age, RandomsIfUsed(random, ps.randomSeed[i], kVelocityRandomOffset));
        if (convert)
            v = M.MultiplyVector3(v);
        ps.animatedVelocity[i] += v;
    }
}

// Adds the distance travelled since birth and the present velocity. The integral runs over the
// normalized age, so it is multiplied by the lifetime L. A constant velocity of 2 with L = 4 at
// age 0.5 gives an integral of 1 and a distance of 4, which is 2 seconds at speed 2.
void VelocityModule::UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& ps) const
{
    Matrix4x4f M;
    const bool convert = ModuleToSimulation(settings, state, inWorldSpace, M);
    const MinMaxCurveIntegral ix(x), iy(y), iz(z);
    const size_t count = ps.GetCount();
    for (size_t i = 0; i < count; ++i)
    {
        const float L = ps.startLifetime[i];
        const float age = NormalizedParticleAge(L, ps.lifetime[i]);
        // Uses the same seed and offset as Update, so a particle follows the same curve in both
        // ways of running.
        const ThreeRandoms r = RandomsFromSeed(ps.randomSeed[i], kVelocityRandomOffset);
        Vector3f v = EvaluateThree(x, y, z, age, r);
        Vector3f d = Vector3f(ix(age, r.u[0]), iy(age, r.u[1]), iz(age, r.u[2])) * L;
        if (convert)
        {
            // Distance and velocity are both turned, as both were computed along the module's
            // axes.
            v = M.MultiplyVector3(v);
            d = M.MultiplyVector3(d);
        }
        ps.position[i] += d;
        ps.animatedVelocity[i] += v;
    }
}

// The longest lifetime scales the ranges, so the box covers particles with shorter lives too.
void VelocityModule::CalculateProceduralBounds(Vector3f& outMin, Vector3f& outMax, const Matrix4x4f& matrix, float maxLifetime) const
{
    const std::pair<float, float> ranges[3] = {x.FindMinMaxIntegrated(), y.FindMinMaxIntegrated(), z.FindMinMaxIntegrated()};
    IntegratedBounds(ranges, maxLifetime, inWorldSpace, matrix, outMin, outMax);
}

// --- Force over lifetime ----------------------------------------------------------------------------

template <class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    transfer.Align();
}

// Adds force times dt to velocity, which lasts from step to step, unlike a value evaluated afresh
// from the age. The method is not const because per-step random values advance the module's
// generator.
void ForceModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& ps, size_t from,
                         size_t to, float dt)
{
    Matrix4x4f M;
    const bool convert = ModuleToSimulation(settings, state, inWorldSpace, M);
    // Both shortcuts are closed to per-step random values, since skipping the draws would change
    // the sequence that later steps get.
    if (!randomizePerFrame && AllConstant(x, y, z))
    {
        Vector3f f(Clean(x.scalar), Clean(y.scalar), Clean(z.scalar));
        if (convert)
            f = M.MultiplyVector3(f);
        const Vector3f dv = f * dt;
        for (size_t i = from; i < to; ++i)
            ps.velocity[i] += dv;
        return;
    }
    if (!randomizePerFrame && AllSinglePolynomials(x, y, z))
    {
        const ThreePolynomials curves(x, y, z);
        const float step = dt;
        // The array pointers are fetched once before the loop, which stays valid because the loop
        // does not resize the buffer.
        Vector3f* velocity = ps.velocity.data();
        const float* startLifetime = ps.startLifetime.data();
        const float* lifetime = ps.lifetime.data();
        for (size_t i = from; i < to; ++i)
        {
            const Vector3f f = curves(NormalizedParticleAge(startLifetime[i], lifetime[i]));
            velocity[i] += (convert ? M.MultiplyVector3(f) : f) * step;
        }
        return;
    }
    const bool random = AnyRandom(x, y, z);
    for (size_t i = from; i < to; ++i)
    {
        // Per step, the module's generator runs on for every particle whatever the modes.
        ThreeRandoms r;
        if (randomizePerFrame)
            for (float& u : r.u)
                u = m_Random.GetFloat();
        else
            r = RandomsIfUsed(random, ps.randomSeed[i], kForceRandomOffset);
        const float age = NormalizedParticleAge(ps.startLifetime[i], ps.lifetime[i]);
        Vector3f f = EvaluateThree(x, y, z, age, r);
        if (convert)
            f = M.MultiplyVector3(f);
        ps.velocity[i] += f * dt;
    }
}

// Applies the force since birth in closed form: the single integral times L gives the velocity,
// and the double integral times L squared gives the distance. A constant force of 3 with L = 2 at
// age 0.5 has acted for 1 second, giving a speed of 1.5 * 2 = 3 and a distance of 0.375 * 4 = 1.5.
void ForceModule::UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& ps) const
{
    Matrix4x4f M;
    const bool convert = ModuleToSimulation(settings, state, inWorldSpace, M);
    const MinMaxCurveIntegral ix(x), iy(y), iz(z);
    // The second argument asks for the double integral.
    const MinMaxCurveIntegral jx(x, true), jy(y, true), jz(z, true);
    const size_t count = ps.GetCount();
    for (size_t i = 0; i < count; ++i)
    {
        const float L = ps.startLifetime[i];
        const float age = NormalizedParticleAge(L, ps.lifetime[i]);
        const ThreeRandoms r = RandomsFromSeed(ps.randomSeed[i], kForceRandomOffset);
        Vector3f d = Vector3f(jx(age, r.u[0]), jy(age, r.u[1]), jz(age, r.u[2])) * (L * L);
        Vector3f v = Vector3f(ix(age, r.u[0]), iy(age, r.u[1]), iz(age, r.u[2])) * L;
        if (convert)
        {
            d = M.MultiplyVector3(d);
            v = M.MultiplyVector3(v);
        }
        ps.position[i] += d;
        ps.velocity[i] += v;
    }
}

void ForceModule::CalculateProceduralBounds(Vector3f& outMin, Vector3f& outMax, const Matrix4x4f& matrix, float maxLifetime) const
{
    const std::pair<float, float> ranges[3] = {x.FindMinMaxDoubleIntegrated(), y.FindMinMaxDoubleIntegrated(),
                                               z.FindMinMaxDoubleIntegrated()};
    // Force ranges are integrated twice, so the lifetime enters squared here, not once as for
    // velocity.
    IntegratedBounds(ranges, maxLifetime * maxLifetime, inWorldSpace, matrix, outMin, outMax);
}

// --- Clamp velocity ---------------------------------------------------------------------------------

template <class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(magnitude, "magnitude");
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
    // Stored after the padding that follows the two flags; moving it would shift the stored
    // layout.
    transfer.Transfer(dampen, "dampen");
}

void ClampVelocityModule::CheckConsistency()
{
    // Not a number takes 0 (no dampening) as well.
    dampen = dampen > 0.0f ? std::min(1.0f, dampen) : 0.0f;
    for (MinMaxCurve* curve : {&x, &y, &z, &magnitude})
    {
        // A negative limit makes no sense for a speed, so it becomes 0. The polynomial is built
        // after this change so that it matches the corrected scalar.
        curve->scalar = AtLeastZero(curve->scalar);
        curve->BuildPolynomial();
    }
}

// Pulls velocities above their limit towards it, either by total speed or per axis. There is no dt
// here: the dampening acts once per call, so its strength over time depends on the number of
// steps.
void ClampVelocityModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& ps,
                                 size_t from, size_t to) const
{
    // With dampen 0.25, a value of 10 and a bound of 4, the result is 7.5 + 1 = 8.5. Dampen 1 cuts
    // straight to the bound and 0 leaves the value as it was.
    auto limit = [this](float value, float bound) { return value > bound ? (1.0f - dampen) * value + dampen * bound : value; };
    if (!separateAxis)
    {
        const bool random = magnitude.UsesRandom();
        for (size_t i = from; i < to; ++i)
        {
            const Vector3f a = ps.animatedVelocity[i];
            // The limit applies to the whole motion, including the animated part. That part is
            // subtracted again below, as it is kept in its own array. With velocity 6, animated 2,
            // limit 5 and dampen 1, the stored velocity becomes 3, and the sum is 5.
            const Vector3f v = ps.velocity[i] + a;
            const float L = magnitude.minMaxState == kMMCScalar
                                ? magnitude.scalar
                                : magnitude.Evaluate(NormalizedParticleAge(ps.startLifetime[i], ps.lifetime[i]),
                                                     random ? RandomFromSeed(ps.randomSeed[i], kClampVelocityRandomOffset) : 1.0f);
            const float s = Magnitude(v);
            // Nearly motionless particles get a zero direction instead of a division by almost
            // zero.
            const Vector3f n = s > 1e-5f ? v / s : Vector3f(0.0f, 0.0f, 0.0f);
            ps.velocity[i] = n * limit(s, L) - a;
        }
        return;
    }
    // The limits act along the axes "inWorldSpace" names: the velocity is turned into that space,
    // limited there and turned back.
    Matrix4x4f toSimulation, toLimits;
    const bool convert = ModuleToSimulation(settings, state, inWorldSpace, toSimulation);
    // The inverse is needed just when the spaces differ; otherwise both matrices stay unused.
    if (convert)
        InvertMatrix4x4Affine(toSimulation, toLimits);
    const bool random = AnyRandom(x, y, z);
    for (size_t i = from; i < to; ++i)
    {
        const Vector3f a = ps.animatedVelocity[i];
        Vector3f v = ps.velocity[i] + a;
        if (convert)
            v = toLimits.MultiplyVector3(v);
        const float age = NormalizedParticleAge(ps.startLifetime[i], ps.lifetime[i]);
        const ThreeRandoms r = RandomsIfUsed(random, ps.randomSeed[i], kClampVelocityRandomOffset);
        const Vector3f bounds = EvaluateThree(x, y, z, age, r);
        for (int k = 0; k < 3; ++k)
        {
            // The limit works on the absolute value and the sign is put back afterwards, so -10
            // with bound 4 and dampen 0.25 becomes -8.5.
            const float m = limit(std::fabs(v[k]), bounds[k]);
            v[k] = v[k] < 0.0f ? -m : m;
        }
        // The turn back must come before the subtraction, because the animated velocity is held in
        // the simulation space.
        if (convert)
            v = toSimulation.MultiplyVector3(v);
        ps.velocity[i] = v - a;
    }
}

// The Transfer templates are defined in this source file, so other files can link to them just for
// the passes instantiated here. A new pass type needs its own line below.
#define INSTANTIATE_PARTICLE_VELOCITY_MODULE_TRANSFER(Pass)                                                            \
    template void VelocityModule::Transfer(Pass&);                                                                     \
    template void ForceModule::Transfer(Pass&);                                                                        \
    template void ClampVelocityModule::Transfer(Pass&);
INSTANTIATE_PARTICLE_VELOCITY_MODULE_TRANSFER(BinaryWriteTransfer)
INSTANTIATE_PARTICLE_VELOCITY_MODULE_TRANSFER(BinaryReadTransfer)
INSTANTIATE_PARTICLE_VELOCITY_MODULE_TRANSFER(PPtrRemapTransfer)
INSTANTIATE_PARTICLE_VELOCITY_MODULE_TRANSFER(TypeTreeBuildTransfer)
