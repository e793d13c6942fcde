/*
 * Two modules that turn particles, one by a curve over age and the other by a curve over speed.
 * Their Update methods add to the angular velocity and leave the rotation itself alone, so the
 * contributions of both add up. UpdateProcedural instead adds the rotation gathered since birth
 * directly, without stepping.
 */
#include "Runtime/Particles/ParticleRotationModules.h"

#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

template <class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
}

void RotationModule::Update(const ParticleSystemSettings&, const ParticleSystemState&, ParticleBuffer& ps, size_t from,
                            size_t to) const
{
    if (!ps.usesAngularVelocity)
        return;
    // A constant needs neither the age nor a random number, so it skips the curve evaluation for
    // each particle.
    if (curve.minMaxState == kMMCScalar)
    {
        for (size_t i = from; i < to; ++i)
            ps.angularVelocity[i] += curve.scalar;
        return;
    }
    const bool random = curve.UsesRandom();
    for (size_t i = from; i < to; ++i)
        ps.angularVelocity[i] += curve.Evaluate(NormalizedParticleAge(ps.startLifetime[i], ps.lifetime[i]),
                                                random ? RandomFromSeed(ps.randomSeed[i], kRotationRandomOffset) : 1.0f);
}

// Reaches the same curve through its integral over normalized age, times the lifetime to get back
// to time. A constant rate of 2 with lifetime 4 at age 0.5 gives 4 * 1 = 4. The seed and offset
// match Update's, so a particle draws the same random value in both.
void RotationModule::UpdateProcedural(const ParticleSystemState&, ParticleBuffer& ps) const
{
    const MinMaxCurveIntegral integral(curve);
    const size_t count = ps.GetCount();
    for (size_t i = 0; i < count; ++i)
    {
        const float age = NormalizedParticleAge(ps.startLifetime[i], ps.lifetime[i]);
        ps.rotation[i] += ps.startLifetime[i] * integral(age, RandomFromSeed(ps.randomSeed[i], kRotationRandomOffset));
    }
}

template <class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(range, "range");
}

void RotationBySpeedModule::CheckConsistency()
{
    // Not a number in the end takes the bound as well.
    const float limit = range.x + 0.001f;
    // Keeps the end above the start: a range of (3, 1) becomes (3, 3.001).
    if (!(range.y >= limit))
        range.y = limit;
}

void RotationBySpeedModule::Update(const ParticleSystemSettings&, const ParticleSystemState&, ParticleBuffer& ps, size_t from,
                                   size_t to) const
{
    if (!ps.usesAngularVelocity)
        return;
    if (curve.minMaxState == kMMCScalar)
    {
        for (size_t i = from; i < to; ++i)
            ps.angularVelocity[i] += curve.scalar;
        return;
    }
    // The speed comes from the sum of the simulated and the animated velocity.
    const SpeedRangeMap map(range);
    const bool random = curve.UsesRandom();
    for (size_t i = from; i < to; ++i)
        ps.angularVelocity[i] += curve.Evaluate(map(ps.velocity[i] + ps.animatedVelocity[i]),
                                                random ? RandomFromSeed(ps.randomSeed[i], kRotationBySpeedRandomOffset) : 1.0f);
}

// The Transfer bodies are defined in this source file, so each pass that uses them needs an
// instantiation here or linking fails.
#define INSTANTIATE_PARTICLE_ROTATION_MODULE_TRANSFER(Pass)                                                            \
    template void RotationModule::Transfer(Pass&);                                                                     \
    template void RotationBySpeedModule::Transfer(Pass&);
INSTANTIATE_PARTICLE_ROTATION_MODULE_TRANSFER(BinaryWriteTransfer)
INSTANTIATE_PARTICLE_ROTATION_MODULE_TRANSFER(BinaryReadTransfer)
INSTANTIATE_PARTICLE_ROTATION_MODULE_TRANSFER(PPtrRemapTransfer)
INSTANTIATE_PARTICLE_ROTATION_MODULE_TRANSFER(TypeTreeBuildTransfer)
