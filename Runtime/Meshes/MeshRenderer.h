#pragma once
// MeshRenderer (class id 23, base Renderer): draws the mesh its game object's mesh filter hands
// it, one sub-mesh per material. It stores nothing of its own: the mesh reference comes from the
// filter (MeshFilter::SetSharedMesh, and at awake) and is not serialized. Its transform info is
// its transform's world matrix with the mesh's bounds (the zero box without a mesh).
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

    // Stores the mesh reference and resolves it; the bounds follow the new mesh.
    void SetSharedMesh(PPtr<Mesh> mesh);

    void UpdateTransformInfo() override;
    // The material slot's sub-mesh (its subset index) through the channel bindings, with the
    // custom property block given to the device first; nothing without a mesh.
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    PPtr<Mesh> GetSharedMeshPPtr() const { return m_Mesh; }
    // The resolved mesh, or null.
    Mesh* GetCachedMesh() const;

private:
    PPtr<Mesh> m_Mesh;
    // The instance id of the mesh last resolved (0 when none); kept by id so that a deleted mesh
    // is never touched through a stale pointer.
    int m_CachedMeshID = 0;
    // The bounds were not finite when last computed (and that was reported).
    bool m_ReportedNonFiniteBounds = false;
};
