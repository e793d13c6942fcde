#include "Runtime/Particles/ParticleRegistration.h"

#include "Runtime/Particles/ParticleEmitter.h"

void RegisterParticleServices()
{
    MeshParticleEmitter::InstallMeshFilterAccess();
    ParticleEmitter::InstallPlayerLoopEmitters();
}

void UnregisterParticleServices()
{
    ParticleEmitter::RemovePlayerLoopEmitters();
    MeshParticleEmitter::RemoveMeshFilterAccess();
}
