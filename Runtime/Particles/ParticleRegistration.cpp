/*
 * Installs the particle hooks and removes them in the reverse order; a hook added to one function
 * needs its counterpart in the other.
 */
#include "Runtime/Particles/ParticleRegistration.h"

#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleSystem.h"

void RegisterParticleServices()
{
    MeshParticleEmitter::InstallMeshFilterAccess();
    ParticleEmitter::InstallPlayerLoopEmitters();
    ParticleSystem::InstallPlayerLoopSteps();
}

void UnregisterParticleServices()
{
    ParticleSystem::RemovePlayerLoopSteps();
    ParticleEmitter::RemovePlayerLoopEmitters();
    MeshParticleEmitter::RemoveMeshFilterAccess();
}
