#pragma once
// MeshRenderer (class id 23, base Renderer): draws the mesh its game object's mesh filter hands
// it, one sub-mesh per material. It stores nothing of its own: the mesh reference comes from the
// filter (MeshFilter::SetSharedMesh, and at awake) and is not serialized. Its transform info is
// its transform's world matrix with the mesh's bounds (the zero box without a mesh).
//
// Main thread only.

#include "Runtime/Meshes/Renderer.h"

class Mesh;
struct BatchItem;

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
    // The instance id of the mesh while the renderer draws sub-meshes of a combined static-batch
    // mesh (its subset indices are set), else 0.
    int GetStaticBatchIndex() const override;
    // The multi-draw of mesh renderers (registered for their kind with the batch renderer): runs of
    // consecutive items merge into one draw, the rest are drawn one by one.
    //  - Items of one static batch (the same combined mesh) share its vertex buffer: they merge
    //    while matrix type, static batch, sub-mesh topology, vertex buffer and channels stay those
    //    of the run's first item and the merged indices (3 more per strip item) stay within
    //    kMaxStaticBatchIndices; the run draws with the first item's matrix.
    //  - With the build setting "enableDynamicBatching" on (or no build settings), other items merge
    //    when their sub-mesh is small (CanDynamicBatch), is not a line strip and has fewer than
    //    kMaxDynamicBatchIndices indices; a run keeps one matrix type, topology and channel set,
    //    stays below kMaxDynamicBatchVertices vertices and within kMaxDynamicBatchIndices indices
    //    (3 more per strip item), and is transformed on the CPU into one device batch.
    // Items whose renderer has no mesh, or whose mesh yields no vertex buffer, are skipped.
    static void RenderMultiple(const BatchItem* items, int count, const VertexChannelBindings& channels);
    // A sub-mesh of vertexCount vertices may join a dynamic batch drawn with the channels of
    // channelMask: the mesh has indices, at most kMaxDynamicBatchMeshVertices vertices and at most
    // kMaxDynamicBatchAttributes vertex-channel values.
    static bool CanDynamicBatch(const Mesh& mesh, uint32_t channelMask, uint32_t vertexCount);
    static constexpr uint32_t kMaxStaticBatchIndices = 49152;
    static constexpr uint32_t kMaxDynamicBatchVertices = 65536; // exclusive
    static constexpr uint32_t kMaxDynamicBatchIndices = 32000;
    static constexpr uint32_t kMaxDynamicBatchMeshVertices = 300;
    static constexpr uint32_t kMaxDynamicBatchAttributes = 900;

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
