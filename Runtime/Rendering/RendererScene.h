#pragma once
// RendererScene: the single registry of every renderer that camera culling considers. Each
// registered renderer owns one node, addressed by a SceneHandle (the node's index); three parallel
// arrays hold per node the node record, its world bounds and one visibility byte. Removal moves
// the last node into the freed slot and tells the moved renderer its new handle.
//
// Nodes whose renderers appear in the scene's occlusion data (the static nodes) occupy the front
// of the arrays, each at the index of its occlusion object; every other node (the dynamic ones)
// follows them. Without occlusion data there are no static nodes.
//
// While a camera culls or visibility callbacks run, the prevent-add/remove counter is above 0:
// additions then fail (-1) and removals are deferred to EndCameraRender, so that the arrays keep
// their layout while culling output indexes into them.
//
// Visibility byte: bit 0 seen by some camera this frame, bit 1 seen in the previous frame, bit 2
// became-visible already reported this frame.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Rendering/SceneNode.h"
#include "Runtime/Services/RendererSceneOcclusionDataSource.h"

struct OcclusionData;
struct OcclusionQuery;

// What the renderer scene reads of the scene's occlusion data: per occlusion object its user
// index, which names an entry of the scene settings' object list (instance ids of renderers).
// The data and its arrays belong to the scene settings and outlive the renderer scene's use.
struct RendererSceneOcclusionData
{
    // The kit's loaded data (Platform/Occlusion/OcclusionKit.h) that culling queries; its two words
    // identify the data (the second is always 0).
    OcclusionData* kitData = nullptr;
    uintptr_t kitDataSecondWord = 0;
    // The data's cluster count (sizes the cluster list of a query).
    int clusterCount = 0;
    const int32_t* objectUserIndices = nullptr;
    int objectCount = 0;
    // The scene settings' list of renderer instance ids.
    const int32_t* pvsObjectIDs = nullptr;
    int pvsObjectCount = 0;
};

class RendererScene
{
public:
    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // -1 while add/remove is prevented; otherwise AddNode with the renderer's world bounds and layer.
    SceneHandle AddRenderer(BaseRenderer* renderer);
    // Appends {renderer, layer, -1, 0, 0, off}, the box and a zero visibility byte; returns the
    // previous node count.
    SceneHandle AddNode(BaseRenderer* renderer, int layer, const AABB& bounds);
    // Removes the node (or defers it while add/remove is prevented) and returns its renderer;
    // "Invalid SceneHandle" and null for a handle that names no node.
    BaseRenderer* RemoveRenderer(SceneHandle handle);
    // true adds 1 to the counter, false subtracts 1.
    void SetPreventAddRemove(bool prevent) { m_PreventAddRemove += prevent ? 1 : -1; }
    bool IsPreventAddRemove() const { return m_PreventAddRemove > 0; }

    // Appends the handle to the dirty-bounds list and flags the node, unless already flagged.
    void SetDirtyAABB(SceneHandle handle);
    // Recomputes the boxes of the nodes in the dirty-bounds list and empties it.
    void UpdateDirtyBounds();
    // Sets bit 0 for the visible nodes of one culling pass (static indices, then dynamic indices
    // relative to the first dynamic node) and reports became-visible once per frame.
    void MarkVisible(const int* staticIndices, int staticCount, const int* dynamicIndices, int dynamicCount);
    // Frame start: reports became-invisible for nodes seen last frame and not this one, then
    // moves bit 0 into bit 1 and clears bits 0 and 2.
    void NotifyVisibilityChanges();

    // Rebuilds the static nodes when a rebuild was requested.
    void BeginCameraRender();
    // Performs the deferred removals.
    void EndCameraRender();
    void RequestOcclusionRebuild();
    void CleanupOcclusionData();
    void RebuildOcclusionNodes();

    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    int GetStaticNodeCount() const { return m_OcclusionData != nullptr ? m_OcclusionData->objectCount : 0; }
    int GetDynamicNodeCount() const { return GetNodeCount() - GetStaticNodeCount(); }
    SceneNode* GetNodes() { return m_Nodes.data(); }
    SceneNode* GetDynamicNodes() { return m_Nodes.data() + GetStaticNodeCount(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + GetStaticNodeCount(); }
    const uint8_t* GetVisibilityBytes() const { return m_Visibility.data(); }
    SceneNode& GetNode(SceneHandle handle) { return m_Nodes[handle]; }
    void SetNodeBounds(SceneHandle handle, const AABB& bounds) { m_Bounds[handle] = bounds; }
    // The occlusion data in use, or null.
    const RendererSceneOcclusionData* GetOcclusionData() const { return m_OcclusionData; }
    bool IsOcclusionRebuildRequested() const { return m_RebuildRequested; }
    // The query object of the installed occlusion kit, made when first asked for and released with
    // the scene (null when the kit makes none).
    OcclusionQuery* GetOcclusionQuery();

    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    // Destroys every scene-wide intermediate renderer.
    void ClearIntermediateRenderers() { m_IntermediateRenderers.Clear(0); }

private:
    // Swaps nodes a and b (records, boxes, visibility) and tells both renderers their handles.
    void SwapNodes(int a, int b);

    IntermediateRenderers m_IntermediateRenderers;
    dynamic_array<SceneHandle> m_PendingRemoval;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    dynamic_array<SceneHandle> m_DirtyAABBList;
    const RendererSceneOcclusionData* m_OcclusionData = nullptr;
    OcclusionQuery* m_OcclusionQuery = nullptr;
    int m_PreventAddRemove = 0;
    bool m_RebuildRequested = false;
};

// The process's renderer scene, or null outside its lifetime (callers skip it then).
RendererScene* GetRendererScene();
// Create / destroy the process's renderer scene; creating twice keeps the first.
void CreateRendererScene();
void DestroyRendererScene();
