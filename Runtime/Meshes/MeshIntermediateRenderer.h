#pragma once
// MeshIntermediateRenderer: a one-frame draw request of one sub-mesh of a mesh (GUI meshes,
// terrain patches), allocated from the fixed-block pool "MeshIntermediateRenderer" and destroyed
// when its intermediate renderer list is cleared.
//
// The mesh is held by instance id, so that a mesh destroyed within the frame is forgotten rather
// than drawn through a stale pointer: the renderer then draws nothing.
//
// Main thread only.

#include "Runtime/Rendering/IntermediateRenderer.h"

class Mesh;

class MeshIntermediateRenderer : public IntermediateRenderer
{
public:
    MeshIntermediateRenderer() = default;
    ~MeshIntermediateRenderer() override = default;

    // Blocks come from the renderer pool; null when the pool cannot grow (reported by the pool).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // The mesh (or none); a sub-mesh index that is negative or not below the mesh's sub-mesh count
    // becomes 0; then IntermediateRenderer::Initialize.
    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds, PPtr<Material> material, int layer,
                    bool castShadows, bool receiveShadows, int subMeshIndex);

    // Nothing without a mesh; the custom property block goes to the device first; then the
    // sub-mesh through the channel bindings.
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    void OnAssetDeleted() override { m_MeshID = 0; }

    // The mesh, or null when there is none or it was destroyed.
    Mesh* GetMesh() const;
    int GetSubMeshIndex() const { return m_SubMeshIndex; }

    // The pool's block count per 65,536-byte chunk, for the records; 0 before the first renderer.
    static int GetPoolBlocksPerBubble();

private:
    int m_MeshID = 0;
    int32_t m_SubMeshIndex = 0;
};

// A one-frame draw of the mesh's sub-mesh with the material, culled and drawn by the cameras:
// appended to the given list (a camera's) or, when null, to the renderer scene's list. Returns the
// renderer, or null when none could be made (no renderer scene, or the pool could not grow).
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material,
                                                      int layer, bool castShadows, bool receiveShadows,
                                                      int subMeshIndex, IntermediateRenderers* cameraRenderers = nullptr);
