#pragma once
// ITerrainManager: what cameras, culling and navigation ask of the terrain module. The terrain
// module registers its implementation at start-up (SetTerrainManager, ModuleInterfaces.h); while
// none is registered, GetTerrainManager answers null and the callers skip terrain.
//
// The terrain collider's height field and terrain registration are not part of this interface:
// nothing in this build calls them.
//
// Main thread only.

#include "Runtime/Core/Vector3f.h"

class Object;
struct AABB;
struct SceneNode;
template <class T>
class dynamic_array;

class ITerrainManager
{
public:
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
