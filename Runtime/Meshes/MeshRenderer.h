#pragma once
// MeshRenderer (class id 23, base Renderer): draws the mesh its game object's mesh filter hands
// it, one sub-mesh per material. It stores nothing of its own: the mesh reference comes from the
// filter (MeshFilter::SetSharedMesh, and at awake) and is not serialized.
//
// Main thread only.

#include "Runtime/Meshes/Renderer.h"

class Mesh;

class MeshRenderer : public Renderer
{
public:
    DECLARE_OBJECT_CLASS(MeshRenderer, Renderer)

    MeshRenderer(MemoryLabel label, ObjectCreationMode mode);

    // The Renderer part, then the cached mesh follows the reference.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // Stores the mesh reference and resolves it.
    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMeshPPtr() const { return m_Mesh; }
    // The resolved mesh, or null.
    Mesh* GetCachedMesh() const;

private:
    PPtr<Mesh> m_Mesh;
    // The instance id of the mesh last resolved (0 when none); kept by id so that a deleted mesh
    // is never touched through a stale pointer.
    int m_CachedMeshID = 0;
};
