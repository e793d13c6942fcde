#include "Runtime/Particles/ParticleEmitter.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
PPtr<Mesh> GetEmitterMesh(Component& emitter) { return static_cast<MeshParticleEmitter&>(emitter).GetMesh(); }
void SetEmitterMesh(Component& emitter, PPtr<Mesh> mesh) { static_cast<MeshParticleEmitter&>(emitter).SetMesh(mesh); }
const MeshParticleEmitterAccess kEmitterAccess = {&GetEmitterMesh, &SetEmitterMesh};
} // namespace

static_assert(MeshParticleEmitter::kClassID == kMeshParticleEmitterClassID);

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
