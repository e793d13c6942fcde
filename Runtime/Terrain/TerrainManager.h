#pragma once
// The terrain module: TerrainManager, the ITerrainManager the engine reaches (GetTerrainManager),
// keeps the active terrains (TerrainEntry, one per terrain component) and does, for each camera
// before it culls the scene, all terrain rendering needs: level-of-detail selection of every
// visible terrain's heightmap, neighbour linking and the one-level rule across borders, and the
// patch renderers handed to the camera. It also answers the height queries of navigation and the
// terrain collider's questions about a heightmap.
//
// Per-camera renderer sets are keyed on the camera's instance id: a set whose camera no longer
// resolves, that was not used for more than 100 frames, whose terrain moved or whose terrain
// data went away is destroyed at the next cull.
//
// Main thread only.

#include <vector>

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Services/ITerrainManager.h"

class Camera;
class GameObject;
class Material;
class DetailRenderer;
class TerrainData;
class TerrainQuadTreeRenderer;
class TreeRenderer;

struct TerrainCameraRenderers
{
    int cameraInstanceID = 0;
    TerrainQuadTreeRenderer* quadTree = nullptr;
    int lastUsedFrame = 0;
    DetailRenderer* details = nullptr;
    TreeRenderer* trees = nullptr;
};
// Deletes the set's renderers (the set itself is a plain record).
void DestroyTerrainCameraRenderers(TerrainCameraRenderers& set);

class TerrainEntry
{
public:
    enum DrawFlags
    {
        kDrawHeightmap = 1,
        kDrawTrees = 2,
        kDrawDetails = 4,
        kDrawAll = 7,
    };
    enum PendingChanges
    {
        kChangedEverything = 1,
        kChangedTrees = 2,
        kChangedHeights = 4,
    };

    TerrainEntry() = default;
    ~TerrainEntry() { DestroyCameraRenderers(); }
    TerrainEntry(const TerrainEntry&) = delete;
    TerrainEntry& operator=(const TerrainEntry&) = delete;

    PPtr<TerrainData> terrainData;
    Vector3f cachedPosition{0, 0, 0};
    PPtr<GameObject> gameObject;
    float pixelError = 5.0f;
    int maximumLOD = 0;
    float baseMapDistance = 1000.0f;
    int lightmapIndex = -1;
    float treeDistance = 5000.0f;
    float treeBillboardDistance = 50.0f;
    float treeCrossFadeLength = 5.0f;
    int maximumFullTrees = 50;
    float detailDistance = 80.0f;
    float detailDensity = 1.0f;
    bool castShadows = true;
    bool drawTreesAndDetails = true;
    PPtr<Material> materialTemplate;
    TerrainEntry* neighbors[4] = {}; // -X, +X, -Z, +Z
    int drawFlags = kDrawAll;
    int pendingChanges = 0;
    std::vector<TerrainCameraRenderers> cameraRenderers;

    // The renderers for the render manager's current camera, made when missing; null when the
    // terrain's layer is not in the camera's mask or its terrain data does not resolve.
    TerrainCameraRenderers* GetCameraRenderers();
    // The same look-up without making one.
    TerrainCameraRenderers* FindCameraRenderers();
    void DestroyCameraRenderers();
    int GetLayer() const;
    Vector3f GetPosition() const;
    // Patches drawn by the last render (for the run's summary).
    int lastDrawnPatches = 0;
    // Details and trees of the last render: detail patch meshes handed to the camera, trees as
    // meshes and as billboards.
    int lastDetailPatches = 0;
    int lastMeshTrees = 0;
    int lastBillboardTrees = 0;
};

class TerrainManager final : public ITerrainManager
{
public:
    TerrainManager() = default;
    ~TerrainManager() = default;

    PhysicsHeightFieldHandle GetHeightField(Object* terrainData) override;
    int GetHeightmapMaterialIndex(Object* terrainData) override;
    Vector3f GetTerrainSize(Object* terrainData) override;
    bool GetHeightmapScale(Object* terrainData, Vector3f& outScale) override;
    void AddTerrainCollider(Object* terrainData, Component* collider) override;
    void RemoveTerrainCollider(Object* terrainData, Component* collider) override;
    void GetTreePlacements(Object* terrainData, std::vector<TerrainTreePlacement>& out) override;
    bool SampleHeight(Object* terrainData, const Vector3f& terrainPosition, const Vector3f& worldPosition, float& outHeight) override;
    void CullAllTerrains(int cullingMask) override;
    void SetRendererSettingForAll(int lightmapIndex) override;
    void AddTerrain(TerrainEntry* terrain) override;
    void RemoveTerrain(TerrainEntry* terrain) override;
    TerrainEntry* GetActiveTerrain() override { return m_ActiveTerrain; }
    const std::vector<TerrainEntry*>& GetActiveTerrains() override { return m_ActiveTerrains; }
    void UnloadRenderData() override;
    void CollectTreeRenderers(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds) override;
    void ReloadRenderData() override {}

    const std::vector<TerrainEntry*>& GetVisibleTerrains() const { return m_VisibleTerrains; }
    // The current camera's culling handed to CullAllTerrains is run for this camera (tests and
    // callers without a render manager camera pass it themselves).
    void CullAllTerrainsForCamera(Camera* camera, int cullingMask);

private:
    std::vector<TerrainEntry*> m_ActiveTerrains;
    std::vector<TerrainEntry*> m_VisibleTerrains;
    TerrainEntry* m_ActiveTerrain = nullptr;
};

// The share of a terrain's detail and tree distances a view uses: its pixel height over the
// window's, at most 1. The distances are set for a view as tall as the window; a view a third as
// tall shows a grass patch or a tree a third the size, so it reaches the size where the full view
// stops drawing it at a third of the distance. Views of the window's height or taller (and any
// size given as zero or less) use the distances as set.
float TerrainDetailDistanceScale(float viewPixelHeight, float windowPixelHeight);

// Module start and stop (the terrain's registration, TerrainRegistration.h): make the manager and
// register it as the ITerrainManager; delete it and clear the registration.
void StartTerrainModule();
void StopTerrainModule();
TerrainManager* GetTerrainManagerInstance();
