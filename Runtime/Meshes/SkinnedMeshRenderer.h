#pragma once
// SkinnedMeshRenderer (class id 137, base Renderer, renderer kind 2): draws a mesh deformed by
// bones, by blend shapes, or by both. Its bones are transforms (one per bind pose of the mesh) or,
// with none given, the skeleton of the nearest animator (IAnimation.h); its blend-shape weights
// are in the units of the channels' frame full weights (BlendShapes.h). The skinned vertices live
// in a vertex buffer of its own (stream 0 rewritten per frame, the other streams uploaded from
// the mesh when it changes), or in a CPU copy for cloth.
//
// Per frame (SkinnedMeshRendererSkinning.cpp): the player loop's skinned-mesh step runs
// UpdateAllSkinning, which prepares one SkinningWorkItem per renderer in the skinned-renderer list
// (its matrices and weights in the renderer's own SkinningBlock)
// (the renderers a camera saw, enabled, on active game objects) and hands them to the device in one
// batch: CPU jobs on the workers writing into the mapped buffers, or transform-feedback skinning
// for bone-only meshes where the device offers it and the player setting "gpuSkinning" is on. A
// renderer that a camera sees for the first time during culling is skinned when first drawn.
//
// Bounds: the renderer's frame is its root bone (else its own transform) without scale; the local
// bounds are m_AABB (computed once from the per-bone boxes of the mesh at the bind-time pose
// unless set), or with m_UpdateWhenOffscreen the per-bone boxes moved by the current bones, every
// frame.
//
// Stored form (version 2), after the Renderer fields: m_Quality (int, meta flags 2048),
// m_UpdateWhenOffscreen (bool, 2048), aligned; m_Mesh; m_Bones (vector of PPtr<Transform>, meta
// flags 1), aligned; m_BlendShapeWeights (vector of float); m_RootBone; m_AABB; m_DirtyAABB
// (bool, meta flags 1), aligned. Old files' "m_LodMesh" is read as m_Mesh.
//
// Faults handled: an influence naming a bone outside the bind poses (a negative index included) is
// reported ("Bone influences do not match bones.") and the renderer is not skinned; a blend-shape
// weight index outside the channels (negative included) is reported and stores nothing.
//
// Main thread only (the skinning jobs read the mesh while the main thread waits for them).

#include <cstdint>
#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/GraphicsDevice/SkinMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"

class GPUSkinningInfo;
class VBO;
struct SkinMatricesJobData;
struct SkinningWorkItem;

class SkinnedMeshRenderer : public Renderer
{
public:
    DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer)

    SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateMode) override;

    // ---- Mesh, bones, settings ---------------------------------------------------------------
    void SetMesh(Mesh* mesh);
    Mesh* GetMesh() const;
    PPtr<Mesh> GetMeshPPtr() const { return m_Mesh; }
    // Replaces the bones; a non-empty list unbinds the animator.
    void SetBones(const std::vector<PPtr<Transform>>& bones);
    const std::vector<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetRootBone(PPtr<Transform> root);
    PPtr<Transform> GetRootBone() const { return m_RootBone; }
    // The root bone's transform when it resolves, else the renderer's own.
    Transform* GetRootBoneOrTransform() const;
    // Bones per vertex: 0 follows the quality level's blend weights, else 1, 2 or 4.
    void SetQuality(int quality) { m_Quality = quality; }
    int GetQuality() const { return m_Quality; }
    // m_Quality, or the current quality level's blend weights when 0.
    int GetBonesPerVertex() const;
    void SetUpdateWhenOffscreen(bool update);
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetLocalBounds(const AABB& bounds);
    // The current local bounds (refreshed first when dirty).
    AABB GetLocalBounds();
    const AABB& GetStoredAABB() const { return m_AABB; }

    // ---- Blend shapes ------------------------------------------------------------------------
    uint32_t GetBlendShapeChannelCount() const { return m_BlendShapeChannelCount; }
    // The weight when the index is below both the weights' size and the channel count, else 0.
    float GetBlendShapeWeight(int index) const;
    // Grows the weights to the channel count when needed and stores the weight; an index outside
    // the channels is reported ("Array index (%d) is out of bounds (size=%d)") and stores nothing.
    void SetBlendShapeWeight(int index, float weight);
    const std::vector<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }

    // ---- Drawing and bounds ------------------------------------------------------------------
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    // Called by the mesh's user list (its built-in messages).
    void OnMeshChanged() { m_MeshChanged = true; m_SkinCheckDirty = true; }
    void OnMeshDeleted();

    // Bone world matrices of count bones: the bone transforms (a missing one gives the identity;
    // false when none resolves or there are fewer than count), or the bound animator's skeleton.
    bool GetBoneWorldMatrices(Matrix4x4f* destination, int count);
    // destination[i] = root × world[i] × bindPose[i].
    bool CalculateSkinMatrices(const Matrix4x4f& root, Matrix4x4f* destination, int count);
    // destination[i] = root × world[i].
    bool GetBoneMatricesRelativeTo(const Matrix4x4f& root, Matrix4x4f* destination, int count);
    // The union of the mesh's per-bone boxes moved by the matrices; false without mesh, with too
    // few matrices or boxes.
    bool CalculateBoneBounds(const Matrix4x4f* matrices, int count, MinMaxAABB& out);

    // ---- Skinning (SkinnedMeshRendererSkinning.cpp) -------------------------------------------
    // Preparation flags.
    enum SkinningFlags : int
    {
        kSkinLeaveVBO = 1,        // no buffer creation or upload
        kSkinToCPUOutput = 2,     // write into the CPU output instead of the buffer
        kSkinRootPositionOnly = 4,// bones relative to the root's position only
        kSkinAllowGPU = 8,        // transform-feedback skinning may be used
    };
    // Fills the work item (and the job record, when given and an animator drives the bones);
    // false when the renderer cannot be skinned now.
    bool PrepareSkinning(uint32_t channelRequest, int flags, SkinningWorkItem& item, SkinMatricesJobData* jobRecord);
    bool PrepareVBO(bool hasBones, bool hasBlend, bool useGPU, int flags);
    bool PrepareGpuSkinning(uint32_t channelRequest, int flags, SkinningWorkItem& item, SkinMatricesJobData* jobRecord);
    void CommitSkinning(SkinningWorkItem& item, bool lastGPUItem, uintptr_t frameValue, int flags);
    // The per-frame batch: pass 1 from the player loop, pass 0 from the physics module's cloth
    // step (with a list that receives the renderers skinned).
    static void UpdateAllSkinning(int pass, std::vector<SkinnedMeshRenderer*>* skinned);
    // After the cloth simulation: the CPU outputs into the buffers.
    static void CopyClothSkinningToVBOs(const std::vector<SkinnedMeshRenderer*>& renderers);
    bool SkinOnDemand(uint32_t channelRequest);
    // The current pose (relative to the renderer's own transform) into target: vertices, the other
    // channels, indices and sub-meshes of the mesh; bounds from the bones.
    void BakeMesh(Mesh& target);

    // The physics module sets the cloth that drives this renderer (null: none). A renderer with a
    // cloth is skinned in the cloth pass (pass 0) into its CPU copy, which the batch hands to the
    // physics module (IPhysics::SetUpSkinnedCloth); CopyClothSkinningToVBOs uploads it afterwards.
    void SetCloth(void* cloth) { m_Cloth = cloth; }
    void* GetCloth() const { return m_Cloth; }

    // Inspection.
    VBO* GetVBO() const { return m_VBO; }
    GPUSkinningInfo* GetGPUSkinningInfo() const { return m_GPUSkinningInfo; }
    const std::vector<uint8_t>& GetCPUOutput() const { return m_CPUOutput; }
    bool IsInSkinnedRendererList() const { return m_SkinnedNode.next != nullptr; }
    bool IsSeenByCamera() const { return m_SeenByCamera; }
    static int GetSkinnedRendererListCount();

    // Deletes every renderer's buffer and GPU skinning info (before the device goes); the next skin
    // makes them again.
    static void DeleteAllDeviceResources();
    // Marks the bounds of the registered renderers that follow their bones (updating offscreen or
    // with a root bone) dirty, so that this frame's culling sees them where the bones are.
    static void RefreshFollowingBounds();

    static void InitializeClass();
    static void CleanupClass();
    // The player loop's skinning step (PlayerLoopServices::updateAllSkinning), entered and taken
    // out by the meshes' registration (MeshRegistration.h).
    static void InstallPlayerLoopSkinning();
    static void RemovePlayerLoopSkinning();

    // An intrusive list link: {previous, next, owner}; unlinked when both are null.
    struct ListNode
    {
        ListNode* previous = nullptr;
        ListNode* next = nullptr;
        SkinnedMeshRenderer* owner = nullptr;
    };

private:
    // The head of the list of renderers to skin (enabled, active and seen by a camera), which the
    // per-frame batch (SkinnedMeshRendererSkinning.cpp) walks.
    static ListNode& SkinnedListHead();
    void UpdateCachedMesh();
    void BindToAnimator();
    void UnbindAnimator();
    static void OnAnimatorEvent(void* userData, Object* sender, int kind);
    void UpdateSkinnedListMembership();
    bool HasBadBoneIndices(Mesh& mesh);
    void DeleteVBO();

    PPtr<Mesh> m_Mesh;
    int m_CurrentMeshID = 0; // the mesh last resolved, by id (never a stale pointer)
    std::vector<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    std::vector<uint16_t> m_SkeletonMapping;
    int m_BoundAnimatorID = 0;
    uint32_t m_BlendShapeChannelCount = 0;
    std::vector<float> m_BlendShapeWeights;
    AABB m_AABB;
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_DirtyAABB = true;
    bool m_SeenByCamera = false;
    bool m_MeshChanged = false;
    bool m_NeedsSkinning = false;
    bool m_SkinCheckDirty = true;
    bool m_HasBadBoneIndices = false;
    bool m_ReportedMissingSkin = false;
    bool m_VBOIsGPUTarget = false; // the buffer receives transform-feedback output
    bool m_GPUSourceSet = false;   // the GPU skinning info holds the mesh's source data
    VBO* m_VBO = nullptr;
    std::vector<uint8_t> m_CPUOutput;
    // The bone matrices and blend weights of the renderer's prepared item (kept from frame to
    // frame; an item's pass ends before the renderer prepares the next).
    SkinningBlock m_SkinningBlock;
    uint32_t m_UploadChannelMask = 0;
    void* m_Cloth = nullptr;
    GPUSkinningInfo* m_GPUSkinningInfo = nullptr;
    MeshUserNode m_MeshUserNode;
    ListNode m_SkinnedNode;
    ListNode m_AllNode; // every live renderer (the per-frame bounds refresh walks it)
};
