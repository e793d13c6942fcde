/*
 * Runs one frame of ageing, colour and motion over a vector of particles that the caller owns, and
 * decides when an empty vector should take the game object with it. UpdateAnimator settles the
 * empty case and the autodestruct state first, then resets the box in the info, lets
 * UpdateParticles build it again from the survivors, and last derives the size limit. Damping and
 * growth are rates per second, raised to the power of the frame time so that their effect does not
 * depend on the frame rate.
 */
#include "Runtime/Particles/ParticleAnimator.h"

#include <cmath>

#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleTransfer.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

static_assert(ParticleAnimator::kClassID == kParticleAnimatorClassID);

namespace
{
// The default keys are white throughout and differ in alpha alone, which rises from 10 at birth
// (key 0) to 255 at half life and falls back to 10 at death (key 4).
void SetDefaultKeys(ColorRGBA32 (&keys)[ParticleAnimator::kColorKeys])
{
    const uint8_t alphas[ParticleAnimator::kColorKeys] = {10, 180, 255, 180, 10};
    for (int i = 0; i < ParticleAnimator::kColorKeys; ++i)
        keys[i] = ColorRGBA32(255, 255, 255, alphas[i]);
}

// a + floor((b - a) * f / 256) for one byte channel, f in [0, 255].
inline uint8_t BlendChannel(int a, int b, int f)
{
    // At f = 255 a rising blend ends one short of b (0 to 255 gives 65025 >> 8 = 254), while a
    // falling one reaches it (180 to 10 gives -43350 >> 8 = -170, so 10).
    const int d = (b - a) * f;
    // An arithmetic shift floors, also for a negative difference.
    return static_cast<uint8_t>(a + (d >> 8));
}
} // namespace

// The colour keys get no values from their member declaration, so the constructor has to fill
// them.
ParticleAnimator::ParticleAnimator(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) { SetDefaultKeys(m_ColorAnimation); }

void ParticleAnimator::Reset()
{
    Super::Reset();
    m_DoesAnimateColor = true;
    SetDefaultKeys(m_ColorAnimation);
    m_WorldRotationAxis = m_LocalRotationAxis = m_RandomForce = m_Force = Vector3f(0.0f, 0.0f, 0.0f);
    m_SizeGrow = 0.0f;
    m_Damping = 1.0f;
    m_StopSimulation = false;
    m_Autodestruct = kAutodestructOff;
}

bool ParticleAnimator::ShouldAutodestruct(const LegacyParticleInfo& info) const
{
    if (m_Autodestruct == kAutodestructOff || !IsWorldPlaying())
        return false;
    if (m_Autodestruct == kAutodestructSeenParticles)
        return true;
    // Armed, but no particle seen yet: an emitter that has not started must not end the object, so
    // emission must have been on and be off now.
    return info.emitWasOn && !info.emitIsOn;
}

void ParticleAnimator::UpdateAnimator(std::vector<LegacyParticle>& particles, LegacyParticleInfo& info, float dt)
{
    // Particles that die in UpdateParticles below leave the vector empty only after this check, so
    // the end is noticed in a later call at the earliest.
    if (particles.empty())
    {
        if (ShouldAutodestruct(info))
            if (GameObject* gameObject = GetGameObjectPtr())
                DestroyObjectDelayed(gameObject, -100.0f); // due at once: the next pass of the delayed calls
        return;
    }
    // Comes before the stop check, so that a stopped simulation still records that particles
    // existed.
    if (m_Autodestruct == kAutodestructArmed)
        m_Autodestruct = kAutodestructSeenParticles;
    if (m_StopSimulation)
        return;
    info.ResetBounds();
    UpdateParticles(particles, info, dt);
    // The size limit assumes growth over the whole energyLimit: an emitted limit of 2, a growth of
    // 0.5 and an energyLimit of 2 give 2 * 1.5^2 = 4.5. Shrinking particles are largest at birth,
    // so their emitted limit stands.
    info.animatedSizeLimit = m_SizeGrow >= 0.0f ? info.emittedSizeLimit * std::pow(1.0f + m_SizeGrow, info.energyLimit) : info.emittedSizeLimit;
}

void ParticleAnimator::UpdateParticles(std::vector<LegacyParticle>& particles, LegacyParticleInfo& info, float dt)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    // The turning axis in the particles' space, scaled by the frame.
    Vector3f axis;
    // Both axes are brought into the space the particles live in before they are added; without a
    // transform they are added unturned.
    if (info.worldSpace)
        axis = m_WorldRotationAxis + (transform != nullptr ? transform->TransformDirection(m_LocalRotationAxis) : m_LocalRotationAxis);
    else
        axis = m_LocalRotationAxis + (transform != nullptr ? transform->InverseTransformDirection(m_WorldRotationAxis) : m_WorldRotationAxis);
    axis *= dt;
    const Vector3f forceStep = m_Force * dt;
    const Vector3f extent = m_RandomForce * dt;
    const float damp = std::pow(m_Damping, dt);
    const float grow = std::pow(1.0f + m_SizeGrow, dt);
    XorShiftRandom& random = ParticleEmitter::GetAnimatorRandom();

    for (size_t i = 0; i < particles.size();)
    {
        LegacyParticle& p = particles[i];
        p.energy -= dt;
        // Written as a negated comparison so that a NaN energy also removes the particle.
        if (!(p.energy > 0.0f))
        {
            // The last takes the freed place and is updated there in this same frame.
            p = particles.back();
            particles.pop_back();
            // The index stays, because the slot now holds a particle that has not been aged yet.
            continue;
        }
        if (m_DoesAnimateColor)
        {
            // A start energy of 0 gives infinity, which the limit turns into the newborn's colour.
            const float t = std::min(4.0f * p.energy / p.startEnergy, 4.0f - 1e-5f);
            // k is the quarter of life counted back from death, f the place within it. With 5/8 of
            // the energy left t is 2.5, so k = 2 and f = 128, and the default alpha goes from 255
            // (key 2) towards 180 (key 1), giving 255 - 38 = 217. The limit just under 4 keeps k
            // at 3, since k = 4 would read key -1.
            const int k = static_cast<int>(t);
            const int f = static_cast<int>((t - static_cast<float>(k)) * 255.0f + 0.5f);
            const ColorRGBA32& older = m_ColorAnimation[4 - k];
            const ColorRGBA32& younger = m_ColorAnimation[3 - k];
            p.color = ColorRGBA32(BlendChannel(older.r, younger.r, f), BlendChannel(older.g, younger.g, f), BlendChannel(older.b, younger.b, f),
                                  BlendChannel(older.a, younger.a, f));
        }
        // Three named values fix the order of the draws; as constructor arguments their order
        // would be left to the compiler.
        const float rx = RangedRandom(random, -extent.x, extent.x);
        const float ry = RangedRandom(random, -extent.y, extent.y);
        const float rz = RangedRandom(random, -extent.z, extent.z);
        const Vector3f v = p.velocity * damp + forceStep + Vector3f(rx, ry, rz);
        // Adding the cross product approximates a small turn and lengthens the velocity slightly:
        // an axis of 0.1 across a speed of 10 gives about 10.05.
        p.velocity = v + Cross(axis, v);
        p.position += p.velocity * dt;
        p.size *= grow;
        // Must follow the move, so that the box holds the positions of this frame.
        info.Grow(p.position);
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
}

template <class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Align();
    static const char* const kKeyNames[kColorKeys] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]", "colorAnimation[3]",
                                                      "colorAnimation[4]"};
    for (int i = 0; i < kColorKeys; ++i)
    {
        StoredColor32 key {m_ColorAnimation[i]};
        transfer.Transfer(key, kKeyNames[i], 0x800);
    }
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis", 0x200000);
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis", 0x200000);
    transfer.Transfer(m_SizeGrow, "sizeGrow", 0x800);
    transfer.Transfer(m_RandomForce, "rndForce", 0x800 | 0x200000);
    transfer.Transfer(m_Force, "force", 0x800 | 0x200000);
    // Every pass keeps the damping within [0, 1] after its own transfer (the write pass writes the
    // value as it was).
    transfer.Transfer(m_Damping, "damping", 0x800);
    m_Damping = ClampDamping(m_Damping);
    transfer.Transfer(m_StopSimulation, "stopSimulation", 1);
    // Armed and armed with particles seen are both stored as true. On reading, true arms an
    // animator that was off and leaves an already armed one in its state.
    bool autodestruct = m_Autodestruct != kAutodestructOff;
    transfer.Transfer(autodestruct, "autodestruct");
    if constexpr (TransferFunction::IsReading())
        SetAutodestruct(autodestruct);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator)

void ParticleAnimator::RegisterClass()
{
    // The base class must be registered before the derived one, and the check avoids registering
    // it twice.
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(ParticleAnimator), &ProduceObjectOfClass<ParticleAnimator>, false);
}

void ParticleAnimator::RegisterClassID() { RegisterClassCallbacks(kClassID, &ParticleAnimator::RegisterClass, nullptr, nullptr, nullptr); }
