#pragma once
// ParticleSystemRenderer (class id 199, base Renderer, kind 8): draws the particles of the
// ParticleSystem on its game object, and of the child systems (on descendant game objects,
// following particle systems only) that have no renderer of their own.
//
// Render modes: 0 camera-facing billboards, 1 billboards stretched along the velocity, 2
// horizontal (world X-Z plane), 3 vertical (standing on world up, turned to the camera) - four
// vertices a particle through the device's dynamic buffer, in camera space, drawn with identity
// matrices - and 4 meshes, one of up to four cached meshes per particle (chosen by its seed).
// Any other mode draws nothing. Sort modes: 0 none, 1 farthest first, 2 youngest first, 3 oldest
// first; any other value does not sort.
//
// Drawing: the particles are gathered (children's brought into world space), sorted, given their
// final colours and sizes, and written in chunks of at most 5333 particles. Consecutive particle
// renderers of one material pass (RenderMultiple, registered with the batch renderer) share one
// chunk and one draw while their total stays at most 5333 particles; a renderer in mesh mode is
// drawn on its own. A refused chunk ends that draw silently.
//
// Bounds: set by the system after each update (SetLocalAABB); the world box ignores the
// transform's scale. The renderer stays invisible and out of the scene while its game object has
// no particle system.
//
// Stored form: the Renderer fields, "m_RenderMode" (int), "m_MaxParticleSize",
// "m_CameraVelocityScale", "m_VelocityScale", "m_LengthScale", "m_SortingFudge",
// "m_NormalDirection" (float), "m_SortMode" (int), "m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3"
// (PPtr<Mesh>). m_MaxParticleSize <= 0 becomes 0, m_NormalDirection is clamped to 0..1.
//
// Main thread only (drawing syncs the particle jobs first).

#include <cstdint>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Particles/ParticleSystemGeometry.h"

class ParticleSystem;
struct BatchItem;

class ParticleSystemRenderer : public Renderer
{
public:
    DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer)

    static constexpr int kMaxMeshes = 4;

    ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    DECLARE_OBJECT_SERIALIZE()

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void UpdateTransformInfo() override;
    void UpdateLocalAABB() override;
    void UpdateInScene() override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    float GetSortingFudge() const override { return m_SortingFudge; }
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;

    // ---- Settings ------------------------------------------------------------------------------
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode) { m_RenderMode = mode; }
    int GetSortMode() const { return m_SortMode; }
    void SetSortMode(int mode) { m_SortMode = mode; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float size) { m_MaxParticleSize = size; }
    float GetNormalDirection() const { return m_NormalDirection; }
    void SetNormalDirection(float value) { m_NormalDirection = value; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float value) { m_VelocityScale = value; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float value) { m_LengthScale = value; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    void SetCameraVelocityScale(float value) { m_CameraVelocityScale = value; }
    void SetSortingFudge(float value) { m_SortingFudge = value; }
    PPtr<Mesh> GetMesh(int index) const { return m_Meshes[index & 3]; }
    // Takes effect at the next UpdateCachedMeshes (AwakeAfterLoad).
    void SetMesh(int index, PPtr<Mesh> mesh) { m_Meshes[index & 3] = mesh; }
    // Rebuilds the mesh cache from the four references: the usable meshes (one sub-mesh, some
    // vertices) fill its entries in order, their triangles copied (strips made lists) and only
    // indices below the vertex count kept.
    void UpdateCachedMeshes();
    int GetCachedMeshCount() const;
    const std::vector<uint16_t>& GetCachedTriangles(int entry) const { return m_Cache[entry].triangles; }
    // The message handler's body: every cache entry that holds the mesh is emptied.
    void OnMeshDeleted(Mesh* mesh);

    // ---- Bounds --------------------------------------------------------------------------------
    void SetLocalAABB(const Vector3f& center, const Vector3f& extents);
    const AABB& GetLocalBounds() const { return m_LocalBounds; }

    // ---- Drawing -------------------------------------------------------------------------------
    // The particles this renderer draws for system: its own and its renderer-less children's (0
    // for a non-root system with a renderer of its own).
    static size_t CountParticles(ParticleSystem& system, bool isRoot);
    // The min-max box of a system and its renderer-less children in the renderer's local frame.
    static void CombineBounds(ParticleSystem& system, ParticleSystemRenderer& renderer, Vector3f& min, Vector3f& max, bool isRoot);
    static void AddAxisOfRotationRecursive(ParticleSystem& system, bool isRoot);
    // Draws (destination null) or writes the quads at destination.
    void RenderParticles(ParticleSystem& system, const VertexChannelBindings& channels, ParticleVertex* destination, size_t total);
    // The batch entry of consecutive particle renderers of one pass.
    static void RenderMultiple(const BatchItem* items, int count, const VertexChannelBindings& channels);
    static void RenderBatch(const BatchItem* items, int itemCount, size_t particles, const VertexChannelBindings& channels);
    // Puts the buffer (and the render data, when given) into the order of sort mode by the
    // matrix's depth row or the particles' ages.
    static void SortParticles(const Matrix4x4f& matrix, ParticleBuffer& particles, int mode, ParticleRenderData* renderData);

    ParticleSystem* GetParticleSystem() const;

    // The mesh-deletion handler.
    static void InitializeClass();

private:
    struct CachedMesh
    {
        Mesh* mesh = nullptr;
        std::vector<uint16_t> triangles;
        MeshUserNode node;
    };

    void RenderMeshParticles(const ParticleBuffer& particles, const ParticleRenderData& renderData, size_t count,
                             const VertexChannelBindings& channels, const Matrix4x4f& view, const Matrix4x4f& M);

    int m_RenderMode = kParticleRenderBillboard;
    float m_MaxParticleSize = 0.5f;
    float m_CameraVelocityScale = 0.0f;
    float m_VelocityScale = 0.0f;
    float m_LengthScale = 2.0f;
    float m_SortingFudge = 0.0f;
    float m_NormalDirection = 1.0f;
    int m_SortMode = kParticleSortNone;
    PPtr<Mesh> m_Meshes[kMaxMeshes];
    CachedMesh m_Cache[kMaxMeshes];
    AABB m_LocalBounds = AABB::ZeroAABB;
};
