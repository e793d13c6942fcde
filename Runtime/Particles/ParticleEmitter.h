#pragma once
// ParticleEmitter (class id 88, base Component, abstract): the legacy particle emitter, and
// MeshParticleEmitter (class id 87, base ParticleEmitter), the emitter that emits from a mesh. So
// far they carry only the mesh reference: the emission and the particles come with the particle
// systems themselves.
//
// A mesh emitter's mesh follows the mesh filter of its game object: the filter sets it whenever its
// own mesh changes, at awake and when a component is added (MeshFilter.h). The class set-up hands
// the filter the emitter's mesh accessors.
//
// Stored form of MeshParticleEmitter: the Component fields, then "m_Mesh" (PPtr<Mesh>).
//
// Main thread only.

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/Component.h"

class Mesh;

class ParticleEmitter : public Component
{
public:
    DECLARE_OBJECT_CLASS(ParticleEmitter, Component)

protected:
    ParticleEmitter(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
};

class MeshParticleEmitter : public ParticleEmitter
{
public:
    DECLARE_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter)

    MeshParticleEmitter(MemoryLabel label, ObjectCreationMode mode) : ParticleEmitter(label, mode) {}

    DECLARE_OBJECT_SERIALIZE()

    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }

    // Hands the mesh filter the accessors of the emitter's mesh (cleanup takes them back).
    static void InitializeClass();
    static void CleanupClass();

private:
    PPtr<Mesh> m_Mesh;
};
