/*
 * Steps the legacy particle emitters once per frame and holds what they share: an intrusive list
 * of active emitters and three random generators. The player loop calls UpdateAllParticleEmitters,
 * which walks the list; each emitter refreshes m_Info, emits through TimedEmit, then lets its
 * animator work on the particle array and asks its renderer for a scene update. Timed and script
 * emission meet in one Emit, which grows the array, computes one start velocity for the batch and
 * leaves the per-particle set-up to the virtual InitParticles. InitializeClass must run before
 * level loads can reseed the generators, and CleanupClass undoes it and empties the list. The rest
 * is transfer of the stored fields and class registration.
 */
#include "Runtime/Particles/ParticleEmitter.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// The downcast is unchecked, so the component passed in must really be a MeshParticleEmitter.
PPtr<Mesh> GetEmitterMesh(Component& emitter) { return static_cast<MeshParticleEmitter&>(emitter).GetMesh(); }
void SetEmitterMesh(Component& emitter, PPtr<Mesh> mesh) { static_cast<MeshParticleEmitter&>(emitter).SetMesh(mesh); }
const MeshParticleEmitterAccess kEmitterAccess = {&GetEmitterMesh, &SetEmitterMesh};
} // namespace

static_assert(MeshParticleEmitter::kClassID == kMeshParticleEmitterClassID);

namespace
{
constexpr float kDegreesToRadians = kPi / 180.0f;
// Stored radians to the managed degrees.
constexpr float kRadiansToDegrees = 180.0f / kPi;

// These generators are shared by every emitter, so the values one emitter draws depend on how many
// were drawn before it. Adding or removing a draw shifts the results of all later particles.
XorShiftRandom s_EmissionRandom(5);
XorShiftRandom s_SetupRandom(3);
XorShiftRandom s_AnimatorRandom(2);

// The list does not own its emitters. First and last are null together when it is empty, and the
// count changes only in Link and Unlink.
ParticleEmitter* s_FirstActive = nullptr;
ParticleEmitter* s_LastActive = nullptr;
int s_ActiveCount = 0;

// Limits an energy to 0..1e20. NaN fails both comparisons and becomes 0, as does a negative value;
// infinity becomes 1e20.
float ClampEnergy(float e) { return e > 1e20f ? 1e20f : (e >= 0.0f ? e : 0.0f); }

// Returns the unit vector, or zero when the length is 1e-5 or less, so a particle at the centre
// gets no direction instead of a division by almost nothing.
Vector3f DirectionOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// Without a time manager the delta is 0, which makes UpdateAllParticleEmitters skip the frame.
float FrameDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
} // namespace

struct ActiveEmitterListAccess
{
    // Appends at the tail without testing membership: the emitter must not be in the list yet, or
    // its old neighbours would keep stale links. SetInEmitterList makes that test.
    static void Link(ParticleEmitter& e)
    {
        e.m_PrevActive = s_LastActive;
        e.m_NextActive = nullptr;
        if (s_LastActive != nullptr)
            s_LastActive->m_NextActive = &e;
        else
            s_FirstActive = &e;
        s_LastActive = &e;
        e.m_InList = true;
        ++s_ActiveCount;
    }
    // Does nothing for an emitter outside the list, so the destructor can call it after Deactivate
    // or CleanupClass has already taken the emitter out.
    static void Unlink(ParticleEmitter& e)
    {
        if (!e.m_InList)
            return;
        (e.m_PrevActive != nullptr ? e.m_PrevActive->m_NextActive : s_FirstActive) = e.m_NextActive;
        (e.m_NextActive != nullptr ? e.m_NextActive->m_PrevActive : s_LastActive) = e.m_PrevActive;
        e.m_PrevActive = e.m_NextActive = nullptr;
        e.m_InList = false;
        --s_ActiveCount;
    }
    static ParticleEmitter* Next(ParticleEmitter& e) { return e.m_NextActive; }
};

ParticleEmitter::ParticleEmitter(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

// The list holds raw pointers, so an emitter has to leave it before its memory goes away.
ParticleEmitter::~ParticleEmitter() { ActiveEmitterListAccess::Unlink(*this); }

XorShiftRandom& ParticleEmitter::GetEmissionRandom() { return s_EmissionRandom; }
XorShiftRandom& ParticleEmitter::GetSetupRandom() { return s_SetupRandom; }
XorShiftRandom& ParticleEmitter::GetAnimatorRandom() { return s_AnimatorRandom; }

// The seeds repeat those in the generators' definitions; keep both in step, or the first run would
// differ from the runs after a reseed.
void ParticleEmitter::ResetRandomGenerators()
{
    s_EmissionRandom.SetSeed(5);
    s_SetupRandom.SetSeed(3);
    s_AnimatorRandom.SetSeed(2);
}

Transform* ParticleEmitter::GetOwnTransform() const
{
    GameObject* gameObject = const_cast<ParticleEmitter*>(this)->GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
}

// Looks only at the game object, not at m_Enabled. A disabled emitter therefore stays in the list
// and is turned away in UpdateParticleEmitter.
bool ParticleEmitter::IsActive() const
{
    GameObject* gameObject = const_cast<ParticleEmitter*>(this)->GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

bool ParticleEmitter::IsInEmitterList() const { return m_InList; }

void ParticleEmitter::SetInEmitterList(bool in)
{
    if (in == m_InList)
        return;
    if (in)
        ActiveEmitterListAccess::Link(*this);
    else
        ActiveEmitterListAccess::Unlink(*this);
}

int ParticleEmitter::GetActiveEmitterCount() { return s_ActiveCount; }

void ParticleEmitter::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (IsActive())
        ResetEmitterPosition();
    // A one-shot emitter fires only while it has no particles, so clearing them lets it fire again
    // after a load.
    if (m_OneShot)
        ClearParticles();
    SetInEmitterList(IsActive());
}

void ParticleEmitter::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // UpdateParticleEmitter only ever sets this flag, so this is where it drops back to false.
    // Live particles are kept.
    m_Info.emitWasOn = false;
    SetInEmitterList(false);
}

void ParticleEmitter::SetEmit(bool emit)
{
    if (emit == m_Emit)
        return;
    m_Emit = emit;
    // Membership follows the game object and not the emit flag: with emission off, the emitter is
    // still stepped so that its remaining particles go on being animated.
    SetInEmitterList(IsActive());
    // TimedEmit does not track the position while emission is off. Without the reset, the whole
    // distance moved meanwhile would count as one frame's travel.
    if (emit)
        ResetEmitterPosition();
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.clear();
    SetInEmitterList(IsActive());
}

// Makes both positions equal, so the next emission sees no travel. In local space the emitter is
// its own origin, hence zero.
void ParticleEmitter::ResetEmitterPosition()
{
    Transform* transform = GetOwnTransform();
    m_EmitterPosition = m_UseWorldSpace && transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    m_PreviousEmitterPosition = m_EmitterPosition;
}

void ParticleEmitter::Emit(int count)
{
    ++m_ScriptEmits;
    ResetEmitterPosition();
    // The test comes before the cast because a negative count would turn into a huge unsigned one.
    // The inverse delta time of 0 removes the emitter's motion from the start velocity.
    if (count > 0)
        Emit(static_cast<unsigned>(count), 0.0f);
}

void ParticleEmitter::Emit(unsigned count, float inverseDeltaTime)
{
    if (count == 0)
        return;
    // Before the first emission the previous position may still be its initial value, and
    // particles would be spread from there to the emitter. The reset makes that first path empty.
    if (m_FirstEmit)
    {
        ResetEmitterPosition();
        m_FirstEmit = false;
    }
    const size_t old = m_Particles.size();
    // A request is cut to what fits: with 16200 live particles and a count of 100, wanted is 16250
    // and 50 are added.
    const size_t wanted = std::min<size_t>(old + count, static_cast<size_t>(kMaxParticles));
    if (wanted == old)
        return;
    m_Particles.resize(wanted, LegacyParticle{});
    m_Emitted += wanted - old;
    Vector3f velocity;
    Matrix3x3f rotation;
    // Computed once for the batch. In world space this also refreshes m_EmitterPosition, which
    // InitParticles reads, so it has to come first.
    ComputeBaseVelocity(velocity, rotation, inverseDeltaTime);
    InitParticles(m_Particles, velocity, rotation, static_cast<int>(old));
}

void ParticleEmitter::ComputeBaseVelocity(Vector3f& velocity, Matrix3x3f& rotation, float inverseDeltaTime)
{
    Transform* transform = GetOwnTransform();
    // Local particles live in the emitter's axes, so the world velocity is turned into them and
    // the rotation stays identity. The emitter's own motion is not added here.
    if (!m_UseWorldSpace)
    {
        rotation = Matrix3x3f::identity();
        velocity = m_LocalVelocity + (transform != nullptr ? transform->InverseTransformDirection(m_WorldVelocity) : m_WorldVelocity);
        return;
    }
    m_EmitterPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    rotation = transform != nullptr ? QuaternionToMatrix3x3(transform->GetRotation()) : Matrix3x3f::identity();
    // The emitter's motion is its travel over the frame as a speed, scaled. Moving 0.5 units in
    // 0.02 s gives 0.5 * 50 = 25 units per second, and a scale of 0.05 passes on 1.25.
    velocity = rotation.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity +
               (m_EmitterPosition - m_PreviousEmitterPosition) * (inverseDeltaTime * m_EmitterVelocityScale);
}

void ParticleEmitter::InitParticles(std::vector<LegacyParticle>& particles, const Vector3f& velocity, const Matrix3x3f& /*rotation*/, int first)
{
    // The abstract emitter's plain set-up (the mesh emitter's): particles at the emitter with the
    // base velocity, a random part and the size and energy ranges.
    const float dt = FrameDeltaTime();
    for (size_t i = static_cast<size_t>(first); i < particles.size(); ++i)
    {
        LegacyParticle& p = particles[i];
        const float e = ClampEnergy(RangedRandom(s_SetupRandom, m_MinEnergy, m_MaxEnergy));
        p.startEnergy = e;
        // Energy starts one frame above startEnergy because the animator runs later in the same
        // frame: e = 3 and dt = 0.02 give 3.021. The ratio of the two can thus exceed 1, and
        // startEnergy can be 0.
        p.energy = e + dt + 0.001f;
        p.position = m_EmitterPosition;
        p.velocity = velocity + Vector3f(RangedRandom(s_SetupRandom, -m_RandomVelocity.x, m_RandomVelocity.x),
                                         RangedRandom(s_SetupRandom, -m_RandomVelocity.y, m_RandomVelocity.y),
                                         RangedRandom(s_SetupRandom, -m_RandomVelocity.z, m_RandomVelocity.z));
        p.rotation = m_RandomRotation ? RangedRandom(s_SetupRandom, 0.0f, 2.0f * kPi) : 0.0f;
        p.angularVelocity = (m_AngularVelocity + RangedRandom(s_SetupRandom, -m_RandomAngularVelocity, m_RandomAngularVelocity)) * kDegreesToRadians;
        p.color = ColorRGBA32(255, 255, 255, 255);
        p.size = RangedRandom(s_SetupRandom, m_MinSize, m_MaxSize);
        // Grow takes in the particle's centre only; its size is not part of these bounds.
        m_Info.Grow(p.position);
    }
}

void ParticleEmitter::TimedEmit(float dt)
{
    // The steady-state capacity; a negative or NaN product (or emission) counts as 0.
    const float product = m_OneShot ? m_MaxEmission : m_MaxEmission * m_MaxEnergy;
    // With an emission of 50 and an energy of 3 the product is 150 and n is 150. A product of
    // 150.2 rounds up to 151 for continuous emission, but to the nearest value, 150, for a
    // one-shot.
    const float clamped = product > 16250.0f ? 16250.0f : (product >= 0.0f ? product : 0.0f);
    // Rounded in double: in float, 150 + 0.99999994 already rounds to 151.
    const unsigned n = static_cast<unsigned>(static_cast<double>(clamped) + (m_OneShot ? 0.5 : 0.99999994));
    // The vector's capacity serves as the limit on live particles further down, so this must
    // happen before the room is computed. Reserve never shrinks it, so lowering the emission or
    // energy later does not lower the limit.
    if (m_Particles.capacity() < n)
        m_Particles.reserve(n);
    float rate = RangedRandom(s_EmissionRandom, m_MinEmission, m_MaxEmission);
    // Written as a negated comparison so that NaN is caught along with negative rates.
    if (!(rate >= 0.0f))
        rate = 0.0f;
    if (static_cast<float>(n) < rate)
        rate = static_cast<float>(n);
    unsigned count = 0;
    // A one-shot ignores dt and releases its whole amount, rounded to nearest, but only when no
    // particle is left.
    if (m_OneShot)
        count = m_Particles.empty() ? static_cast<unsigned>(rate + 0.5f) : 0u;
    else
    {
        // The fraction that does not make a whole particle is carried to the next frame. A rate of
        // 10 with dt = 0.25 gives 2.5: 2 are emitted and 0.5 carried, then the next frame reaches
        // 3.0 and emits 3.
        const float t = rate * dt + m_EmissionCarry;
        count = static_cast<unsigned>(t);
        m_EmissionCarry = t - static_cast<float>(count);
    }
    const size_t room = m_Particles.capacity() > m_Particles.size() ? m_Particles.capacity() - m_Particles.size() : 0;
    // The carry is already settled at this point, so particles cut for lack of room are dropped
    // and not made up for later.
    count = static_cast<unsigned>(std::min<size_t>(count, room));
    // Runs even when count is 0, so that the path of the next emission begins at the last frame's
    // position and not at the last emission's.
    if (m_UseWorldSpace)
    {
        m_PreviousEmitterPosition = m_EmitterPosition;
        Transform* transform = GetOwnTransform();
        m_EmitterPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    }
    else
        m_EmitterPosition = m_PreviousEmitterPosition = Vector3f(0.0f, 0.0f, 0.0f);
    // The fallback of 1 avoids dividing by a tiny dt. UpdateAllParticleEmitters skips frames below
    // 1e-4, so it matters only to callers that pass their own dt.
    if (count >= 1)
        Emit(count, dt > 1e-5f ? 1.0f / dt : 1.0f);
}

void ParticleEmitter::UpdateParticleEmitter(float dt)
{
    if (!IsActive() || !m_Enabled)
        return;
    // The limits and flags go into m_Info before the animator is asked anything, since both of its
    // calls below receive this record.
    m_Info.emittedSizeLimit = m_Info.animatedSizeLimit = m_MaxSize;
    m_Info.energyLimit = ClampEnergy(m_MaxEnergy);
    m_Info.worldSpace = m_UseWorldSpace;
    // Latches on: it stays true after emission is switched off, until Deactivate clears it, while
    // emitIsOn follows the current setting.
    if (m_Emit)
        m_Info.emitWasOn = true;
    m_Info.emitIsOn = m_Emit;
    GameObject* gameObject = GetGameObjectPtr();
    auto* animator = static_cast<ParticleAnimator*>(gameObject->GetComponentDerivedFrom(kParticleAnimatorClassID));
    if (m_Emit)
    {
        // A spent one-shot: its animator is about to destroy the game object.
        const bool spent = animator != nullptr && m_OneShot && m_Particles.empty() && animator->ShouldAutodestruct(m_Info);
        // TimedEmit would refill an empty one-shot, so the emission is held back once the animator
        // says the object should go.
        if (!spent)
            TimedEmit(dt);
    }
    // Called whether or not emission is on, and after it, so particles born in this frame are
    // included.
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, m_Info, dt);
    if (auto* renderer = static_cast<ParticleRenderer*>(gameObject->GetComponentDerivedFrom(kParticleRendererClassID)))
        renderer->RequestSceneUpdate();
}

void ParticleEmitter::UpdateAllParticleEmitters()
{
    const float dt = FrameDeltaTime();
    // At a tiny or zero delta nothing is stepped, so particles, carry and emitter positions stay
    // as they are.
    if (dt < 1e-4f)
        return;
    for (ParticleEmitter* e = s_FirstActive; e != nullptr;)
    {
        // Taken before the step because Unlink clears the emitter's own links; an emitter leaving
        // the list during its step would otherwise end the walk early.
        ParticleEmitter* next = ActiveEmitterListAccess::Next(*e);
        e->UpdateParticleEmitter(dt);
        e = next;
    }
}

bool ParticleEmitter::ReadParticles(ManagedLegacyParticle* out, int first, int count) const
{
    // Compares count with what remains after first, because first + count could overflow. With 10
    // particles, first 8 and count 3 fails as 3 > 2, while first 10 and count 0 succeeds and
    // writes nothing.
    if (first < 0 || count < 0 || first > GetParticleCount() || count > GetParticleCount() - first)
    {
        ORVEL_ERROR("Reading out of bounds particles");
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        const LegacyParticle& particle = m_Particles[static_cast<size_t>(first + i)];
        ManagedLegacyParticle& managed = out[i];
        managed.position = particle.position;
        managed.velocity = particle.velocity;
        managed.size = particle.size;
        managed.rotation = particle.rotation * kRadiansToDegrees;
        managed.angularVelocity = particle.angularVelocity * kRadiansToDegrees;
        managed.energy = particle.energy;
        managed.startEnergy = particle.startEnergy;
        managed.color = ColorRGBAf(particle.color.r / 255.0f, particle.color.g / 255.0f, particle.color.b / 255.0f,
                                   particle.color.a / 255.0f);
    }
    return true;
}

namespace
{
void ResetLegacyRandom() { ParticleEmitter::ResetRandomGenerators(); }
} // namespace

void ParticleEmitter::InitializeClass()
{
    ResetRandomGenerators();
    // CleanupClass must unregister this same function pointer, so the two calls have to name the
    // same callback.
    GetGlobalCallbacks().levelWasLoaded().Register(&ResetLegacyRandom);
}

void ParticleEmitter::InstallPlayerLoopEmitters()
{
    GetPlayerLoopServices().updateLegacyParticleEmitters = &ParticleEmitter::UpdateAllParticleEmitters;
}

void ParticleEmitter::RemovePlayerLoopEmitters()
{
    PlayerLoopServices& loop = GetPlayerLoopServices();
    // Clears the slot only while it still holds this function, so a step installed by someone else
    // stays in place.
    if (loop.updateLegacyParticleEmitters == &ParticleEmitter::UpdateAllParticleEmitters)
        loop.updateLegacyParticleEmitters = nullptr;
}

void ParticleEmitter::CleanupClass()
{
    GetGlobalCallbacks().levelWasLoaded().Unregister(&ResetLegacyRandom);
    // Each Unlink moves s_FirstActive on, which ends the loop. The emitters are not deleted, and
    // their destructors later find themselves already out of the list.
    while (s_FirstActive != nullptr)
        ActiveEmitterListAccess::Unlink(*s_FirstActive);
}

void ParticleEmitter::RegisterClass()
{
    // The base class record has to exist before a class that names it as its base; the test keeps
    // it from being registered twice.
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(ParticleEmitter), &ProduceNothing, true);
}

void ParticleEmitter::RegisterClassID()
{
    // The set-up and cleanup callbacks are given only here. The ellipsoid and mesh classes pass
    // null, as the generators and the list are shared and need handling just once.
    RegisterClassCallbacks(kClassID, &ParticleEmitter::RegisterClass, &ParticleEmitter::InitializeClass, nullptr, &ParticleEmitter::CleanupClass);
}

// --- EllipsoidParticleEmitter ---

void EllipsoidParticleEmitter::InitParticles(std::vector<LegacyParticle>& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int first)
{
    const float dt = FrameDeltaTime();
    for (size_t i = static_cast<size_t>(first); i < particles.size(); ++i)
    {
        SetupParticle(particles[i], velocity, rotation, dt);
        m_Info.Grow(particles[i].position);
    }
}

void EllipsoidParticleEmitter::SetupParticle(LegacyParticle& p, const Vector3f& velocity, const Matrix3x3f& rotation, float dt)
{
    // The same generator as the base set-up uses, so the order of the draws below is part of the
    // replayed result.
    XorShiftRandom& r = s_SetupRandom;
    const float e = ClampEnergy(RangedRandom(r, m_MinEnergy, m_MaxEnergy));
    p.startEnergy = e;
    p.energy = e + dt + 0.001f;
    const float t1 = r.GetFloat01(), t2 = r.GetFloat01(), t3 = r.GetFloat01(), t4 = r.GetFloat01(), t5 = r.GetFloat01();
    // Treats the particle as born at a random moment of the frame: t2 picks a point on the
    // emitter's path and t1 adds up to one frame of movement at the base velocity. With a path
    // from 0 to 2 and t2 = 0.25 it starts at 0.5.
    p.position = m_PreviousEmitterPosition + velocity * ((1.0f - t1) * dt) + (m_EmitterPosition - m_PreviousEmitterPosition) * t2;
    {
        // An evenly drawn z and angle give directions spread evenly over the unit sphere, without
        // crowding at the poles.
        const float z = 1.0f - 2.0f * t3;
        const float angle = (1.0f - t4) * 2.0f * kPi;
        // Rounding could push 1 - z * z slightly below 0, and the square root would then be NaN.
        const float rr = std::sqrt(std::max(0.0f, 1.0f - z * z));
        // The cube root spreads points evenly by volume instead of crowding the centre. The
        // minimum range is blended before the root, so a value of 0.125 puts the inner surface at
        // radius 0.5; the outer one is at 1.
        const float radius = std::cbrt(m_MinEmitterRange * t5 + 1.0f * (1.0f - t5));
        const Vector3f offset(m_Ellipsoid.x * rr * std::cos(angle) * radius, m_Ellipsoid.y * rr * std::sin(angle) * radius, m_Ellipsoid.z * z * radius);
        p.position += rotation.MultiplyVector3(offset);
        p.velocity = velocity;
        const float t6 = r.GetFloat01(), t7 = r.GetFloat01(), t8 = r.GetFloat01();
        const float vz = 1.0f - 2.0f * t6;
        const float va = (1.0f - t7) * 2.0f * kPi;
        const float vr = std::sqrt(std::max(0.0f, 1.0f - vz * vz));
        // The same scheme fills a whole ellipsoid whose semi-axes are m_RandomVelocity: t8 = 0.125
        // gives half the full length.
        const float vradius = std::cbrt(t8);
        const Vector3f random(vr * std::cos(va) * vradius * m_RandomVelocity.x, vr * std::sin(va) * vradius * m_RandomVelocity.y,
                              vz * vradius * m_RandomVelocity.z);
        p.velocity += rotation.MultiplyVector3(random);
        p.rotation = m_RandomRotation ? RangedRandom(r, 0.0f, 2.0f * kPi) : 0.0f;
        // This vector is horizontal and at right angles to the offset. An offset along the y axis
        // makes it zero, so the x tangent velocity adds nothing there.
        const Vector3f a = DirectionOrZero(Vector3f(offset.z, 0.0f, -offset.x));
        const Vector3f b = DirectionOrZero(Vector3f(offset.x, 0.0f, -offset.y));
        // Points from the centre out through the particle, so the z tangent velocity pushes
        // particles outward, or inward when negative.
        const Vector3f c = DirectionOrZero(offset);
        // The directions come from the offset before rotation, so their sum still has to be turned
        // into the simulation's axes.
        p.velocity += rotation.MultiplyVector3(a * m_TangentVelocity.x + b * m_TangentVelocity.y + c * m_TangentVelocity.z);
    }
    p.angularVelocity = (m_AngularVelocity + RangedRandom(r, -m_RandomAngularVelocity, m_RandomAngularVelocity)) * kDegreesToRadians;
    p.color = ColorRGBA32(255, 255, 255, 255);
    p.size = RangedRandom(r, m_MinSize, m_MaxSize);
}

// Shared by the ellipsoid and mesh emitters, so a change to the names or their order alters the
// stored form of both.
template <class TransferFunction>
void ParticleEmitter::TransferEmitterFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Transfer(m_Emit, "m_Emit", 0x800);
    // Pads after the two bools so that the floats start on an aligned position; the closing Align
    // does the same for whatever a derived class transfers next.
    transfer.Align();
    transfer.Transfer(m_MinSize, "minSize", 0x800);
    transfer.Transfer(m_MaxSize, "maxSize", 0x800);
    transfer.Transfer(m_MinEnergy, "minEnergy", 0x800);
    transfer.Transfer(m_MaxEnergy, "maxEnergy", 0x800);
    transfer.Transfer(m_MinEmission, "minEmission", 0x800);
    transfer.Transfer(m_MaxEmission, "maxEmission", 0x800);
    transfer.Transfer(m_WorldVelocity, "worldVelocity", 0x800 | 0x200000);
    transfer.Transfer(m_LocalVelocity, "localVelocity", 0x800 | 0x200000);
    transfer.Transfer(m_RandomVelocity, "rndVelocity", 0x800 | 0x200000);
    transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    transfer.Transfer(m_TangentVelocity, "tangentVelocity", 0x200000);
    transfer.Transfer(m_AngularVelocity, "angularVelocity", 0x800);
    transfer.Transfer(m_RandomAngularVelocity, "rndAngularVelocity", 0x800);
    transfer.Transfer(m_RandomRotation, "rndRotation", 0x800);
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
    transfer.Align();
}

template <class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Component::Transfer(transfer);
    TransferEmitterFields(transfer);
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid", 0x800 | 0x200000);
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}

IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter)

void EllipsoidParticleEmitter::RegisterClass()
{
    if (Object::ClassIDToClassRecord(ParticleEmitter::kClassID) == nullptr)
        ParticleEmitter::RegisterClass();
    Object::RegisterClassInfo(kClassID, ParticleEmitter::kClassID, kClassName, sizeof(EllipsoidParticleEmitter),
                              &ProduceObjectOfClass<EllipsoidParticleEmitter>, false);
}

void EllipsoidParticleEmitter::RegisterClassID() { RegisterClassCallbacks(kClassID, &EllipsoidParticleEmitter::RegisterClass, nullptr, nullptr, nullptr); }

template <class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    TransferEmitterFields(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}

IMPLEMENT_OBJECT_SERIALIZE(MeshParticleEmitter)

void MeshParticleEmitter::RegisterClass()
{
    if (Object::ClassIDToClassRecord(ParticleEmitter::kClassID) == nullptr)
        ParticleEmitter::RegisterClass();
    Object::RegisterClassInfo(kClassID, ParticleEmitter::kClassID, kClassName, sizeof(MeshParticleEmitter),
                              &ProduceObjectOfClass<MeshParticleEmitter>, false);
}

// Passes the address of a constant with static storage, so the pointer stays valid until
// RemoveMeshFilterAccess replaces it with null.
void MeshParticleEmitter::InstallMeshFilterAccess() { SetMeshParticleEmitterAccess(&kEmitterAccess); }

void MeshParticleEmitter::RemoveMeshFilterAccess() { SetMeshParticleEmitterAccess(nullptr); }

void MeshParticleEmitter::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &MeshParticleEmitter::RegisterClass, nullptr, nullptr, nullptr);
}
