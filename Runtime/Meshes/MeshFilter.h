#pragma once
// MeshFilter (class id 33, base Component): holds the mesh its game object shows and pushes it
// into the game object's MeshRenderer (exact class) and into its legacy mesh particle emitter (a
// component derived from class 87) whenever either changes: when the mesh is set, at awake, and
// when a component is added to the game object. The emitter lives in the particle library above
// this one, which hands its mesh accessors in (SetMeshParticleEmitterAccess).
//
// Stored form: the Component fields, then "m_Mesh" (PPtr<Mesh>, meta flags 2048). Old files'
// "m_LodMesh" of type "PPtr<LodMesh>" is that field (renames registered at class set-up for the
// reader of older layouts, StoredLayoutRead.h).
//
// Main thread only.

#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Services/MeshParticleEmitterAccess.h"

class Mesh;

class MeshFilter : public Component
{
public:
    DECLARE_OBJECT_CLASS(MeshFilter, Component)

    MeshFilter(MemoryLabel label, ObjectCreationMode mode);

    // The Component awake, then the mesh goes to the renderer.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    DECLARE_OBJECT_SERIALIZE()

    // Stores the reference as the filter's mesh and passes it to the MeshRenderer (exact class)
    // and to the class-87 emitter of the same game object, each when there is one.
    void SetMesh(PPtr<Mesh> mesh);
    void SetSharedMesh(PPtr<Mesh> mesh) { SetMesh(mesh); }
    PPtr<Mesh> GetMeshPPtr() const { return m_Mesh; }
    Mesh* GetSharedMesh() const;
    // The filter's own copy of its mesh (Mesh::GetInstanceForOwner), which becomes the filter's
    // mesh when it is a new one.
    Mesh* GetMeshInstance();
    // Hands m_Mesh to the game object's MeshRenderer and class-87 emitter, each only when its
    // reference differs.
    void AssignMeshToRenderer();

    // Registers the OnDidAddComponent handler, so a renderer added after the filter gets the mesh.
    static void InitializeClass();

private:
    PPtr<Mesh> m_Mesh;
};
