#pragma once
// MeshFilter (class id 33, base Component): holds the mesh its game object shows and pushes it
// into the game object's MeshRenderer whenever either changes (when the mesh is set, at awake,
// and when a component is added to the game object).
//
// Stored form: the Component fields, then "m_Mesh" (PPtr<Mesh>, meta flags 2048).
//
// Main thread only.

#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/PPtr.h"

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
    // of the same game object, when there is one.
    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetMeshPPtr() const { return m_Mesh; }
    Mesh* GetSharedMesh() const;
    // Hands m_Mesh to the game object's MeshRenderer when its reference differs.
    void AssignMeshToRenderer();

    // Registers the OnDidAddComponent handler, so a renderer added after the filter gets the mesh.
    static void InitializeClass();

private:
    PPtr<Mesh> m_Mesh;
};
