#pragma once
// MeshParticleEmitterAccess: held and called by orvel_meshes (MeshFilter.cpp); docs/upcalls.md
// lists who fills it and when.

class Component;
class Mesh;
template <class T> class PPtr;

// How the mesh filter reads and sets the mesh of a class-87 component.
struct MeshParticleEmitterAccess
{
    PPtr<Mesh> (*getMesh)(Component& emitter) = nullptr;
    void (*setMesh)(Component& emitter, PPtr<Mesh> mesh) = nullptr;
};
// Registered by the particles' registration (ParticleRegistration.h); null forgets it.
void SetMeshParticleEmitterAccess(const MeshParticleEmitterAccess* access);
