#include "Runtime/Particles/ParticleEmitter.h"

#include <algorithm>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
PPtr<Mesh> GetEmitterMesh(Component& emitter) { return static_cast<MeshParticleEmitter&>(emitter).GetMesh(); }
void SetEmitterMesh(Component& emitter, PPtr<Mesh> mesh) { static_cast<MeshParticleEmitter&>(emitter).SetMesh(mesh); }
const MeshParticleEmitterAccess kEmitterAccess = {&GetEmitterMesh, &SetEmitterMesh};
} // namespace

static_assert(MeshParticleEmitter::kClassID == kMeshParticleEmitterClassID);

namespace
{
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
// Stored radians to the managed degrees.
constexpr float kRadiansToDegrees = 0.5f / 3.1415927f * 360.0f;

float RandomSigned(Rand& random) { return random.GetFloat() * 2.0f - 1.0f; }
} // namespace

Vector3f ParticleEmitter::ComputeEmissionPosition()
{
    if (!m_UseWorldSpace)
        return Vector3f(0.0f, 0.0f, 0.0f);
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void ParticleEmitter::Emit(int count)
{
    m_EmitterPosition = ComputeEmissionPosition();
    m_PreviousEmitterPosition = m_EmitterPosition;
    EmitParticles(count);
}

void ParticleEmitter::EmitParticles(int count)
{
    const int room = kMaxParticles - GetParticleCount();
    const int emitted = std::min(count, room);
    if (emitted <= 0)
        return;
    // Local velocities turn with the transform when the particles live in world space.
    Vector3f localVelocity = m_LocalVelocity;
    if (m_UseWorldSpace)
    {
        GameObject* gameObject = GetGameObjectPtr();
        if (Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr)
            localVelocity = transform->TransformDirection(m_LocalVelocity);
    }
    m_Particles.reserve(m_Particles.size() + static_cast<size_t>(emitted));
    for (int i = 0; i < emitted; ++i)
    {
        LegacyParticle particle;
        particle.position = m_EmitterPosition;
        particle.velocity = m_WorldVelocity + localVelocity +
                            Vector3f(RandomSigned(m_Random) * m_RandomVelocity.x, RandomSigned(m_Random) * m_RandomVelocity.y,
                                     RandomSigned(m_Random) * m_RandomVelocity.z);
        particle.size = RangedRandom(m_Random, m_MinSize, m_MaxSize);
        particle.energy = particle.startEnergy = RangedRandom(m_Random, m_MinEnergy, m_MaxEnergy);
        particle.rotation = m_RandomRotation ? m_Random.GetFloat() * 2.0f * 3.1415927f : 0.0f;
        particle.angularVelocity =
            (m_AngularVelocity + RandomSigned(m_Random) * m_RandomAngularVelocity) * kDegreesToRadians;
        particle.color = ColorRGBA32(255, 255, 255, 255);
        m_Particles.push_back(particle);
    }
}

bool ParticleEmitter::ReadParticles(ManagedLegacyParticle* out, int first, int count) const
{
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

void ParticleEmitter::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(ParticleEmitter), &ProduceNothing, true);
}

void ParticleEmitter::RegisterClassID() { RegisterClassCallbacks(kClassID, &ParticleEmitter::RegisterClass, nullptr, nullptr, nullptr); }

template <class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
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

void MeshParticleEmitter::InitializeClass() { SetMeshParticleEmitterAccess(&kEmitterAccess); }

void MeshParticleEmitter::CleanupClass() { SetMeshParticleEmitterAccess(nullptr); }

void MeshParticleEmitter::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &MeshParticleEmitter::RegisterClass, &MeshParticleEmitter::InitializeClass, nullptr,
                           &MeshParticleEmitter::CleanupClass);
}
