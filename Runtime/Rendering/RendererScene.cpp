#include "Runtime/Rendering/RendererScene.h"

#include <algorithm>

#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
constexpr int kRendererClassID = 25;

RendererScene* g_RendererScene = nullptr;
RendererSceneOcclusionDataSource g_OcclusionDataSource = nullptr;

// The renderer behind a loaded object of class Renderer (or derived), or null. Nothing is loaded.
BaseRenderer* FindLoadedRenderer(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), kRendererClassID))
        return nullptr;
    return dynamic_cast<BaseRenderer*>(object);
}
} // namespace

void SetRendererSceneOcclusionDataSource(RendererSceneOcclusionDataSource source) { g_OcclusionDataSource = source; }

RendererScene* GetRendererScene() { return g_RendererScene; }

void CreateRendererScene()
{
    if (g_RendererScene == nullptr)
        g_RendererScene = new RendererScene();
}

void DestroyRendererScene()
{
    delete g_RendererScene;
    g_RendererScene = nullptr;
}

RendererScene::RendererScene() = default;

RendererScene::~RendererScene()
{
    CleanupOcclusionData();
    if (m_OcclusionQuery != nullptr)
        GetOcclusionKit().ReleaseQuery(m_OcclusionQuery);
}

OcclusionQuery* RendererScene::GetOcclusionQuery()
{
    if (m_OcclusionQuery == nullptr)
        m_OcclusionQuery = GetOcclusionKit().CreateQuery();
    return m_OcclusionQuery;
}

SceneHandle RendererScene::AddRenderer(BaseRenderer* renderer)
{
    if (m_PreventAddRemove > 0 || renderer == nullptr)
        return kInvalidSceneHandle;
    const AABB bounds = renderer->GetWorldAABB();
    return AddNode(renderer, renderer->GetLayer(), bounds);
}

SceneHandle RendererScene::AddNode(BaseRenderer* renderer, int layer, const AABB& bounds)
{
    const SceneHandle handle = static_cast<SceneHandle>(m_Nodes.size());
    m_Nodes.push_back(SceneNode(renderer, layer));
    m_Bounds.push_back(bounds);
    m_Visibility.push_back(0);
    return handle;
}

BaseRenderer* RendererScene::RemoveRenderer(SceneHandle handle)
{
    if (handle < 0 || handle >= GetNodeCount())
    {
        ORVEL_ERROR("Invalid SceneHandle");
        return nullptr;
    }
    SceneNode& node = m_Nodes[handle];
    BaseRenderer* renderer = node.renderer;
    if (m_PreventAddRemove > 0)
    {
        // The node keeps its place and renderer until EndCameraRender; a second request for the
        // same node is not queued twice.
        if (!node.pendingRemoval)
        {
            m_PendingRemoval.push_back(handle);
            node.pendingRemoval = true;
        }
        return renderer;
    }
    if (handle < GetStaticNodeCount())
    {
        // A static slot keeps its place: it stands for its occlusion object.
        m_Visibility[handle] = 0;
        node.renderer = nullptr;
        node.dirtyAABB = false;
        node.pendingRemoval = false;
        return renderer;
    }
    const int last = GetNodeCount() - 1;
    if (handle != last && m_Nodes[last].renderer != nullptr)
    {
        m_Nodes[handle] = m_Nodes[last];
        m_Bounds[handle] = m_Bounds[last];
        m_Visibility[handle] = m_Visibility[last] != 0 ? 1 : 0;
        if (m_Nodes[handle].dirtyAABB)
            m_DirtyAABBList.push_back(handle);
        m_Nodes[handle].renderer->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
    return renderer;
}

void RendererScene::SetDirtyAABB(SceneHandle handle)
{
    if (handle < 0 || handle >= GetNodeCount() || m_Nodes[handle].dirtyAABB)
        return;
    m_Nodes[handle].dirtyAABB = true;
    m_DirtyAABBList.push_back(handle);
}

void RendererScene::UpdateDirtyBounds()
{
    for (SceneHandle handle : m_DirtyAABBList)
    {
        if (handle < 0 || handle >= GetNodeCount())
            continue;
        SceneNode& node = m_Nodes[handle];
        if (!node.dirtyAABB)
            continue;
        if (node.renderer != nullptr && !node.pendingRemoval)
            m_Bounds[handle] = node.renderer->GetWorldAABB();
        node.dirtyAABB = false;
    }
    m_DirtyAABBList.resize_uninitialized(0);
}

void RendererScene::MarkVisible(const int* staticIndices, int staticCount, const int* dynamicIndices, int dynamicCount)
{
    const int nodeCount = GetNodeCount();
    const int staticNodes = GetStaticNodeCount();
    for (int i = 0; i < staticCount; ++i)
    {
        if (staticIndices[i] >= 0 && staticIndices[i] < nodeCount)
            m_Visibility[staticIndices[i]] |= 1;
    }
    for (int i = 0; i < dynamicCount; ++i)
    {
        const int index = staticNodes + dynamicIndices[i];
        if (dynamicIndices[i] >= 0 && index < nodeCount)
            m_Visibility[index] |= 1;
    }
    SetPreventAddRemove(true);
    for (int i = 0; i < nodeCount; ++i)
    {
        if (m_Visibility[i] != 1)
            continue;
        // A node whose removal is pending may name a renderer that is already gone.
        if (m_Nodes[i].renderer != nullptr && !m_Nodes[i].pendingRemoval)
            m_Nodes[i].renderer->RendererBecameVisible();
        m_Visibility[i] |= 4;
    }
    SetPreventAddRemove(false);
}

void RendererScene::NotifyVisibilityChanges()
{
    const int nodeCount = GetNodeCount();
    for (int i = 0; i < nodeCount; ++i)
    {
        uint8_t& state = m_Visibility[i];
        if (state == 2 && m_Nodes[i].renderer != nullptr && !m_Nodes[i].pendingRemoval)
            m_Nodes[i].renderer->RendererBecameInvisible();
        state = static_cast<uint8_t>((state << 1) & 2);
    }
}

void RendererScene::BeginCameraRender()
{
    if (!m_RebuildRequested)
        return;
    m_RebuildRequested = false;
    RebuildOcclusionNodes();
}

void RendererScene::EndCameraRender()
{
    if (m_PendingRemoval.empty())
        return;
    // Last to first, so that a swap-with-last never moves a node that is still pending.
    std::sort(m_PendingRemoval.begin(), m_PendingRemoval.end());
    dynamic_array<SceneHandle> pending;
    std::swap(pending, m_PendingRemoval);
    for (size_t i = pending.size(); i-- > 0;)
    {
        const SceneHandle handle = pending[i];
        if (handle < GetNodeCount())
            m_Nodes[handle].pendingRemoval = false;
        RemoveRenderer(handle);
    }
}

void RendererScene::RequestOcclusionRebuild()
{
    CleanupOcclusionData();
    m_RebuildRequested = true;
}

void RendererScene::CleanupOcclusionData()
{
    m_OcclusionData = nullptr;
    for (SceneNode& node : m_Nodes)
        node.occlusionIndex = -1;
    // With the occlusion data gone there are no static nodes: placeholders are removed by the
    // swap-with-last path, and the slot is examined again for the node moved into it.
    for (int i = 0; i < GetNodeCount();)
    {
        if (m_Nodes[i].renderer == nullptr && !m_Nodes[i].pendingRemoval && m_PreventAddRemove == 0)
            RemoveRenderer(i);
        else
            ++i;
    }
}

void RendererScene::SwapNodes(int a, int b)
{
    std::swap(m_Nodes[a], m_Nodes[b]);
    std::swap(m_Bounds[a], m_Bounds[b]);
    std::swap(m_Visibility[a], m_Visibility[b]);
    if (m_Nodes[a].renderer != nullptr)
        m_Nodes[a].renderer->SetSceneHandle(a);
    if (m_Nodes[b].renderer != nullptr)
        m_Nodes[b].renderer->SetSceneHandle(b);
}

void RendererScene::RebuildOcclusionNodes()
{
    UpdateDirtyBounds();
    CleanupOcclusionData();
    const RendererSceneOcclusionData* data = g_OcclusionDataSource != nullptr ? g_OcclusionDataSource() : nullptr;
    if (data == nullptr || data->objectCount <= 0)
        return;

    // Every occlusion object gets exactly one node: its renderer's when the object names a loaded,
    // registered renderer not yet claimed by an earlier object, a placeholder otherwise (an index
    // outside the object list, a renderer not loaded, one named twice). So the static range is
    // always filled and each occlusion index is held by one node.
    for (int i = 0; i < data->objectCount; ++i)
    {
        const int32_t userIndex = data->objectUserIndices != nullptr ? data->objectUserIndices[i] : -1;
        BaseRenderer* renderer = nullptr;
        if (userIndex >= 0 && userIndex < data->pvsObjectCount && data->pvsObjectIDs != nullptr)
            renderer = FindLoadedRenderer(data->pvsObjectIDs[userIndex]);
        const SceneHandle handle = renderer != nullptr ? renderer->GetSceneHandle() : kInvalidSceneHandle;
        if (handle >= 0 && handle < GetNodeCount() && m_Nodes[handle].renderer == renderer &&
            m_Nodes[handle].occlusionIndex == -1)
        {
            m_Nodes[handle].occlusionIndex = i;
            continue;
        }
        const SceneHandle placeholder = AddNode(nullptr, 0, AABB::ZeroAABB);
        m_Nodes[placeholder].occlusionIndex = i;
    }
    m_OcclusionData = data;

    // Place each node at its occlusion index. Indices are unique and below the node count, so each
    // swap puts one node in its final place; the guards stop on data that breaks that rather than
    // swapping without end or indexing outside the arrays.
    const int nodeCount = GetNodeCount();
    for (int i = 0; i < nodeCount; ++i)
    {
        for (int swaps = 0; swaps < nodeCount; ++swaps)
        {
            const int target = m_Nodes[i].occlusionIndex;
            if (target == -1 || target == i)
                break;
            if (target < 0 || target >= nodeCount || m_Nodes[target].occlusionIndex == target)
                break;
            SwapNodes(i, target);
        }
    }
}
