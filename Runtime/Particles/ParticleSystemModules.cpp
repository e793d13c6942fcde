/*
 * Clamps the stored settings, advances the system clock, gives new particles their start values
 * and works out how many particles a step creates. AdvanceTime moves t and wraps it when looping.
 * ComputeEmission recognises that wrap by t1 being smaller than t0, and keeps its fractional
 * remainder in EmissionState. Start then fills the new entries of the buffer, and Update adds
 * gravity and clears the animated values of each step. The divisions by lengthInSec rely on
 * CheckConsistency having run on the settings first.
 */
#include "Runtime/Particles/ParticleSystemModules.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Services/IPhysics.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// NaN fails the comparison and takes the lower bound.
float ClampNaNLow(float value, float low, float high) { return value >= low ? (value <= high ? value : high) : low; }
} // namespace

// --- Settings and state --------------------------------------------------------------------------

void ParticleSystemSettings::CheckConsistency()
{
    // lengthInSec is a divisor in Start and ComputeEmission, so the floor of 0.1 keeps t /
    // lengthInSec finite.
    lengthInSec = ClampNaNLow(lengthInSec, 0.1f, 100000.0f);
    startDelay = ClampNaNLow(startDelay, 0.0f, __builtin_inff());
    speed = ClampNaNLow(speed, 0.0f, __builtin_inff());
}

void ParticleSystemState::FreeSubEmitterData()
{
    for (std::vector<SubEmitterSnapshot>& list : subEmitters)
        list.clear();
    subEmitterQueue.clear();
    subEmitterQueue.shrink_to_fit();
    subEmitterQueueCapacity = 0;
}

void ParticleSystemState::AdvanceTime(const ParticleSystemSettings& settings, float dt)
{
    t += dt;
    // Queued records age by the full step, before t is wrapped below, so their age does not depend
    // on the loop.
    for (SubEmitterRecord& record : subEmitterQueue)
        record.age += dt;
    if (settings.looping)
    {
        if (t > settings.lengthInSec)
        {
            // One length is subtracted, not reset to 0, so the overshoot is kept: length 5, t 4.9
            // and dt 0.2 give 5.1, then 0.1. A t of exactly 5 does not wrap until the next step.
            t -= settings.lengthInSec;
            numLoops += 1;
        }
    }
    else
    {
        t = std::min(t, settings.lengthInSec);
    }
}

// --- Initial module --------------------------------------------------------------------------------

InitialModule::InitialModule() : ParticleSystemModule(true) {}

template <class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    // The flag is always on; a read then takes the stored value, which nothing consults.
    enabled = true;
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(gravityModifier, "gravityModifier");
    transfer.Transfer(inheritVelocity, "inheritVelocity");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
}

void InitialModule::CheckConsistency()
{
    // The scalar is an input of the built curve, so each clamp is followed by a rebuild.
    startLifetime.scalar = ClampNaNLow(startLifetime.scalar, 0.05f, 100000.0f);
    startLifetime.BuildPolynomial();
    startSize.scalar = ClampNaNLow(startSize.scalar, 0.0f, __builtin_inff());
    startSize.BuildPolynomial();
    maxNumParticles = std::max(0, maxNumParticles);
}

void InitialModule::SeedRandom(const ParticleSystemSettings& settings)
{
    random.SetSeed(settings.randomSeed != 0 ? settings.randomSeed : NextSeedCounter());
}

// Velocity receives only the matrix's Z axis, scale included; startSpeed is not applied here. Each
// particle takes two numbers from random, one for its start values and one for its own seed, so an
// added or removed draw changes every later particle of a seeded system.
void InitialModule::Start(const ParticleSystemSettings& settings, ParticleBuffer& ps, const Matrix4x4f& matrix, size_t first, float t)
{
    const float tn = t / settings.lengthInSec;
    const Vector3f origin = matrix.GetPosition();
    const Vector3f direction = matrix.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    const size_t count = ps.GetCount();
    for (size_t i = first; i < count; ++i)
    {
        const uint32_t r = random.Get();
        // The weight is the top 8 of the 23 bits that make u, so colour, size, lifetime and
        // rotation vary together. For low bits 0x400000 the weight is 128 and u is about 0.5.
        const uint32_t colorWeight = (r >> 15) & 0xFFu;
        const float u = static_cast<float>(r & 0x7FFFFFu) * (1.0f / 8388607.0f);
        // Negative values and NaN become 0.
        const float size = std::max(0.0f, startSize.Evaluate(tn, u));
        const float life = std::max(0.0f, startLifetime.Evaluate(tn, u));
        const float rotation = startRotation.Evaluate(tn, u);
        ps.position[i] = origin;
        ps.velocity[i] = direction;
        ps.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        ps.lifetime[i] = life;
        // Both start equal, which makes the age, startLifetime - lifetime, 0 at birth.
        ps.startLifetime[i] = life;
        ps.size[i] = size;
        ps.rotation[i] = rotation;
        if (ps.usesAngularVelocity)
            ps.angularVelocity[i] = 0.0f;
        ps.color[i] = startColor.Evaluate(tn, colorWeight);
        ps.randomSeed[i] = random.Get();
        if (ps.usesAxisOfRotation)
            ps.axisOfRotation[i] = Vector3f(0.0f, 0.0f, 1.0f);
        for (int a = 0; a < ps.numEmitAccumulators; ++a)
            ps.emitAccumulator[a][i] = 0.0f;
    }
}

Vector3f InitialModule::GetGravity(const ParticleSystemSettings& settings, const ParticleSystemState& state) const
{
    IPhysics* physics = GetPhysicsModule();
    if (physics == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f g = physics->GetGravity() * gravityModifier;
    if (settings.moveWithTransform)
    {
        // Particles that move with the transform are simulated in its space, so world gravity is
        // turned into that space. If the matrix cannot be inverted, the world vector is used as it
        // is.
        Matrix4x4f inverse;
        if (InvertMatrix4x4Affine(state.localToWorld, inverse))
            g = inverse.MultiplyVector3(g);
    }
    return g;
}

void InitialModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& ps, size_t from,
                           size_t to, float dt) const
{
    const Vector3f d = GetGravity(settings, state) * dt;
    // The test is on the squared length: a velocity change shorter than 0.0001 is skipped for the
    // whole range.
    if (SqrMagnitude(d) >= 1e-8f)
        for (size_t i = from; i < to; ++i)
            ps.velocity[i] += d;
    std::fill(ps.animatedVelocity.begin() + from, ps.animatedVelocity.begin() + to, Vector3f(0.0f, 0.0f, 0.0f));
    if (ps.usesAngularVelocity)
        std::fill(ps.angularVelocity.begin() + from, ps.angularVelocity.begin() + to, 0.0f);
}

// --- Emission module -------------------------------------------------------------------------------

EmissionModule::EmissionModule() : ParticleSystemModule(true) {}

template <class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    static const char* const kCounts[kMaxBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static const char* const kTimes[kMaxBursts] = {"time0", "time1", "time2", "time3"};
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(rate, "rate");
    // All four slots are stored whatever m_BurstCount says, first the counts and then the times,
    // so the record has a fixed size.
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(burstCount[i], kCounts[i]);
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(burstTime[i], kTimes[i]);
    transfer.Transfer(m_BurstCount, "m_BurstCount");
    transfer.Align();
}

void EmissionModule::CheckConsistency()
{
    rate.scalar = ClampNaNLow(rate.scalar, 0.0f, __builtin_inff());
    rate.BuildPolynomial();
    // A stored count above the four slots would make the burst loops read past them.
    m_BurstCount = static_cast<uint8_t>(GetBurstCount());
    for (int i = 0; i < m_BurstCount; ++i)
        burstTime[i] = ClampNaNLow(burstTime[i], 0.0f, __builtin_inff());
}

// The range is half open, so a burst on the border of two steps fires once: at time 1.0 it belongs
// to 1.0 .. 1.1 and not to 0.9 .. 1.0.
int EmissionModule::CountBursts(float from, float to) const
{
    int total = 0;
    for (int i = 0; i < GetBurstCount(); ++i)
        if (burstTime[i] >= from && burstTime[i] < to)
            total += burstCount[i];
    return total;
}

// Integrates the rate over the step, adds the carry and emits the whole part. With rate 10, t0
// 1.0, t1 1.25 and carry 0.3, due is 2.5 and spacing 0.4; x is 2.8, so 2 particles are emitted and
// 0.8 is carried on.
EmissionCounts EmissionModule::ComputeEmission(EmissionState& state, const Vector3f& emitterVelocity, float t0, float t1, float dt,
                                               float lengthInSec, int maxParticles) const
{
    float due = 0.0f;
    const float a = std::max(0.0f, t0);
    const float b = std::max(0.0f, t1);
    const bool wrapped = m_Type == kEmitOverTime && b < a;
    if (m_Type != kEmitOverTime)
    {
        // Speed times dt is the distance covered, so the rate counts particles per unit of
        // distance: speed 3, rate 2 and dt 0.5 give 3.
        const float r = rate.Evaluate(t1 / lengthInSec, 1.0f);
        due = Magnitude(emitterVelocity) * std::max(0.0f, r) * dt;
    }
    else if (!wrapped)
    {
        due = (b - a) * std::max(0.0f, rate.Evaluate(b / lengthInSec, 1.0f));
    }
    else
    {
        // The step covers the end of one cycle and the start of the next. With length 5, a 4.9 and
        // b 0.1, each part lasts 0.1 and uses the rate of its own end of the curve.
        due = b * std::max(0.0f, rate.Evaluate(b / lengthInSec, 1.0f)) + (lengthInSec - a) * std::max(0.0f, rate.Evaluate(1.0f, 1.0f));
    }
    // Not a number (a damaged curve) emits nothing.
    if (!(due >= 0.0f))
        due = 0.0f;
    // The threshold also keeps a due of 0 from being divided by.
    state.spacing = due >= 0.0001f ? 1.0f / due : 1.0f;
    // More than the system can hold is never due at once: the conversion to an integer stays in
    // range however large the rate or the step.
    const float x = std::min(due, static_cast<float>(std::max(0, maxParticles))) + state.carry;
    const int n = static_cast<int>(x);
    state.carry = x - static_cast<float>(n);
    EmissionCounts counts;
    counts.continuous = n;
    counts.total = n;
    if (m_Type == kEmitOverTime)
    {
        // On a wrap, the end range reaches slightly past lengthInSec, because the half-open test
        // would otherwise miss a burst set exactly at the end of the cycle.
        if (!wrapped)
            counts.total += CountBursts(a, b);
        else
            counts.total += CountBursts(0.0f, b) + CountBursts(a, lengthInSec + 0.0001f);
    }
    return counts;
}

// The Transfer bodies are in this source file, so each pass that uses them needs an instantiation
// here, or linking fails.
#define INSTANTIATE_PARTICLE_MODULE_TRANSFER(Pass)                                                                     \
    template void InitialModule::Transfer(Pass&);                                                                      \
    template void EmissionModule::Transfer(Pass&);
INSTANTIATE_PARTICLE_MODULE_TRANSFER(BinaryWriteTransfer)
INSTANTIATE_PARTICLE_MODULE_TRANSFER(BinaryReadTransfer)
INSTANTIATE_PARTICLE_MODULE_TRANSFER(PPtrRemapTransfer)
INSTANTIATE_PARTICLE_MODULE_TRANSFER(TypeTreeBuildTransfer)
