#pragma once
// IntermediateRenderer: a one-frame draw request (GUI meshes, terrain patches) that is culled and
// drawn like a renderer component but has no game object. Each lives in one IntermediateRenderers
// list (a camera's, or the renderer scene's scene-wide one) until the list is cleared, which
// destroys it. The mesh form is MeshIntermediateRenderer (Runtime/Meshes), allocated from its own
// fixed-block pool.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/SceneNode.h"

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer();
    ~IntermediateRenderer() override;

    // Material, layer (0 when not below 32), shadow flags; the transform info from the matrix and
    // the local bounds; then visible, with both dirty flags clear.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Material> material, int layer,
                    bool castShadows, bool receiveShadows);

    // The transform never changes after Initialize.
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int /*index*/) const override { return m_Material; }

    virtual uint32_t GetLayerMask() const { return 1u << m_Layer; }
    // The packed sorting key (BaseRenderer::MakeSortingKey): one-frame renderers that must draw in
    // a given order among themselves (the batches of a world-space UI canvas).
    void SetSortingKey(uint32_t key) { m_SortingKey = key; }
    // The mesh the renderer draws is going away: the mesh forms forget it and draw nothing.
    virtual void OnAssetDeleted() {}

protected:
    PPtr<Material> m_Material;
    int32_t m_Layer = 0;
};

// A list of one-frame renderers with their world bounds, parallel arrays that grow by doubling
// and are reset without freeing their storage.
class IntermediateRenderers
{
public:
    IntermediateRenderers();
    ~IntermediateRenderers();
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // Takes ownership: appends the node {renderer, layer, -1, 0, 0, off} and the renderer's
    // world bounds.
    void Add(IntermediateRenderer* renderer, int layer);
    // Destroys the renderers from index n on and shrinks both arrays to n.
    void Clear(size_t n = 0);

    size_t size() const { return m_SceneNodes.size(); }
    const SceneNode* GetSceneNodes() const { return m_SceneNodes.data(); }
    const AABB* GetBoundingBoxes() const { return m_BoundingBoxes.data(); }

private:
    dynamic_array<SceneNode> m_SceneNodes;
    dynamic_array<AABB> m_BoundingBoxes;
};
