/*
 * Feeds a bone- or blend-shape-deformed mesh to the draw: it tracks the mesh, finds the bones,
 * computes the bounds and has the vertices skinned when a draw finds them stale. Bone matrices
 * come from m_Bones or, when that list is empty, from an animator on the object or above it; both
 * routes meet in GetBoneWorldMatrices, on which the skin matrices and the bone bounds are built.
 * Changes of mesh, bones or root mark cached results stale, and a later bounds update or draw
 * works them out again. Two intrusive lists hold the renderers: one of those awakened and not yet
 * destroyed, one of those enabled, active and seen by a camera.
 */
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/MatrixKernels.h"
#include "Runtime/GraphicsDevice/GPUSkinningInfo.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/RendererAnimationBindings.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Services/IAnimation.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

#include <algorithm>

namespace
{
constexpr uint32_t kSkinnedMetaFlags = 2048;
} // namespace

// The heads of the two lists: circular through the sentinel, empty when it names itself.
SkinnedMeshRenderer::ListNode& SkinnedMeshRenderer::SkinnedListHead()
{
    static ListNode head = [] {
        ListNode node;
        return node;
    }();
    // The sentinel can name itself only once it has its final address, so the links are made on
    // first use and not in the initialiser. A null next means that has not happened yet.
    if (head.next == nullptr)
        head.next = head.previous = &head;
    return head;
}

namespace
{
SkinnedMeshRenderer::ListNode& AllRenderersHead()
{
    static SkinnedMeshRenderer::ListNode head;
    if (head.next == nullptr)
        head.next = head.previous = &head;
    return head;
}

// A non-null next marks a node as linked, so linking twice changes nothing. With head -> A,
// linking B gives head -> B -> A; the old head.next has to be read before it is overwritten.
void LinkAtHead(SkinnedMeshRenderer::ListNode& head, SkinnedMeshRenderer::ListNode& node)
{
    if (node.next != nullptr)
        return;
    node.next = head.next;
    node.previous = &head;
    head.next->previous = &node;
    head.next = &node;
}

// Clearing both pointers makes a second unlink harmless and lets LinkAtHead take the node again. A
// loop over a list must not unlink its current node and then step through node.next, which is null
// by then.
void UnlinkNode(SkinnedMeshRenderer::ListNode& node)
{
    if (node.next == nullptr)
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.next = node.previous = nullptr;
}

// The casts hold because InitializeClass registers both handlers under this class's own ID.
void OnDidModifyMeshMessage(Object* receiver, int, MessageData&) { static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshChanged(); }
void OnDidDeleteMeshMessage(Object* receiver, int, MessageData&) { static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted(); }

// The bone matrices of up to 31 bones live on the stack, more in TempAlloc memory.
class BoneMatrixScratch
{
public:
    explicit BoneMatrixScratch(int count)
    {
        // A count of 31 still fits on the stack; 32 takes the heap. The destructor must free with
        // the same memory label.
        if (count > kOnStack)
            m_Heap = static_cast<Matrix4x4f*>(ORVEL_MALLOC_ALIGNED(kMemTempAlloc, sizeof(Matrix4x4f) * count, 16));
    }
    ~BoneMatrixScratch()
    {
        if (m_Heap != nullptr)
            FreeWithLabel(m_Heap, kMemTempAlloc);
    }
    // A copy would own the same heap block, and both destructors would free it.
    BoneMatrixScratch(const BoneMatrixScratch&) = delete;
    BoneMatrixScratch& operator=(const BoneMatrixScratch&) = delete;
    Matrix4x4f* Get() { return m_Heap != nullptr ? m_Heap : m_Stack; }

private:
    static constexpr int kOnStack = 31;
    Matrix4x4f m_Stack[kOnStack];
    Matrix4x4f* m_Heap = nullptr;
};
} // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererSkinnedMesh)
{
    // The lists are walked by node, so each node carries the way back to its renderer.
    m_MeshUserNode.owner = this;
    m_SkinnedNode.owner = this;
    m_AllNode.owner = this;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // The renderer must leave both lists, the mesh's users and the animator's events before its
    // memory goes, since each of them holds a pointer to it.
    DeleteVBO();
    UnlinkNode(m_SkinnedNode);
    UnlinkNode(m_AllNode);
    m_MeshUserNode.Unlink();
    UnbindAnimator();
}

// Forgets the device objects even when no device exists, so that no stale pointer stays behind.
// The null m_VBO then makes the next Render skin again.
void SkinnedMeshRenderer::DeleteVBO()
{
    if (m_GPUSkinningInfo != nullptr)
    {
        if (IsGfxDevice())
            GetGfxDevice().DeleteGPUSkinningInfo(m_GPUSkinningInfo);
        m_GPUSkinningInfo = nullptr;
    }
    if (m_VBO != nullptr)
    {
        if (IsGfxDevice())
            GetGfxDevice().DeleteVBO(m_VBO);
        m_VBO = nullptr;
    }
    m_VBOIsGPUTarget = false;
    m_GPUSourceSet = false;
}

void SkinnedMeshRenderer::DeleteAllDeviceResources()
{
    // Goes through all awakened renderers, not just the visible ones, because a renderer out of
    // sight may still hold buffers. DeleteVBO leaves the links alone, so stepping on from the node
    // is sound.
    ListNode& head = AllRenderersHead();
    for (ListNode* node = head.next; node != &head; node = node->next)
        node->owner->DeleteVBO();
}

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_AABB = AABB::ZeroAABB;
}

void SkinnedMeshRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Waking may happen more than once: the null check here and the linked check in LinkAtHead
    // keep a repeat from making a second skinning info or a second link.
    if (m_GPUSkinningInfo == nullptr && IsGfxDevice())
        m_GPUSkinningInfo = GetGfxDevice().CreateGPUSkinningInfo();
    LinkAtHead(AllRenderersHead(), m_AllNode);
    Super::AwakeAfterLoad(mode);
    // Has to run before the weights are resized below, since it sets the channel count.
    UpdateCachedMesh();
    UpdateSkinnedListMembership();
    SetTransformDirty();
    // Fits the loaded weights to the mesh: five stored weights on a mesh with three channels keep
    // the first three, missing ones become 0, and without a mesh the list ends up empty.
    m_BlendShapeWeights.resize(m_BlendShapeChannelCount, 0.0f);
}

void SkinnedMeshRenderer::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Only the list of visible renderers is left here; the list of all renderers keeps the node
    // until the destructor, so device resources can still be freed through it.
    UnlinkNode(m_SkinnedNode);
    UnbindAnimator();
}

// ---- Mesh -----------------------------------------------------------------------------------

Mesh* SkinnedMeshRenderer::GetMesh() const { return m_Mesh.Get(); }

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    // The weight list keeps its length here even if the new mesh has another number of channels;
    // GetBlendShapeWeight and SetBlendShapeWeight cope with the difference.
    m_Mesh = PPtr<Mesh>(mesh);
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh.Get();
    // Meshes are told apart by instance ID, with 0 for none. The same ID skips the invalidation
    // below, but the channel count is still read again and the animator binding dropped, since the
    // contents of the mesh may have changed.
    const int id = mesh != nullptr ? mesh->GetInstanceID() : 0;
    if (id != m_CurrentMeshID)
    {
        m_MeshChanged = true;
        m_SkinCheckDirty = true;
        m_ReportedMissingSkin = false;
        m_CurrentMeshID = id;
        m_DirtyAABB = true;
        SetTransformDirty();
        SetBoundsDirty();
        RefreshSceneNode();
        // The node can sit in the user list of one mesh at a time, so it leaves the old one before
        // it joins the new.
        m_MeshUserNode.Unlink();
        if (mesh == nullptr)
        {
            m_BlendShapeChannelCount = 0;
            UnbindAnimator();
            return;
        }
        mesh->AddUserNode(m_MeshUserNode);
    }
    m_BlendShapeChannelCount = mesh != nullptr ? static_cast<uint32_t>(mesh->GetBlendShapes().channels.size()) : 0;
    UnbindAnimator();
}

void SkinnedMeshRenderer::OnMeshDeleted()
{
    m_MeshUserNode.Unlink();
    // With the ID at 0, the next UpdateCachedMesh takes whatever mesh it finds as a new one and
    // goes through the full invalidation.
    m_CurrentMeshID = 0;
    m_BlendShapeChannelCount = 0;
    m_MeshChanged = true;
    m_SkinCheckDirty = true;
}

bool SkinnedMeshRenderer::HasBadBoneIndices(Mesh& mesh)
{
    // Scanning the whole skin is costly, so the answer is kept until a mesh change sets
    // m_SkinCheckDirty.
    if (!m_SkinCheckDirty)
        return m_HasBadBoneIndices;
    // A negative index would pass a check of the highest index alone: both ends are checked.
    const int count = static_cast<int>(mesh.GetBindPoses().size());
    // With four bind poses the indices 0 to 3 are good, and a highest index of 4 is already bad.
    bool bad = mesh.GetHighestBoneIndex() >= count;
    // All four influences of a vertex count, whatever their weights. Once one bad index is found,
    // the inner loop does no more work.
    for (const BoneInfluence& influence : mesh.GetSkin())
        for (int k = 0; k < 4 && !bad; ++k)
            bad = influence.boneIndex[k] < 0;
    m_HasBadBoneIndices = bad;
    m_SkinCheckDirty = false;
    return bad;
}

// ---- Bones and settings ---------------------------------------------------------------------

void SkinnedMeshRenderer::SetBones(const std::vector<PPtr<Transform>>& bones)
{
    m_Bones = bones;
    // A filled bone list takes over from the animator, so its mapping is of no more use. With an
    // empty list, GetBoneWorldMatrices binds to an animator when it needs one.
    if (!m_Bones.empty())
        UnbindAnimator();
    SetTransformDirty();
    m_DirtyAABB = true;
}

void SkinnedMeshRenderer::SetRootBone(PPtr<Transform> root)
{
    m_RootBone = root;
    // The stored box is relative to the root bone, so another root makes it stale.
    m_DirtyAABB = true;
    TransformChanged();
}

Transform* SkinnedMeshRenderer::GetRootBoneOrTransform() const
{
    if (Transform* root = m_RootBone.Get())
        return root;
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
}

int SkinnedMeshRenderer::GetBonesPerVertex() const
{
    // A quality of 0 means that the project's quality settings decide; without those, four bones
    // per vertex are used.
    if (m_Quality != 0)
        return m_Quality;
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().blendWeights : 4;
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    TransformChanged();
    RefreshSceneNode();
}

void SkinnedMeshRenderer::SetLocalBounds(const AABB& bounds)
{
    m_AABB = bounds;
    // Clearing the flag keeps UpdateTransformInfo from replacing the given box with a computed
    // one. A different mesh, new bones or a new root bone set the flag again, and the box is then
    // lost.
    m_DirtyAABB = false;
    TransformChanged();
}

AABB SkinnedMeshRenderer::GetLocalBounds()
{
    GetWorldAABB();
    // While the bounds follow the bones, m_AABB is not kept up to date, so the box derived in
    // UpdateTransformInfo is returned instead.
    return m_UpdateWhenOffscreen ? m_TransformInfo.localAABB : m_AABB;
}

// ---- Blend shapes ---------------------------------------------------------------------------

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const
{
    // The list and the channel count can differ after SetMesh, and the smaller one decides. With
    // five weights and three channels, index 3 reads as 0 although a weight is stored there.
    const size_t limit = std::min(m_BlendShapeWeights.size(), static_cast<size_t>(m_BlendShapeChannelCount));
    return index >= 0 && static_cast<size_t>(index) < limit ? m_BlendShapeWeights[index] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight)
{
    // A negative index is as much outside the channels as one past them.
    if (index < 0 || static_cast<uint32_t>(index) >= m_BlendShapeChannelCount)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Array index (%d) is out of bounds (size=%d)", index,
                           static_cast<int>(m_BlendShapeWeights.size()));
        return;
    }
    // The list may be shorter than the channel count after a change of mesh. With two weights and
    // six channels, setting index 4 first grows the list to six, the new entries being 0.
    if (static_cast<size_t>(index) >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize(m_BlendShapeChannelCount, 0.0f);
    m_BlendShapeWeights[index] = weight;
}

// ---- Animator binding -----------------------------------------------------------------------

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object* sender, int kind)
{
    // The animator goes away or drops its bindings (its skeleton may change): forget the mapping;
    // the next frame maps the bones again. Removing our own node during the call is allowed.
    if (kind != kEventDestroyed && kind != kEventAnimatorDeactivated)
        return;
    auto* renderer = static_cast<SkinnedMeshRenderer*>(userData);
    if (sender != nullptr)
        sender->RemoveEvent(&SkinnedMeshRenderer::OnAnimatorEvent, renderer);
    renderer->m_BoundAnimatorID = 0;
    renderer->m_SkeletonMapping.clear();
}

void SkinnedMeshRenderer::UnbindAnimator()
{
    // The animator is remembered by ID and not by pointer, so one that is already gone is simply
    // not found and there is nothing to remove.
    if (m_BoundAnimatorID != 0)
        if (Object* animator = Object::IDToPointer(m_BoundAnimatorID))
            animator->RemoveEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
    m_SkeletonMapping.clear();
    m_BoundAnimatorID = 0;
}

void SkinnedMeshRenderer::BindToAnimator()
{
    UnbindAnimator();
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    // The mapping gets one entry per bone name hash and is later used per bind pose, so the two
    // arrays have to pair up one to one.
    if (mesh->GetBindPoses().size() != mesh->GetBoneNameHashes().size())
    {
        ORVEL_ERROR_OBJECT(mesh->GetInstanceID(), "Bones do not match bindpose.");
        return;
    }
    IAnimation* animation = GetTarvokAnimation();
    if (animation == nullptr)
        return;
    Object* animator = nullptr;
    GameObject* gameObject = GetGameObjectPtr();
    // The search starts at the renderer's own object and climbs through the parents; the nearest
    // animator wins.
    for (Transform* t = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr; t != nullptr && animator == nullptr;
         t = t->GetParent())
        if (GameObject* owner = t->GetGameObjectPtr())
            animator = owner->GetComponentExactClassID(kAnimatorClassID);
    if (animator == nullptr)
        return;
    const auto& hashes = mesh->GetBoneNameHashes();
    m_SkeletonMapping.resize(hashes.size());
    // An empty mapping is how a failure is passed on: GetBoneWorldMatrices tests for it and
    // returns false.
    if (!animation->BuildSkinBoneIndices(*animator, hashes.data(), static_cast<int>(hashes.size()), m_SkeletonMapping.data()))
        m_SkeletonMapping.clear();
    // Kept after a failed mapping too, so that the mismatch is reported once and not every frame;
    // the animator's events clear it when its skeleton may have changed.
    m_BoundAnimatorID = animator->GetInstanceID();
    animator->AddEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
}

// ---- Bone matrices and bounds ---------------------------------------------------------------

bool SkinnedMeshRenderer::GetBoneWorldMatrices(Matrix4x4f* destination, int count)
{
    Mesh* mesh = GetMesh();
    // Bind poses without a bone list mean that the skeleton is known only to the animator. The
    // binding is made on the first request and reused until something unbinds it.
    if (m_Bones.empty() && mesh != nullptr && !mesh->GetBindPoses().empty())
    {
        if (m_BoundAnimatorID == 0)
            BindToAnimator();
        IAnimation* animation = GetTarvokAnimation();
        Object* animator = m_BoundAnimatorID != 0 ? Object::IDToPointer(m_BoundAnimatorID) : nullptr;
        if (m_SkeletonMapping.empty() || animation == nullptr || animator == nullptr ||
            static_cast<int>(m_SkeletonMapping.size()) < count)
            return false;
        return animation->CalculateSkinMatrices(*animator, m_SkeletonMapping.data(), count, destination);
    }
    // A bone list longer than count is fine, a shorter one fails as a whole, so destination is
    // never filled only in part.
    if (count < 0 || m_Bones.size() < static_cast<size_t>(count))
        return false;
    bool anyResolved = false;
    for (int i = 0; i < count; ++i)
    {
        Transform* bone = m_Bones[i].Get();
        // A bone that does not resolve gets the identity, so a single missing bone does not stop
        // the rest. The result is false only when no bone resolves, which includes a count of 0.
        destination[i] = bone != nullptr ? bone->GetLocalToWorldMatrix() : Matrix4x4f::identity();
        anyResolved |= bone != nullptr;
    }
    return anyResolved;
}

// Combines root, the world matrix of bone i and bind pose i into destination[i]. The count may be
// less than the number of bind poses but not more, and destination must have room for count
// matrices.
bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& root, Matrix4x4f* destination, int count)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr || static_cast<int>(mesh->GetBindPoses().size()) < count)
        return false;
    BoneMatrixScratch world(count);
    if (!GetBoneWorldMatrices(world.Get(), count))
        return false;
    MultiplyMatrixArrayWithBase4x4(&root, world.Get(), mesh->GetBindPoses().data(), destination, static_cast<size_t>(count));
    return true;
}

// Leaves the bind poses out, unlike CalculateSkinMatrices: the result places the bones themselves,
// which is what CalculateBoneBounds needs. With a world-to-local matrix as root, the bones come
// out in that local space.
bool SkinnedMeshRenderer::GetBoneMatricesRelativeTo(const Matrix4x4f& root, Matrix4x4f* destination, int count)
{
    BoneMatrixScratch world(count);
    if (!GetBoneWorldMatrices(world.Get(), count))
        return false;
    for (int i = 0; i < count; ++i)
        destination[i] = root * world.Get()[i];
    return true;
}

// Each box is in the space of its own bone; moved by the bone's matrix, the boxes are joined in
// whatever space the matrices lead to. The cost depends on the number of bones and not of
// vertices.
bool SkinnedMeshRenderer::CalculateBoneBounds(const Matrix4x4f* matrices, int count, MinMaxAABB& out)
{
    Mesh* mesh = GetMesh();
    // The matrices must cover the highest index in use: with a highest index of 5, at least six
    // are needed.
    if (mesh == nullptr || count <= mesh->GetHighestBoneIndex())
        return false;
    const dynamic_array<MinMaxAABB>& boxes = mesh->GetBoneBounds();
    if (boxes.size() < static_cast<size_t>(count))
        return false;
    out.Init();
    for (int i = 0; i < count; ++i)
    {
        // Skipped so that an empty box adds no point. If all boxes are empty, the result is still
        // true and out stays empty, which is why the callers test IsEmpty as well.
        if (boxes[i].IsEmpty())
            continue;
        AABB moved;
        TransformAABB(boxes[i].ToAABB(), matrices[i], moved);
        out.Encapsulate(moved.GetMin());
        out.Encapsulate(moved.GetMax());
    }
    return true;
}

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform* root = GetRootBoneOrTransform();
    Mesh* mesh = GetMesh();
    Vector3f position(0, 0, 0);
    Quaternionf rotation = Quaternionf::identity();
    int type = 0;
    if (root != nullptr)
        type = root->GetPositionAndRotationWithTransformType(position, rotation);
    bool positionRotationFrame = true;
    // A skinned mesh is drawn in a frame of position and rotation alone, because the bones' world
    // matrices already carry their scale. Without a root the type is 0 and this branch is taken,
    // so the other one can use root unchecked.
    if (mesh == nullptr || !mesh->GetSkin().empty() || (type & (TransformTypeUniformScale | TransformTypeNonUniformScale)) == 0)
    {
        type &= TransformTypeMirrored;
        m_TransformInfo.worldMatrix.SetTR(position, rotation);
        m_TransformInfo.invScale = 1.0f;
    }
    else
    {
        // A blend-shape-only mesh under a scaled transform is drawn with the full matrix.
        m_TransformInfo.worldMatrix = root->GetLocalToWorldMatrix();
        float scale = 1.0f;
        type = ComputeTransformTypeAndScale(m_TransformInfo.worldMatrix, scale);
        // A scale of 2 gives 0.5; a scale of 0 gives 1, which avoids the division by zero.
        m_TransformInfo.invScale = scale != 0.0f ? 1.0f / scale : 1.0f;
        positionRotationFrame = false;
    }
    // Kept from before the flag below is added: the choice of bounds path further down depends on
    // the frame itself and not on the number of bones per vertex.
    const int rawType = type;
    // Vertices blended from several bones can be stretched unevenly, so only one bone per vertex
    // keeps the plain type.
    if (GetBonesPerVertex() != 1)
        type |= TransformTypeNonUniformScale;
    m_TransformInfo.transformType = type;

    const int boneCount = mesh != nullptr ? static_cast<int>(mesh->GetBindPoses().size()) : 0;
    // The bounds follow the current pose: the bone boxes are joined in world space and then
    // brought back into the frame. If the bones give no box, the stored bounds below serve
    // instead.
    if (m_UpdateWhenOffscreen && positionRotationFrame && boneCount > 0)
    {
        BoneMatrixScratch world(boneCount);
        MinMaxAABB box;
        if (GetBoneWorldMatrices(world.Get(), boneCount) && CalculateBoneBounds(world.Get(), boneCount, box) && !box.IsEmpty())
        {
            m_TransformInfo.worldAABB = box.ToAABB();
            InverseTransformAABBByPositionRotation(m_TransformInfo.worldAABB, position, rotation, m_TransformInfo.localAABB);
            return;
        }
    }
    if (m_DirtyAABB)
    {
        if (mesh != nullptr && (!positionRotationFrame || boneCount == 0))
            m_AABB = mesh->GetLocalAABB(); // no bones to take the bounds from: the mesh's own
        else
        {
            m_AABB = AABB::ZeroAABB;
            if (root != nullptr && boneCount > 0)
            {
                // The box is taken from the pose the bones have now, relative to the root. It then
                // moves with the root and ignores later bone motion until it is marked dirty
                // again.
                BoneMatrixScratch relative(boneCount);
                MinMaxAABB box;
                if (GetBoneMatricesRelativeTo(root->GetWorldToLocalMatrix(), relative.Get(), boneCount) &&
                    CalculateBoneBounds(relative.Get(), boneCount, box) && !box.IsEmpty())
                    m_AABB = box.ToAABB();
            }
        }
        m_DirtyAABB = false;
    }
    if (rawType == 0 || root == nullptr)
    {
        m_TransformInfo.localAABB = m_AABB;
        TransformAABBByPositionRotation(m_AABB, position, rotation, m_TransformInfo.worldAABB);
    }
    else
    {
        const Matrix4x4f localToWorld = root->GetLocalToWorldMatrix();
        TransformAABB(m_AABB, localToWorld, m_TransformInfo.worldAABB);
        Matrix4x4f inverseFrame;
        // Undoes position and rotation only, so what remains of localToWorld is the scale or
        // mirroring. Under a uniform scale of 2, a half extent of 1 becomes 2 in the local box.
        inverseFrame.SetTRInverse(position, rotation);
        TransformAABB(m_AABB, inverseFrame * localToWorld, m_TransformInfo.localAABB);
    }
}

// ---- Scene and list membership --------------------------------------------------------------

void SkinnedMeshRenderer::UpdateSkinnedListMembership()
{
    // All three conditions must hold to stay in the list, so this has to be called whenever one of
    // them changes. Repeated calls are harmless.
    GameObject* gameObject = GetGameObjectPtr();
    if (m_SeenByCamera && m_Enabled && gameObject != nullptr && gameObject->IsActiveInHierarchy())
        LinkAtHead(SkinnedListHead(), m_SkinnedNode);
    else
        UnlinkNode(m_SkinnedNode);
}

void SkinnedMeshRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    m_SeenByCamera = true;
    // The bones may have moved without notice while the renderer was out of sight, so bounds that
    // depend on them are marked stale.
    if (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0)
        SetTransformDirty();
    UpdateSkinnedListMembership();
    // Makes the next draw skin on demand unless the skinning has been done by then; the vertices
    // may date from before the renderer went out of sight.
    m_NeedsSkinning = true;
}

void SkinnedMeshRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    m_SeenByCamera = false;
    UpdateSkinnedListMembership();
}

int SkinnedMeshRenderer::GetSkinnedRendererListCount()
{
    int count = 0;
    ListNode& head = SkinnedListHead();
    for (ListNode* node = head.next; node != &head; node = node->next)
        ++count;
    return count;
}

void SkinnedMeshRenderer::RefreshFollowingBounds()
{
    // The bones move without telling the renderer: the renderers whose bounds follow them are
    // marked each frame, before the cameras cull.
    ListNode& head = AllRenderersHead();
    for (ListNode* node = head.next; node != &head; node = node->next)
    {
        SkinnedMeshRenderer& renderer = *node->owner;
        // Renderers outside the scene have no bounds to refresh there, and those with neither a
        // root bone nor following bounds depend on their own transform alone.
        if (renderer.GetSceneHandle() != kInvalidSceneHandle &&
            (renderer.m_UpdateWhenOffscreen || renderer.m_RootBone.GetInstanceID() != 0))
            renderer.TransformChanged();
    }
}

// ---- Drawing --------------------------------------------------------------------------------

void SkinnedMeshRenderer::Render(int subsetIndex, const VertexChannelBindings& channels)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    if (mesh->GetSkin().empty() && m_BlendShapeChannelCount == 0)
    {
        // Said once per mesh rather than at every draw of every frame.
        if (!m_ReportedMissingSkin)
            ORVEL_ERROR_OBJECT(GetInstanceID(), "SkinnedMeshRenderer requires a mesh with skinning or blendshape information.");
        m_ReportedMissingSkin = true;
        return;
    }
    // The skinned output has to contain every channel the draw reads. A cloth adds the normals
    // even when the draw does not ask for them.
    uint32_t request = channels.GetChannelMask();
    if (m_Cloth != nullptr)
        request |= kVertexMaskNormal;
    // A renderer that drives a cloth got this frame's vertices from the cloth step (its CPU copy,
    // simulated and uploaded): skinning on demand would draw over them with the plain skinning.
    const bool clothFilled = m_Cloth != nullptr && IsWorldPlaying() && !m_CPUOutput.empty() && m_VBO != nullptr &&
                             !m_VBO->IsVertexBufferLost() && !m_MeshChanged;
    // Skins only if the vertices are stale, belong to another mesh, do not exist yet or were lost
    // with the device buffer. A failure skips the draw.
    if (!clothFilled && (m_NeedsSkinning || m_MeshChanged || m_VBO == nullptr || m_VBO->IsVertexBufferLost()))
    {
        if (!SkinOnDemand(request))
            return;
    }
    if (m_VBO == nullptr)
        return;
    // The renderer's own properties must reach the device before the draw that uses them.
    if (const MaterialPropertyBlockView* block = GetCustomProperties())
        GetGfxDevice().SetMaterialProperties(*block);
    DrawVBOSubMesh(*m_VBO, *mesh, channels, subsetIndex);
}

// ---- Stored form ----------------------------------------------------------------------------

template <class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Remapping touches references alone, so this pass visits the three members that hold them and
    // skips the plain values.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Mesh, "m_Mesh");
        transfer.Transfer(m_Bones, "m_Bones", 1u);
        transfer.Transfer(m_RootBone, "m_RootBone");
        return;
    }
    // The order of these calls and the Align calls between them are the stored layout: moving one
    // changes how existing data is read.
    transfer.Transfer(m_Quality, "m_Quality", kSkinnedMetaFlags);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", kSkinnedMetaFlags);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", 1u);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", 1u);
    transfer.Align();
}

// The body of Transfer is in this source file, so each kind of transfer needs its explicit
// instantiation below; a new kind must be added there or it will not link.
IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

template void SkinnedMeshRenderer::Transfer(BinaryWriteTransfer&);
template void SkinnedMeshRenderer::Transfer(BinaryReadTransfer&);
template void SkinnedMeshRenderer::Transfer(PPtrRemapTransfer&);
template void SkinnedMeshRenderer::Transfer(TypeTreeBuildTransfer&);

// ---- Class set-up ---------------------------------------------------------------------------

void SkinnedMeshRenderer::RegisterClass()
{
    // The base class has to be known before a class names it as its parent; the lookup avoids
    // registering it twice.
    if (Object::ClassIDToClassRecord(Renderer::kClassID) == nullptr)
        Renderer::RegisterClass();
    Object::RegisterClassInfo(kClassID, Renderer::kClassID, kClassName, sizeof(SkinnedMeshRenderer),
                              &ProduceObjectOfClass<SkinnedMeshRenderer>, false);
}

void SkinnedMeshRenderer::InitializeClass()
{
    RegisterMessageHandler(kClassID, kDidModifyMesh, &OnDidModifyMeshMessage, 0);
    RegisterMessageHandler(kClassID, kDidDeleteMesh, &OnDidDeleteMeshMessage, Mesh::kClassID);
    if (NameConversionRegistryExists())
    {
        // Data stored under the older field name m_LodMesh is read into m_Mesh.
        RegisterFieldNameConversion(kClassName, "m_LodMesh", "m_Mesh");
        RegisterFieldNameConversion(kClassName, "m_Animation", "m_DisableAnimationWhenOffscreen");
    }
    RegisterRendererAnimationBindings();
}

void SkinnedMeshRenderer::InstallPlayerLoopSkinning()
{
    GetPlayerLoopServices().updateAllSkinning = [] {
        // Runs even without a device, since the bounds matter beyond drawing; only the skinning
        // itself needs one.
        RefreshFollowingBounds();
        if (IsGfxDevice())
            UpdateAllSkinning(1, nullptr);
    };
}

void SkinnedMeshRenderer::RemovePlayerLoopSkinning() { GetPlayerLoopServices().updateAllSkinning = nullptr; }

void SkinnedMeshRenderer::CleanupClass()
{
    UnregisterRendererAnimationBindings();
    // The list heads stay; the links of renderers still alive are dropped with them.
    ListNode& head = SkinnedListHead();
    // Each unlink moves head.next on, so taking the first node again and again ends when the head
    // names itself.
    while (head.next != &head)
        UnlinkNode(*head.next);
}

void SkinnedMeshRenderer::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &SkinnedMeshRenderer::RegisterClass, &SkinnedMeshRenderer::InitializeClass, nullptr,
                           &SkinnedMeshRenderer::CleanupClass);
}
