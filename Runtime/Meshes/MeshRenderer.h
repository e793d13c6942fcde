#pragma once
// MeshRenderer (class id 23, base Renderer, kind 1): draws the mesh its game object's mesh filter
// hands it, one sub-mesh per material. It stores nothing of its own: the mesh reference comes from
// the filter (MeshFilter::SetMesh, and at awake) and is not serialized.
//
// It is on the mesh's user list while it holds a mesh, so the mesh's messages keep it current:
// "OnDidModifyMesh" (the private scaled copy is rebuilt, the bounds recomputed),
// "OnDidModifyMeshBounds" (bounds), "OnDidModifyMeshDelete" (the mesh is forgotten).
//
// Local bounds: the mesh's, or for a statically batched renderer (subset indices set) those of the
// sub-meshes its slots name; entries that name no sub-mesh of the mesh (stored data may hold
// such) are skipped.
//
// Non-uniform scale: the drawing matrix keeps no scale (Renderer::UpdateTransformInfo) and the
// renderer draws a private copy of the mesh with the scale baked into its vertices, rebuilt only
// when the scale matrix moves by more than 0.00001 in some element or the mesh changed. A
// statically batched renderer never makes one.
//
// Main thread only.

#include <memory>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"

struct BatchItem;

class MeshRenderer : public Renderer
{
public:
    DECLARE_OBJECT_CLASS(MeshRenderer, Renderer)

    MeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    // The Renderer part, then the cached mesh follows the reference.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // The Renderer part, then the scaled copy is freed.
    void Deactivate(int deactivateMode) override;

    // Stores the mesh reference, then UpdateCachedMesh.
    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMeshPPtr() const { return m_Mesh; }
    // Resolves the reference; on a change the old mesh's subset indices are dropped, the bounds
    // and the scaled copy marked dirty and the user link moved to the new mesh.
    void UpdateCachedMesh();
    // The resolved mesh, or null.
    Mesh* GetCachedMesh() const;
    // The mesh to draw: the private scaled copy under a non-uniform scale, else the mesh; null
    // without a mesh.
    Mesh* GetMeshForRendering();
    // The private scaled copy, when one exists.
    Mesh* GetScaledMesh() const;

    void UpdateTransformInfo() override;
    void UpdateLocalAABB() override;
    // The Renderer part, then the scaled copy is freed (a static batch draws the shared mesh).
    void SetSubsetIndex(int index, int subMesh) override;
    // The material slot's sub-mesh (its subset index) of GetMeshForRendering through the channel
    // bindings, with the custom property block given to the device first; nothing without a mesh.
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    // The instance id of the mesh while the renderer draws sub-meshes of a combined static-batch
    // mesh (its subset indices are set), else 0.
    int GetStaticBatchIndex() const override;
    // The mesh's mesh id, 0 without a mesh.
    uint32_t GetMeshID() const override;

    // The message handlers.
    void OnTransformChanged(int changeMask);
    void OnMeshBoundsChanged();
    void OnMeshChanged();
    void OnMeshDeleted();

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
    // Items whose renderer has no mesh, or whose mesh yields no vertex buffer, are skipped. The
    // meshes drawn are GetMeshForRendering's.
    static void RenderMultiple(const BatchItem* items, int count, const VertexChannelBindings& channels);
    // A sub-mesh of vertexCount vertices may join a dynamic batch drawn with the channels of
    // channelMask: the mesh has no stream compression, has indices, and the sub-mesh has at most
    // kMaxDynamicBatchMeshVertices vertices and at most kMaxDynamicBatchAttributes vertex-channel
    // values (vertices x requested channels).
    static bool CanDynamicBatch(const Mesh& mesh, uint32_t channelMask, uint32_t vertexCount);
    static constexpr uint32_t kMaxStaticBatchIndices = 49152;
    static constexpr uint32_t kMaxDynamicBatchVertices = 65536; // exclusive
    static constexpr uint32_t kMaxDynamicBatchIndices = 32000;
    static constexpr uint32_t kMaxDynamicBatchMeshVertices = 300;
    static constexpr uint32_t kMaxDynamicBatchAttributes = 900;

    // Registers the mesh and transform message handlers of class 23.
    static void InitializeClass();

private:
    // The copy is an object of its own, held by instance id: the object model's shut-down may
    // destroy it before the renderer.
    struct ScaledMesh
    {
        Matrix4x4f scale;
        int meshID = 0;
    };
    void FreeScaledMesh();

    MeshUserNode m_MeshUserNode{this};
    PPtr<Mesh> m_Mesh;
    // The instance id of the mesh last resolved (0 when none); kept by id so that a deleted mesh
    // is never touched through a stale pointer.
    int m_CachedMeshID = 0;
    std::unique_ptr<ScaledMesh> m_ScaledMesh;
    bool m_ScaledMeshDirty = true;
    bool m_MeshChanged = false;
    // The bounds were not finite when last computed (and that was reported).
    bool m_ReportedNonFiniteBounds = false;
};
