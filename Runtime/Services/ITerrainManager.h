#pragma once
// ITerrainManager: what cameras, culling and navigation ask of the terrain module. The terrain
// module registers its implementation at start-up (SetTerrainManager, below); while
// none is registered, GetTerrainManager answers null and the callers skip terrain.
//
// The terrain collider reaches its terrain data's heightmap through it (height field, material,
// size, tree placements, the collider list that re-creates it after the heights change); terrain
// components register their TerrainEntry with AddTerrain and RemoveTerrain.
//
// Main thread only.

#include <vector>

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Services/IPhysics.h"

class Component;
class Object;
class TerrainEntry;
struct AABB;
struct SceneNode;
template <class T>
class dynamic_array;

// One tree of a terrain as the terrain collider places its capsule: the world offset from the
// terrain's position (size times the normalized position), the scales and the prefab.
struct TerrainTreePlacement
{
    Vector3f offset;
    float widthScale = 1, heightScale = 1;
    int prefabInstanceID = 0;
};

class ITerrainManager
{
public:
    // The kit height field of the terrain data's heightmap, made on first use; null without a
    // physics module, for an object that is no terrain data, or for an unusable heightmap.
    virtual PhysicsHeightFieldHandle GetHeightField(Object* /*terrainData*/) { return nullptr; }
    // The kit material index of the heightmap's default physic material; 0 when none.
    virtual int GetHeightmapMaterialIndex(Object* /*terrainData*/) { return 0; }
    // ((width - 1) * scale.x, scale.y, (height - 1) * scale.z); zero for no terrain data.
    virtual Vector3f GetTerrainSize(Object* /*terrainData*/) { return Vector3f(0, 0, 0); }
    // The heightmap's scale.y / 32766 and spacing (scale.x, scale.z); false for no terrain data.
    virtual bool GetHeightmapScale(Object* /*terrainData*/, Vector3f& /*outScale*/) { return false; }
    // Links a terrain collider to the heightmap (re-created by Collider::Create after the heights
    // change) and unlinks it.
    virtual void AddTerrainCollider(Object* /*terrainData*/, Component* /*collider*/) {}
    virtual void RemoveTerrainCollider(Object* /*terrainData*/, Component* /*collider*/) {}
    // The trees whose prototype index names a prototype (the others are skipped).
    virtual void GetTreePlacements(Object* /*terrainData*/, std::vector<TerrainTreePlacement>& /*out*/) {}

    // Every active terrain and each of its per-camera renderers take the lightmap index.
    virtual void SetRendererSettingForAll(int /*lightmapIndex*/) {}
    // Lists the terrain (once) and makes it the active one; removing clears the active terrain
    // when it is that one.
    virtual void AddTerrain(TerrainEntry* /*terrain*/) {}
    virtual void RemoveTerrain(TerrainEntry* /*terrain*/) {}
    virtual TerrainEntry* GetActiveTerrain() { return nullptr; }
    virtual const std::vector<TerrainEntry*>& GetActiveTerrains()
    {
        static const std::vector<TerrainEntry*> none;
        return none;
    }
    // Gives every patch vertex buffer back to the device (rebuilt on demand).
    virtual void UnloadRenderData() {}
    virtual void ReloadRenderData() {}

    // Before a camera culls the scene: culls every terrain for the camera's culling mask.
    virtual void CullAllTerrains(int cullingMask) = 0;
    // Navigation's height query: the height of the terrain data object (class 156) placed at
    // terrainPosition under worldPosition; false when object is null or not terrain data, or when
    // the position lies outside it.
    virtual bool SampleHeight(Object* terrainData, const Vector3f& terrainPosition, const Vector3f& worldPosition,
                              float& outHeight) = 0;
    // The scene cull's tree renderers: appends one scene node and its world bounds per tree
    // renderer to the two arrays. A terrain without trees appends nothing.
    virtual void CollectTreeRenderers(dynamic_array<SceneNode>& /*nodes*/, dynamic_array<AABB>& /*bounds*/) {}

protected:
    ~ITerrainManager() = default;
};

// The holder (Runtime/Player/ModuleInterfaces.cpp): the terrain module stores its instance at
// start-up (not owned; null clears); null while none is stored.
ITerrainManager* GetTerrainManager();
void SetTerrainManager(ITerrainManager* terrainManager);
