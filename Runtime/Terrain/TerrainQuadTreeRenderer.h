#pragma once
// TerrainQuadTreeRenderer: one terrain's heightmap drawn for one camera. It holds the patch
// pyramid as nodes at their flat patch index, selects each frame which patches to draw (a patch
// is split while the camera is closer than its error times the LOD factor, down to the level
// limit), makes neighbouring drawn patches (also across terrain borders) differ by at most one
// level, keeps each drawn patch's vertex buffer and edge mask current, and hands one patch
// renderer per drawn patch and material pass to the camera: splat passes near the camera, the
// base-map material beyond the base map distance.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Meshes/MeshIntermediateRenderer.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class Heightmap;
class Material;
class SplatMaterials;
class TerrainData;
class VBO;

struct QuadTreeNode
{
    enum State : uint8_t
    {
        kNotDrawn = 0,
        kSplit = 1,
        kDrawn = 2,
    };
    enum Flags : uint8_t
    {
        kNear = 1,
        kVerticesDirty = 2,
        kIndicesDirty = 4,
    };

    VBO* vbo = nullptr;
    uint32_t indexCount = 0;
    AABB localBounds;
    int edgeMask = -1;
    float error = 0.0f;
    uint8_t state = kNotDrawn;
    uint8_t previousState = kNotDrawn;
    int x = 0, z = 0, level = 0;
    AABB worldBounds;
    uint8_t flags = 0;
};

class TerrainQuadTreeRenderer;

// The one-frame renderer of one drawn patch: fills the node's buffer lazily and draws it as one
// strip of 289 vertices.
class QuadTreeNodeRenderer final : public MeshIntermediateRenderer
{
public:
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    void SetOwner(TerrainQuadTreeRenderer* owner, QuadTreeNode* node)
    {
        m_Owner = owner;
        m_Node = node;
    }
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;

private:
    TerrainQuadTreeRenderer* m_Owner = nullptr;
    QuadTreeNode* m_Node = nullptr;
};

// Makes a patch renderer and adds it to the camera's one-frame list (the scene's without one).
QuadTreeNodeRenderer* CreateQuadTreeNodeRenderer(const Matrix4x4f& matrix, const AABB& bounds, PPtr<Material> material, int layer,
                                                 bool castShadows, bool receiveShadows, Camera* camera);

class TerrainQuadTreeRenderer
{
public:
    TerrainQuadTreeRenderer(TerrainData* terrainData, const Vector3f& position, int lightmapIndex);
    ~TerrainQuadTreeRenderer();
    TerrainQuadTreeRenderer(const TerrainQuadTreeRenderer&) = delete;
    TerrainQuadTreeRenderer& operator=(const TerrainQuadTreeRenderer&) = delete;

    // Selects the patches for the camera at cameraPosition: maximumLOD limits the finest level
    // (negative: level 0), pixelError is the allowed error in pixels of a viewport screenHeight
    // pixels high; patches beyond baseMapDistance take the base map.
    void SelectLOD(const Vector3f& cameraPosition, float fieldOfViewDegrees, float nearClip, float screenHeight, int maximumLOD,
                   float pixelError, float baseMapDistance);
    // Neighbours in the order -X, +X, -Z, +Z.
    void SetNeighbors(TerrainQuadTreeRenderer* minusX, TerrainQuadTreeRenderer* plusX, TerrainQuadTreeRenderer* minusZ,
                      TerrainQuadTreeRenderer* plusZ);
    void EnforceNeighborLevels();
    // Hands the drawn patches to the camera; returns how many patches are drawn.
    int Render(Camera* camera, int layer, bool castShadows, Material* templateMaterial);
    void RefreshErrors();
    void Rebuild();
    void UnloadBuffers();
    void SetLightmapIndex(int index) { m_LightmapIndex = index; }

    TerrainData* GetTerrainData() const;
    const std::vector<QuadTreeNode>& GetNodes() const { return m_Nodes; }
    int GetLevels() const { return m_Levels; }
    // The drawn patches of the last selection (state 2), in node order.
    int CountDrawnNodes() const;
    int CountDrawnNodesAtLevel(int level) const;

    QuadTreeNode* FindNode(int x, int z, int level, TerrainQuadTreeRenderer** outOwner = nullptr);
    // The edge mask of a drawn node (bit set: full resolution edge).
    int ComputeEdgeMask(const QuadTreeNode& node);
    VBO* TakeBuffer();
    void ReleaseBuffer(QuadTreeNode& node);
    // The heightmaps of the four neighbours (-X, +X, -Z, +Z) for normals across borders.
    void GetNeighborHeightmaps(const Heightmap* out[4]) const;

private:
    void BuildNodes();
    int NodeIndex(int x, int z, int level) const;
    QuadTreeNode* Child(const QuadTreeNode& node, int c);
    QuadTreeNode* Parent(const QuadTreeNode& node);
    void Mark(QuadTreeNode& node, int levelLimit);
    void ClearSubtree(QuadTreeNode& node);
    void EnforceFrom(QuadTreeNode& node);
    void ApplyOneLevelRule(QuadTreeNode& node);
    void ForceSplit(QuadTreeNode& node);
    void SetDrawn(QuadTreeNode& node);
    void RenderNode(QuadTreeNode& node, int& drawn);
    void ReleaseSubtree(QuadTreeNode& node);
    void EmitRenderers(QuadTreeNode& node);

    TerrainQuadTreeRenderer* m_Neighbors[4] = {}; // -X, +X, -Z, +Z
    Vector3f m_Scale{1, 1, 1};
    std::vector<QuadTreeNode> m_Nodes;
    int m_Levels = 0;
    SplatMaterials* m_SplatMaterials = nullptr;
    Vector3f m_Position;
    bool m_CastShadows = false;
    Vector3f m_CameraPosition;
    int m_LevelLimit = 0;
    float m_LODFactor = 0.0f;
    float m_SqrBaseMapDistance = 0.0f;
    int m_Layer = 0;
    Camera* m_Camera = nullptr;
    Material* m_BaseMapMaterial = nullptr;
    Material** m_PassMaterials = nullptr;
    int m_PassCount = 0;
    PPtr<TerrainData> m_TerrainData;
    int m_LightmapIndex = -1;
    std::vector<VBO*> m_Pool;
};
