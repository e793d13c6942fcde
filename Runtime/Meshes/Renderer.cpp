/*
 * Keeps a renderer's node in the renderer scene in step with its flags and its game object, and
 * works out the matrices and bounds it is drawn with. Entry is deferred: renderers queue in one
 * global linked list, which ProcessPendingSceneUpdates drains through UpdateInScene, while leaving
 * the scene happens at once in RemoveFromScene. m_SceneHandle ties the two sides together, and
 * code that writes to a node first checks that the handle still names one. Transform and layer
 * messages come in through handlers registered in InitializeClass. The material slots and the
 * optional subset indices run in parallel, and having subset indices at all also changes which
 * transform places the renderer.
 */
#include "Runtime/Meshes/Renderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/MatrixKernels.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/LODGroup.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

namespace
{
constexpr uint32_t kLightmapMetaFlags = 0x800001;
// The supported-message bit of "OnWillRenderObject".
constexpr uint32_t kSupportsWillRenderObject = 0x10;
// Hide flags of the shared identity transform's game object: hidden, not saved.
constexpr int kSharedTransformHideFlags = 13;

// The global list of renderers waiting to enter the scene (its sentinel; empty when linked to
// itself).
RendererListNode s_PendingSceneUpdates;
// False while the sentinel's links are not set up: before the first PendingList call and again
// after PendingListExit has run.
bool s_PendingListReady = false;

// Reach the list through this function, since the sentinel's links mean nothing until the first
// call. Linked to itself, the sentinel stands for an empty ring, so inserting and unlinking need
// no case for a first or last node.
RendererListNode& PendingList()
{
    if (!s_PendingListReady)
    {
        s_PendingSceneUpdates.previous = s_PendingSceneUpdates.next = &s_PendingSceneUpdates;
        s_PendingListReady = true;
    }
    return s_PendingSceneUpdates;
}

// Clears the links of every node still listed at exit (their owners may already be gone).
struct PendingListExit
{
    // Defined after the sentinel, so it is destroyed before it and can still walk the ring. With
    // its links null, a node unlinked later returns at once instead of writing into a list that
    // has gone.
    ~PendingListExit()
    {
        if (!s_PendingListReady)
            return;
        RendererListNode* node = s_PendingSceneUpdates.next;
        while (node != &s_PendingSceneUpdates && node != nullptr)
        {
            // Read before the links are cleared, or the walk would lose the rest of the list.
            RendererListNode* next = node->next;
            node->previous = node->next = nullptr;
            node = next;
        }
        s_PendingSceneUpdates.previous = s_PendingSceneUpdates.next = nullptr;
        s_PendingListReady = false;
    }
} s_PendingListExit;

// Held as an instance ID and resolved at each use; 0 means there is no such transform.
int s_SharedIdentityTransformID = 0;

// The cast relies on the handler being registered under Renderer's class ID, as InitializeClass
// does.
void OnTransformChangedMessage(Object* receiver, int /*messageIndex*/, MessageData& /*data*/)
{
    static_cast<Renderer*>(receiver)->MarkTransformDirty();
}

void OnLayersChangedMessage(Object* receiver, int /*messageIndex*/, MessageData& /*data*/)
{
    static_cast<Renderer*>(receiver)->LayerChanged();
}

// Guards the GetNode calls below: a missing scene, the negative handle of a refused or absent
// renderer, and a handle past the node count all fail here.
bool SceneHasNode(RendererScene* scene, SceneHandle handle)
{
    return scene != nullptr && handle >= 0 && handle < scene->GetNodeCount();
}
} // namespace

// A null previous marks a node that is in no list, so unlinking twice does nothing. In a ring both
// neighbours exist, the sentinel being one of them if need be, so neither is tested.
void RendererListNode::Unlink()
{
    if (previous == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = next = nullptr;
}

// Leaves any list it was in first, so a node is in one list at a time. The given node must already
// be part of a ring, because its next is followed; passing the sentinel puts this node at the
// head.
void RendererListNode::InsertAfter(RendererListNode& node)
{
    Unlink();
    previous = &node;
    next = node.next;
    node.next->previous = this;
    node.next = this;
}

template <class TransferFunction>
void RendererTilingOffset::Transfer(TransferFunction& transfer)
{
    transfer.AddMetaFlag(kMetaFlowMappingStyle);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
}

Renderer::Renderer(MemoryLabel label, ObjectCreationMode mode, RendererKind kind)
    : Component(label, mode), BaseRenderer(kind)
{
}

// Normally gone from the scene already (Deactivate / WillDestroyComponent); a renderer freed
// without that must still not leave a node naming it, nor a link in the pending list.
Renderer::~Renderer()
{
    // No notification here: the event and the message would announce an object that is already
    // being destroyed.
    RemoveFromScene(false);
    m_PendingNode.Unlink();
}

// The one test for membership, used both when a flag changes and when the queue is drained. A
// renderer without a game object stays out.
bool Renderer::ShouldBeInScene() const
{
    if (!m_Enabled || !m_Visible)
        return false;
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// Compares what should be with what is, as told by the handle. A renderer that is turned off while
// still queued takes the early return and stays in the list; UpdateInScene repeats the test and
// keeps it out.
void Renderer::SetVisible(bool visible)
{
    m_Visible = visible;
    const bool should = ShouldBeInScene();
    const bool inScene = m_SceneHandle != kInvalidSceneHandle;
    if (should == inScene)
        return;
    if (!should)
    {
        RemoveFromScene();
        m_PendingNode.Unlink();
        InvokeEvent(kEventBecameInvisible);
        return;
    }
    SetPendingSceneUpdate(true);
}

// Passes the unchanged visible flag back in, so that SetVisible weighs the new enabled state and
// enters or leaves the scene as needed.
void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    SetVisible(m_Visible);
}

void Renderer::SetPendingSceneUpdate(bool pending)
{
    if (!pending)
    {
        m_PendingNode.Unlink();
        return;
    }
    // A renderer already queued keeps its place, so asking repeatedly before a pass costs one
    // update.
    if (!m_PendingNode.IsInList())
        m_PendingNode.InsertAfter(PendingList());
}

void Renderer::ProcessPendingSceneUpdates()
{
    RendererListNode& list = PendingList();
    RendererListNode* node = list.next;
    while (node != &list)
    {
        // Taken before Unlink, which clears the node's links. Unlinking comes before the update so
        // that the renderer can queue itself again for the next pass.
        RendererListNode* next = node->next;
        node->Unlink();
        node->owner->UpdateInScene();
        // UpdateInScene may have linked other renderers at the head; they wait for the next pass.
        node = next;
    }
}

void Renderer::UpdateInScene()
{
    // Tested again because the flags or the game object may have changed since the renderer was
    // queued.
    if (!ShouldBeInScene())
    {
        RemoveFromScene();
        return;
    }
    RendererScene* scene = GetRendererScene();
    if (scene == nullptr)
        return;
    // Refused (-1) while the scene is locked: the renderer stays out until queued again.
    if (m_SceneHandle == kInvalidSceneHandle)
        m_SceneHandle = scene->AddRenderer(this);
    // Also runs for a renderer that was in the scene already, so queueing one is a way to refresh
    // its node. After a refused add the handle is still invalid and this does nothing.
    RefreshSceneNode();
}

// Brings everything the node copies from the renderer up to date in one go. LayerChanged,
// SupportedMessagesDidChange and UpdateSceneNodeLOD patch single parts of it between refreshes.
void Renderer::RefreshSceneNode()
{
    RendererScene* scene = GetRendererScene();
    if (!SceneHasNode(scene, m_SceneHandle))
        return;
    scene->SetNodeBounds(m_SceneHandle, GetWorldAABB());
    SceneNode& node = scene->GetNode(m_SceneHandle);
    // The bounds were written just above, so the node no longer counts as stale.
    node.dirtyAABB = false;
    GameObject* gameObject = GetGameObjectPtr();
    node.needsCullCallback =
        gameObject != nullptr && (gameObject->GetSupportedMessages() & kSupportsWillRenderObject) != 0;
    node.layer = GetLayer();
    UpdateSceneNodeLOD();
}

// The group looks this renderer up by instance ID and writes straight into the node's two fields;
// without a group both become 0.
void Renderer::UpdateSceneNodeLOD()
{
    RendererScene* scene = GetRendererScene();
    if (!SceneHasNode(scene, m_SceneHandle))
        return;
    SceneNode& node = scene->GetNode(m_SceneHandle);
    if (const LODGroup* group = GetLODGroup())
        group->GetLODGroupIndexAndMask(GetInstanceID(), node.lodGroup, node.lodIndexMask);
    else
        node.lodGroup = node.lodIndexMask = 0;
}

void Renderer::RemoveFromScene(bool notify)
{
    if (m_SceneHandle == kInvalidSceneHandle)
        return;
    // Read before the scene is told, so the test below goes by the state before removal.
    const bool wasVisible = m_IsVisibleInScene;
    if (RendererScene* scene = GetRendererScene())
        scene->RemoveRenderer(m_SceneHandle);
    // Dropped before the notification, so code that reacts to it finds the renderer out of the
    // scene, and a nested call returns at the top. It is dropped even when the scene no longer
    // exists.
    m_SceneHandle = kInvalidSceneHandle;
    if (wasVisible && notify)
        RendererBecameInvisible();
    m_IsVisibleInScene = false;
}

// Marks two levels: the renderer's own cached bounds and, while it is in the scene, its node.
// Outside the scene the first is enough, as RefreshSceneNode takes the bounds on entry.
void Renderer::MarkSceneNodeDirty()
{
    SetBoundsDirty();
    RendererScene* scene = GetRendererScene();
    // The scene queues a node once until its next bounds refresh.
    if (SceneHasNode(scene, m_SceneHandle))
        scene->SetDirtyAABB(m_SceneHandle);
}

void Renderer::MarkTransformDirty()
{
    SetTransformDirty();
    MarkSceneNodeDirty();
}

void Renderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    SetTransformDirty();
    SetBoundsDirty();
    // Skipped when the read on the main thread is flagged; the queueing below happens in either
    // case.
    if ((mode & kAwakeReadOnMainThread) == 0)
        SetVisible(m_Visible);
    GameObject* gameObject = GetGameObjectPtr();
    // Queued on the game object's state alone, even if the renderer is disabled or hidden, since
    // UpdateInScene applies the full test. With an inactive game object any waiting entry is
    // withdrawn.
    SetPendingSceneUpdate(gameObject != nullptr && gameObject->IsActiveInHierarchy());
    // The layer's value is not stored with the object, so it is derived again from the ID before
    // the key is rebuilt from it.
    m_SortingLayerValue = static_cast<int16_t>(::GetSortingLayerValueFromUniqueID(m_SortingLayerID));
    UpdateSortingKey();
}

// Leaves m_Enabled and m_Visible as they are, so a later awake under an active game object can
// queue the renderer again. The pending link must go too, or the next pass would still visit it.
void Renderer::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    RemoveFromScene();
    m_PendingNode.Unlink();
}

void Renderer::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    RemoveFromScene();
    m_PendingNode.Unlink();
}

// Goes by the mask passed in. Outside the scene nothing needs storing, because RefreshSceneNode
// asks the game object on entry.
void Renderer::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    RendererScene* scene = GetRendererScene();
    if (SceneHasNode(scene, m_SceneHandle))
        scene->GetNode(m_SceneHandle).needsCullCallback = (mask & kSupportsWillRenderObject) != 0;
}

void Renderer::LayerChanged()
{
    RendererScene* scene = GetRendererScene();
    if (SceneHasNode(scene, m_SceneHandle))
        scene->GetNode(m_SceneHandle).layer = GetLayer();
}

int Renderer::GetLayer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

// Here the event comes before the game object's message; RendererBecameInvisible sends them the
// other way round. Listeners to both see that order.
void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    InvokeEvent(kEventBecameVisible);
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendBuiltinMessage(kBecameVisible);
}

void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendBuiltinMessage(kBecameInvisible);
    InvokeEvent(kEventBecameInvisible);
}

Transform* Renderer::GetSharedIdentityTransform()
{
    return s_SharedIdentityTransformID != 0 ? PPtr<Transform>::Dereference(s_SharedIdentityTransformID) : nullptr;
}

// Without subset indices the renderer is placed by its own game object. With them its own
// transform is ignored and the batch root places it, or the shared identity transform when no root
// is set.
Transform* Renderer::GetRenderTransform() const
{
    if (m_SubsetIndices.empty())
    {
        GameObject* gameObject = GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    }
    if (Transform* root = m_StaticBatchRoot.Get())
        return root;
    return GetSharedIdentityTransform();
}

// Splits the world matrix so that drawMatrix x scaleMatrix gives it back. With uniform scale or
// none, drawMatrix is the full matrix, scaleMatrix is the identity and uniformScale carries the
// factor.
int Renderer::CalculateScaleSplit(Transform& transform, Matrix4x4f& drawMatrix, Matrix4x4f& scaleMatrix, float& uniformScale)
{
    const Matrix4x4f full = transform.GetLocalToWorldMatrix();
    const int type = ComputeTransformTypeAndScale(full, uniformScale);
    scaleMatrix = Matrix4x4f::identity();
    if ((type & kNonUniformScaleTransform) == 0)
    {
        drawMatrix = full;
        return type;
    }
    drawMatrix = transform.GetLocalToWorldMatrixNoScale();
    Matrix4x4f inverseNoScale;
    InvertMatrix4x4Affine(drawMatrix, inverseNoScale);
    // From full = noScale x scale follows scale = inverse(noScale) x full. For a move of 5 along X
    // with scale (2, 1, 1), removing the move leaves the diagonal (2, 1, 1).
    MultiplyMatrices4x4(&inverseNoScale, &full, &scaleMatrix);
    // The whole scale is in scaleMatrix now, so the caller's inverse scale stays 1.
    uniformScale = 1.0f;
    return type;
}

void Renderer::UpdateTransformInfo()
{
    Transform* transform = GetRenderTransform();
    // Taken again also when only the bounds are dirty: the stored matrix may have lost its scale
    // in the split below.
    m_TransformInfo.invScale = 1.0f;
    m_TransformInfo.worldMatrix = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity();
    float fullScale = 1.0f;
    m_TransformInfo.transformType = ComputeTransformTypeAndScale(m_TransformInfo.worldMatrix, fullScale);
    // The stored local box may be the scaled one from an earlier non-uniform pass.
    // MarkTransformDirty sets the bounds flag as well, so after a move the box is taken anew
    // before the full matrix is applied.
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // Done before the split, while the matrix still holds the full scale.
    TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
    if (m_TransformInfo.transformType == 0 || transform == nullptr)
        return;
    // A uniform scale stays in the matrix (the device divides it out of the normals through the
    // inverse scale); a non-uniform one leaves the matrix, and the local bounds (and the geometry
    // the subclass draws) take it instead.
    Matrix4x4f scaleMatrix;
    float scale = 1.0f;
    const int type = CalculateScaleSplit(*transform, m_TransformInfo.worldMatrix, scaleMatrix, scale);
    // A uniform scale of 2 gives 0.5. A scale of 0 gives 1, which avoids the division.
    m_TransformInfo.invScale = scale != 0.0f ? 1.0f / scale : 1.0f;
    if ((type & kNonUniformScaleTransform) == 0)
        return;
    // Starts from a fresh box so the scale is applied once. With scale (2, 1, 1), a box reaching 1
    // along X becomes one reaching 2, which matches a draw matrix that no longer scales.
    UpdateLocalAABB();
    AABB scaled;
    TransformAABB(m_TransformInfo.localAABB, scaleMatrix, scaled);
    m_TransformInfo.localAABB = scaled;
}

// Material slots, subset indices and the batch root are not touched here. The layer value is set
// to 0 along with the ID, without a lookup.
void Renderer::Reset()
{
    Super::Reset();
    m_Enabled = true;
    m_CastShadows = true;
    m_ReceiveShadows = true;
    m_LightmapIndex = kNoLightmap;
    m_LightmapTilingOffset = LightmapTilingOffset();
    m_UseLightProbes = false;
    m_SortingLayerID = 0;
    m_SortingOrder = 0;
    m_SortingLayerValue = 0;
    UpdateSortingKey();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    SyncSubsetIndices();
}

PPtr<Material> Renderer::GetMaterial(int index) const
{
    return index >= 0 && index < GetMaterialCount() ? m_Materials[index] : PPtr<Material>();
}

// Does not add slots: call SetMaterialCount first. An index out of range is reported and changes
// nothing.
void Renderer::SetMaterial(PPtr<Material> material, int index)
{
    if (index < 0 || index >= GetMaterialCount())
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Renderer '%s': material slot %d does not exist (the renderer has %d)",
                           GetName(), index, GetMaterialCount());
        return;
    }
    m_Materials[index] = material;
}

// Added slots hold null references, and a negative count is taken as 0. The subset indices must
// follow the new size, since slot i is paired with index i.
void Renderer::SetMaterialCount(int count)
{
    if (count < 0)
        count = 0;
    if (count == GetMaterialCount())
        return;
    m_Materials.resize(static_cast<size_t>(count));
    m_Materials.shrink_to_fit();
    SyncSubsetIndices();
    MarkSceneNodeDirty();
}

Material* Renderer::GetOrCreateMaterialInstance(int index, bool quiet)
{
    if (index < 0)
        return nullptr;
    Material* material = index < GetMaterialCount() ? m_Materials[index].Get() : nullptr;
    Material* instance = Material::GetInstantiatedMaterial(material, *this, quiet);
    // Getting the same material back means the slot already holds it, and null means there is no
    // instance; in both cases the slots stay as they are.
    if (instance == nullptr || instance == material)
        return instance;
    // An index past the end adds slots: with 2 slots, index 4 makes 5, and slots 2 and 3 stay
    // null.
    SetMaterialCount(std::max(GetMaterialCount(), index + 1));
    m_Materials[index] = PPtr<Material>(instance);
    return instance;
}

// Maps a material slot to the sub-mesh it draws. An empty array stands for slot i drawing sub-mesh
// i, and an index outside the array falls back to the same rule.
int Renderer::GetSubsetIndex(int index) const
{
    if (m_SubsetIndices.empty())
        return index;
    if (index >= 0 && static_cast<size_t>(index) < m_SubsetIndices.size())
        return static_cast<int>(m_SubsetIndices[index]);
    return index;
}

void Renderer::SetSubsetIndex(int index, int subMesh)
{
    // The first write spells out the implied mapping, so the other slots keep their sub-meshes.
    // With 3 slots, setting slot 1 to 5 gives 0, 5, 2.
    if (m_SubsetIndices.empty())
    {
        m_SubsetIndices.resize(m_Materials.size());
        for (size_t i = 0; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = static_cast<uint32_t>(i);
    }
    if (index >= 0 && static_cast<size_t>(index) < m_SubsetIndices.size())
        m_SubsetIndices[index] = static_cast<uint32_t>(subMesh);
    MarkSceneNodeDirty();
}

void Renderer::SetSubsetIndices(const std::vector<uint32_t>& indices)
{
    m_SubsetIndices = indices;
    // Without material slots the array is kept as given, because syncing would cut it to nothing.
    if (!m_SubsetIndices.empty() && !m_Materials.empty())
        SyncSubsetIndices();
    // The transform is marked too, since whether the array is empty decides which transform
    // GetRenderTransform returns.
    MarkTransformDirty();
}

void Renderer::ClearSubsetIndices()
{
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<uint32_t>().swap(m_SubsetIndices);
    MarkSceneNodeDirty();
}

// Makes the array as long as the material slots: surplus entries are cut and new ones map to their
// own position, so {4, 7} with 3 slots becomes {4, 7, 2}. An empty array stays empty, as that has
// its own meaning.
void Renderer::SyncSubsetIndices()
{
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const size_t old = m_SubsetIndices.size();
    m_SubsetIndices.resize(m_Materials.size());
    for (size_t i = old; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = static_cast<uint32_t>(i);
    MarkSceneNodeDirty();
}

void Renderer::SetPropertyBlock(const ShaderPropertyBlock* block)
{
    // Null and an empty block both take the renderer's properties away.
    if (block == nullptr || block->IsEmpty())
    {
        SetCustomProperties(nullptr);
        return;
    }
    const MaterialPropertyBlockView view = block->GetView();
    SetCustomProperties(&view);
}

void Renderer::GetPropertyBlock(ShaderPropertyBlock& out) const
{
    out.Clear();
    const MaterialPropertyBlockView* view = GetCustomProperties();
    if (view == nullptr)
        return;
    for (int i = 0; i < view->recordCount; ++i)
    {
        const MaterialPropertyRecord& record = view->records[i];
        // The number of floats the record covers: an array of 3 matrices of 4 x 4 takes 48. A
        // record reaching outside the value array is left out of the result.
        const int count = record.rows * record.columns * record.arraySize;
        if (record.offset < 0 || record.offset + count > view->valueCount)
            continue;
        const float* values = view->values + record.offset;
        if (record.texDimension != 0)
        {
            int32_t textureID = 0;
            // A texture's value slot holds the bits of an integer ID, not a number, so they are
            // copied; converting the float would give another ID.
            std::memcpy(&textureID, values, sizeof(textureID));
            out.AddPropertyTexture(record.nameId, record.texDimension, textureID);
        }
        else
        {
            out.AddProperty(record.nameId, values, record.rows, record.columns, record.arraySize);
        }
    }
}

void Renderer::SetSortingLayerID(uint32_t uniqueID)
{
    m_SortingLayerID = uniqueID;
    m_SortingLayerValue = static_cast<int16_t>(::GetSortingLayerValueFromUniqueID(uniqueID));
    UpdateSortingKey();
}

void Renderer::SetSortingOrder(int16_t order)
{
    m_SortingOrder = order;
    UpdateSortingKey();
}

template <class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // This pass visits object references alone, so a new PPtr member has to be added both here and
    // in the full list below. The order of that list is the stored layout.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Materials, "m_Materials");
        transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1u);
        transfer.Transfer(m_LightProbeAnchor, "m_LightProbeAnchor");
        return;
    }
    transfer.Transfer(m_Enabled, "m_Enabled", 1u);
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kLightmapMetaFlags);
    // The tiling and offset live in the BaseRenderer part; the stored form is a "Vector4f".
    RendererTilingOffset tilingOffset{m_LightmapTilingOffset.x, m_LightmapTilingOffset.y, m_LightmapTilingOffset.z,
                                      m_LightmapTilingOffset.w};
    transfer.Transfer(tilingOffset, "m_LightmapTilingOffset", kLightmapMetaFlags);
    if constexpr (TransferFunction::IsReading())
        m_LightmapTilingOffset = LightmapTilingOffset{tilingOffset.x, tilingOffset.y, tilingOffset.z, tilingOffset.w};
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", 1u);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1u);
    transfer.Transfer(m_UseLightProbes, "m_UseLightProbes");
    transfer.Align();
    transfer.Transfer(m_LightProbeAnchor, "m_LightProbeAnchor");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1u);
    if constexpr (TransferFunction::IsReading())
        m_SortingLayerValue = static_cast<int16_t>(::GetSortingLayerValueFromUniqueID(m_SortingLayerID));
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1u);
    transfer.Align();
    // Repeats the work of SyncSubsetIndices without calling it, since that would also mark the
    // scene node and so reach into the scene during a read. AwakeAfterLoad marks the bounds
    // afterwards.
    if constexpr (TransferFunction::IsReading())
    {
        // Stored subset indices must pair with the material slots.
        if (!m_SubsetIndices.empty() && m_SubsetIndices.size() != m_Materials.size())
        {
            const size_t old = m_SubsetIndices.size();
            m_SubsetIndices.resize(m_Materials.size());
            for (size_t i = old; i < m_SubsetIndices.size(); ++i)
                m_SubsetIndices[i] = static_cast<uint32_t>(i);
        }
    }
}

// The body of Transfer is in this source file, so each transfer type used elsewhere needs an
// explicit instantiation below; leaving one out shows up as a link error.
IMPLEMENT_OBJECT_SERIALIZE(Renderer)

template void Renderer::Transfer(BinaryWriteTransfer&);
template void Renderer::Transfer(BinaryReadTransfer&);
template void Renderer::Transfer(PPtrRemapTransfer&);
template void Renderer::Transfer(TypeTreeBuildTransfer&);

void Renderer::RegisterClass()
{
    // The base class must have its record first, as this one names it as parent.
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(Renderer), &ProduceNothing, true);
}

void Renderer::InitializeClass()
{
    CreateRendererScene();
    // Called for its side effect of linking the sentinel.
    PendingList();
    RegisterMessageHandler(kClassID, kTransformChanged, &OnTransformChangedMessage, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kLayerChanged, &OnLayersChangedMessage, 0);
}

// Nothing else here drains the pending list, so until this is installed queued renderers keep
// waiting outside the scene.
void Renderer::InstallPendingSceneUpdates() { SetPendingSceneUpdateFunction(&Renderer::ProcessPendingSceneUpdates); }

void Renderer::RemovePendingSceneUpdates() { SetPendingSceneUpdateFunction(nullptr); }

void Renderer::PostInitializeClass()
{
    // A second call keeps the existing transform.
    if (GetSharedIdentityTransform() != nullptr)
        return;
    // Never activated: it only stands for the identity matrix, and stays out of every list of
    // active game objects.
    GameObject* gameObject = CreateGameObjectWithComponents("SharedIdentityTransform", kSharedTransformHideFlags, false,
                                                            {"Transform"});
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    // If creation failed the ID stays 0; GetRenderTransform may then return null, and
    // UpdateTransformInfo falls back to an identity matrix.
    s_SharedIdentityTransformID = transform != nullptr ? transform->GetInstanceID() : 0;
}

void Renderer::CleanupClass()
{
    // Forgotten, not destroyed: the object model's own shut-down frees it with every other object.
    s_SharedIdentityTransformID = 0;
    // Renderers may be destroyed after this; RemoveFromScene tests for a missing scene and still
    // drops the handle.
    DestroyRendererScene();
}

void Renderer::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Renderer::RegisterClass, &Renderer::InitializeClass, &Renderer::PostInitializeClass,
                           &Renderer::CleanupClass);
}
