#pragma once
// TreeRenderer: one terrain's trees drawn for one camera, by horizontal distance from it: near
// trees as their prefab meshes (renderers made once per tree and sub-mesh, handed to the scene
// cull through CollectTreeRenderers), in a cross-fade band beyond the billboard distance still as
// meshes but squashed towards the camera plane without shadows, and beyond the band as billboards
// showing the imposter texture: one prebuilt mesh per far tree group, and one per-frame mesh for
// the far trees of near groups (sorted far to near, in chunks of at most 16,383 quads so that
// 16-bit indices hold). Each mesh tree bends in the wind of the wind sources. Without render
// textures no billboards draw and trees end at the billboard distance.
//
// Main thread only.

#include <memory>
#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Meshes/MeshIntermediateRenderer.h"
#include "Runtime/Rendering/SceneNode.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Terrain/TerrainDatabases.h"

class Camera;
class ImposterRenderTexture;
class Light;
class Material;
class Mesh;
struct TreeGroupNode;
struct TreeBillboardContext;

// The renderers of this tree renderer live in its own block pool, given back all at once.
class TreeRendererPool
{
public:
    TreeRendererPool() = default;
    ~TreeRendererPool() { Reset(); }
    TreeRendererPool(const TreeRendererPool&) = delete;
    TreeRendererPool& operator=(const TreeRendererPool&) = delete;
    void* Allocate(size_t size);
    // Frees every block (the renderers in them must have been destroyed).
    void Reset();
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    static constexpr size_t kBlockSize = 8192;
    std::vector<char*> m_Blocks;
    size_t m_Used = kBlockSize;
};

class TreeMeshIntermediateRenderer final : public MeshIntermediateRenderer
{
public:
    static void* operator new(size_t size, TreeRendererPool& pool) noexcept { return pool.Allocate(size); }
    static void operator delete(void*, TreeRendererPool&) noexcept {}
    // The storage goes back with the pool.
    static void operator delete(void*) noexcept {}
    void SetLayer(int layer) { m_Layer = layer >= 0 && layer < 32 ? layer : 0; }
};

class TreeRenderer
{
public:
    static constexpr int kMaxTreesPerLeaf = 500;

    TreeRenderer(TreeDatabase& database, const Vector3f& position, int lightmapIndex);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // The terrain's trees or heights changed: the groups and every tree's renderers again.
    void ReloadTrees();
    void Render(Camera& camera, const std::vector<Light*>& lights, float billboardDistance, float treeDistance,
                float crossFadeLength, int maxMeshTrees, int layer);
    void CollectTreeRenderers(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds) const;
    // The two halves of a render's cull: the distances (without billboards trees end at the
    // billboard distance), then the groups from the camera: far leaves to their billboard meshes,
    // the trees of near ones to meshes or, beyond the fade end, to farTrees (sorted far to near).
    void SetDistances(float billboardDistance, float treeDistance, float crossFadeLength, bool billboards);
    void Cull(const Vector3f& camera, const struct Plane* planes, std::vector<int>& farTrees);
    TreeBillboardContext MakeContext() const;
    void SetLightmapIndex(int index) { m_LightmapIndex = index; }

    // What the last render drew.
    int GetMeshTreeCount() const { return int(m_MeshTrees.size()); }
    int GetBillboardTreeCount() const { return m_LastBillboardTrees; }
    int GetBillboardGroupCount() const { return int(m_BillboardGroups.size()); }
    int GetDynamicBillboardMeshCount() const { return m_DynamicMeshesUsed; }
    const std::vector<int>& GetMeshTrees() const { return m_MeshTrees; }
    const ImposterRenderTexture* GetImposter() const { return m_Imposter.get(); }
    const TreeGroupNode* GetRootGroup() const { return m_RootGroup; }
    float GetCrossFadeLength() const { return m_CrossFadeLength; }
    const std::vector<float>& GetSqrDistances() const { return m_SqrDistances; }
    // The renderers of a tree: (first index, count), (-1, 0) for none.
    std::pair<int, int> GetInstanceRenderers(int tree) const { return m_InstanceRenderers[size_t(tree)]; }
    TreeMeshIntermediateRenderer* GetTreeRenderer(int index) const { return m_TreeRenderers[size_t(index)]; }

private:
    void CreateInstanceRenderers(int tree);
    void DestroyTreeRenderers();
    void CullNode(TreeGroupNode* node, const Vector3f& camera, const struct Plane* planes, std::vector<int>& farTrees);
    void UseGroupBillboards(TreeGroupNode& node);
    void SetBillboardCameraValues(const Vector3f& camera);
    void DrawBillboardMesh(Mesh& mesh, Camera& camera, int layer);
    void DrawMeshTree(int tree, float billboardStart, int layer);
    Material* GetBillboardMaterial() const;

    TreeDatabase* m_Database = nullptr;
    int m_BillboardMaterialID = 0;
    Vector3f m_TerrainSize{0, 0, 0}, m_TerrainPosition{0, 0, 0};
    int m_LightmapIndex = -1;
    TreeGroupNode* m_RootGroup = nullptr;
    float m_SqrTreeDistance = 0, m_CrossFadeLength = 0, m_SqrFadeEndDistance = 0;
    std::vector<int> m_DynamicBillboardMeshIDs;
    int m_DynamicMeshesUsed = 0;
    std::vector<int> m_MeshTrees;
    std::vector<TreeGroupNode*> m_BillboardGroups;
    std::unique_ptr<ImposterRenderTexture> m_Imposter;
    TreeRendererPool m_RendererPool;
    std::vector<TreeMeshIntermediateRenderer*> m_TreeRenderers;
    std::vector<std::pair<int, int>> m_InstanceRenderers;
    std::vector<float> m_SqrDistances; // per instance, of the last render
    ShaderPropertyBlock m_BillboardProperties;
    int m_LastBillboardTrees = 0;
    float m_SquashFactor = 1;
    Vector3f m_CameraForward{0, 0, 1};
    float m_BillboardStart = 0;
    std::vector<int> m_FarTrees;
};
