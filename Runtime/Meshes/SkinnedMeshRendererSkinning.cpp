// The skinning of SkinnedMeshRenderer: preparing one work item per renderer, the device's buffers
// (CPU-written or transform-feedback targets), the per-frame batch, on-demand skinning at draw
// time, the cloth copies and baking a pose into a mesh.
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GPUSkinningInfo.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/SkinMesh.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/Meshes/BlendShapes.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Services/IAnimation.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerSettings.h"

#include <algorithm>
#include <cstring>

namespace
{
// A channel's weight must exceed this to count when the end of the applied channels is searched
// for.
constexpr float kActiveBlendShapeWeight = 0.0001f;
// Stream 0 may hold only these channels for transform-feedback skinning; one more channel sends
// the mesh to the CPU path. The same mask limits what is announced to the GPU skinning info.
constexpr uint32_t kSkinnedStreamChannels = kVertexMaskPosition | kVertexMaskNormal | kVertexMaskTangent;

// Absent player settings count as GPU skinning switched off, so the CPU path is the fallback.
bool PlayerAllowsGPUSkinning()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetGPUSkinning();
}
} // namespace

// Decides between bones, blend shapes and GPU, readies the buffer through PrepareVBO, then fills
// the item from the mesh and the renderer's own block. The item only points into mesh data,
// m_SkinningBlock and perhaps m_CPUOutput, so it must be consumed before this renderer is prepared
// again or its mesh changes. After false the item may be half filled and must not be committed.
bool SkinnedMeshRenderer::PrepareSkinning(uint32_t channelRequest, int flags, SkinningWorkItem& item,
                                          SkinMatricesJobData* jobRecord)
{
    // Cleared ahead of every check, so a preparation that fails leaves the flag cleared too.
    m_NeedsSkinning = false;
    Mesh* mesh = GetMesh();
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return false;

    // Trailing channels at (or below) the threshold are not applied at all.
    const size_t considered = std::min(m_BlendShapeWeights.size(), static_cast<size_t>(m_BlendShapeChannelCount));
    // Ends as the index of the last channel above the threshold plus one, not as a count of such
    // channels: weights {0, 40, 0, 25, 0} give 4, so the zeros in between stay and each weight
    // keeps its channel index. All zeros give 0.
    int activeBlendShapes = 0;
    for (size_t i = 0; i < considered; ++i)
        if (m_BlendShapeWeights[i] > kActiveBlendShapeWeight)
            activeBlendShapes = static_cast<int>(i) + 1;

    const int boneCount = static_cast<int>(mesh->GetBindPoses().size());
    bool hasBones = false;
    bool hasBlend = false;
    // Without bones, having channels is enough, even with every weight at zero: PrepareVBO refuses
    // a renderer with neither bones nor blend shapes, so the mesh would otherwise not be skinned
    // at all. Such an item carries no weights and no blend-shape callback.
    if (boneCount < 1)
        hasBlend = m_BlendShapeChannelCount != 0;
    else
    {
        // Checked before any influence is used, since influences index the matrix array, which has
        // exactly boneCount entries.
        if (HasBadBoneIndices(*mesh))
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(), "Bone influences do not match bones.");
            return false;
        }
        if (!mesh->GetSkin().empty())
        {
            hasBones = true;
            // Bones alone already justify skinning here, so blend shapes count only when a weight
            // is active. That keeps a mesh with idle channels eligible for the GPU; raising one
            // weight from 0 to 5 moves it to the CPU path, and PrepareVBO then replaces its
            // buffer.
            hasBlend = activeBlendShapes > 0;
        }
        else
            hasBlend = m_BlendShapeChannelCount != 0;
    }

    const VertexData& vertexData = mesh->GetVertexData();
    const StreamInfo& stream = vertexData.GetStream(0);
    // Transform feedback writes the packed skinned layout; a stream holding more is skinned on the
    // CPU.
    const bool packedStream = (stream.channelMask & ~kSkinnedStreamChannels) == 0;
    // A cloth rules the GPU out because its vertices are needed in CPU memory. Blend shapes do as
    // well, since transform feedback applies bones only.
    const bool useGPU = m_Cloth == nullptr && m_GPUSkinningInfo != nullptr && PlayerAllowsGPUSkinning() &&
                        (flags & kSkinAllowGPU) != 0 && hasBones && !hasBlend && packedStream;

    // Runs before the channel mask and the data pointer are read, so that both reflect a colour
    // channel added here.
    mesh->EnsureColorChannel(channelRequest);
    // Kept in a member because PrepareVBO uploads with it and the next batch passes it back as the
    // channel request.
    m_UploadChannelMask = mesh->GetAvailableChannels();
    if (!PrepareVBO(hasBones, hasBlend, useGPU, flags))
        return false;

    uint8_t* data = vertexData.GetDataPtr();
    if (data == nullptr || stream.stride == 0)
        return false;

    item = SkinningWorkItem();
    item.vertexCount = static_cast<int>(mesh->GetVertexCount());
    item.useGPU = useGPU;
    // The renderer's own block holds the matrices and weights until the item's pass has ended.
    if (!m_SkinningBlock.Assign(item, hasBones ? boneCount : 0, hasBlend ? activeBlendShapes : 0))
        return false;

    if (hasBones)
    {
        item.bonesPerVertex = GetBonesPerVertex();
        // The influence layout depends on the bone count per vertex, so both are taken together; a
        // null result is rejected further down.
        item.influences = mesh->GetSkinForBonesPerVertex(item.bonesPerVertex);
        Transform* root = GetRootBoneOrTransform();
        Matrix4x4f rootMatrix = Matrix4x4f::identity();
        if (root != nullptr)
        {
            // Position only keeps the world's axes: with the root at (5, 0, 0), a bone at (7, 1,
            // 0) lands at (2, 1, 0) however the root is turned. The other branch also removes the
            // root's rotation, but not its scale.
            if ((flags & kSkinRootPositionOnly) != 0)
                rootMatrix.SetTranslate(-root->GetPosition());
            else
                rootMatrix = root->GetWorldToLocalMatrixNoScale();
        }
        Matrix4x4f* matrices = m_SkinningBlock.Matrices().data();
        bool matricesLeftToJob = false;
        // Only a renderer without bones of its own can leave its matrices to the animator's pose
        // job, and only if the caller supplied a record and will run that job.
        if (jobRecord != nullptr && m_Bones.empty() && !mesh->GetBindPoses().empty())
        {
            if (m_BoundAnimatorID == 0)
                BindToAnimator();
            IAnimation* animation = GetTarvokAnimation();
            // Resolved from the id at each preparation, so an animator destroyed since binding
            // shows up as null instead of a dangling pointer.
            Object* animator = m_BoundAnimatorID != 0 ? Object::IDToPointer(m_BoundAnimatorID) : nullptr;
            if (m_SkeletonMapping.empty() || animation == nullptr || animator == nullptr)
                return false;
            // A missing pose or a mapping shorter than the bind poses is no failure here: the
            // record stays empty and the matrices are computed directly below.
            if (const tarvok::skeleton::SkeletonPose* pose = animation->GetGlobalSpaceSkeletonPose(*animator);
                pose != nullptr && static_cast<int>(m_SkeletonMapping.size()) >= boneCount &&
                static_cast<int>(mesh->GetBindPoses().size()) >= boneCount)
            {
                // A non-null pose is what marks the record as filled for UpdateAllSkinning. The
                // record holds bare pointers into the mapping, the bind poses and the renderer's
                // block, so none of these may be resized until the job group has been waited for.
                jobRecord->pose = pose;
                jobRecord->indices = m_SkeletonMapping.data();
                jobRecord->root = rootMatrix;
                jobRecord->boneCount = boneCount;
                jobRecord->bindPoses = mesh->GetBindPoses().data();
                jobRecord->output = matrices;
                matricesLeftToJob = true;
            }
        }
        // When the job is to fill the matrices, the direct calculation is skipped and the block's
        // matrices are not valid until that job has run.
        if (item.influences == nullptr || (!matricesLeftToJob && !CalculateSkinMatrices(rootMatrix, matrices, boneCount)))
            return false;
    }
    if (hasBlend && !item.blendShapeWeights.empty())
    {
        // The copy length comes from the item, which has one float per channel up to the last
        // active one. That number never exceeds the size of m_BlendShapeWeights, so the read stays
        // inside it; 4 active channels copy 16 bytes.
        std::memcpy(m_SkinningBlock.Weights().data(), m_BlendShapeWeights.data(), item.blendShapeWeights.size_bytes());
        item.blendShapes = &mesh->GetBlendShapes();
        item.applyBlendShapes = &ApplyBlendShapes;
    }

    item.sourceVertices = data + stream.offset;
    // The output keeps the source's layout, so one stride serves both sides and channel offsets
    // are equal in each.
    item.sourceStride = item.destinationStride = stream.stride;
    if (!packedStream)
        ORVEL_ERROR_OBJECT(GetInstanceID(),
                           "Skinned mesh stream should contain only positions, normals and tangents. channelMask was %x",
                           stream.channelMask);
    // The offsets and the CPU destination below serve the CPU path only; a GPU item gets its
    // source and target through the GPU skinning info.
    if (useGPU)
        return true;

    // The bone step reads the normal right after the position and the tangent right after the
    // normal; a channel elsewhere in the stream (another channel between them) is left as stored
    // rather than overwritten with skinned values at the wrong bytes.
    const ChannelInfo& normal = vertexData.GetChannel(kVertexChannelNormal);
    const ChannelInfo& tangent = vertexData.GetChannel(kVertexChannelTangent);
    const bool normalInStream = vertexData.HasChannel(kVertexChannelNormal) && normal.stream == 0;
    const bool tangentInStream = vertexData.HasChannel(kVertexChannelTangent) && tangent.stream == 0;
    item.normalOffset = normal.offset;
    item.tangentOffset = tangent.offset;
    // Position takes bytes 0 to 11 and the normal 12 to 23. With a 4-byte colour in between, the
    // normal sits at 16 and neither normals nor tangents are skinned; tangents also depend on
    // normals, so a tangent directly after the position is left alone.
    item.skinNormals = normalInStream && normal.offset == 12;
    item.skinTangents = item.skinNormals && tangentInStream && tangent.offset == 24;
    if ((flags & kSkinToCPUOutput) != 0)
    {
        // Resizing may move the storage, so the destination pointer is taken afterwards and holds
        // only until the next resize.
        m_CPUOutput.resize(static_cast<size_t>(stream.stride) * static_cast<size_t>(item.vertexCount));
        item.destinationVertices = m_CPUOutput.data();
    }
    return true;
}

// Makes m_VBO fit the chosen path and fills it from the mesh when needed. CPU-written buffers and
// transform-feedback targets are not interchangeable, so a change of path deletes the buffer and
// creates another. With kSkinLeaveVBO nothing on the device is touched and a missing buffer is no
// failure.
bool SkinnedMeshRenderer::PrepareVBO(bool hasBones, bool hasBlend, bool useGPU, int flags)
{
    if (!hasBones && !hasBlend)
        return false;
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return false;
    const bool mayTouch = (flags & kSkinLeaveVBO) == 0;
    if (mayTouch && !IsGfxDevice())
        return false;
    bool justCreated = false;
    if (hasBlend || !useGPU)
    {
        if (m_VBO != nullptr && m_VBOIsGPUTarget && mayTouch)
        {
            // A transform-feedback target cannot take CPU-written vertices: made again.
            GetGfxDevice().DeleteVBO(m_VBO);
            m_VBO = nullptr;
            m_VBOIsGPUTarget = false;
            // The info still pointed at the buffer just deleted. Together with the cleared source
            // flag below, this makes a later return to the GPU send source and destination afresh.
            if (m_GPUSkinningInfo != nullptr)
                m_GPUSkinningInfo->SetDestination(nullptr);
            m_GPUSourceSet = false;
        }
        if (m_VBO == nullptr && mayTouch)
        {
            m_VBO = GetGfxDevice().CreateVBO();
            if (m_VBO == nullptr)
                return false;
            // Only stream 0 is rewritten by skinning; the indices change just with the mesh and
            // stay static.
            m_VBO->SetVertexStreamMode(0, kStreamModeDynamic);
            m_VBO->SetIndicesDynamic(false);
            justCreated = true;
        }
    }
    else
    {
        if (m_VBO != nullptr && !m_VBOIsGPUTarget && mayTouch)
        {
            GetGfxDevice().DeleteVBO(m_VBO);
            m_VBO = nullptr;
        }
        if (m_VBO == nullptr && mayTouch)
        {
            m_VBO = GetGfxDevice().CreateVBO();
            if (m_VBO == nullptr)
                return false;
            m_VBO->SetVertexStreamMode(0, kStreamModeDynamic);
            m_VBO->SetIndicesDynamic(false);
            m_VBO->MarkForGpuSkinning();
            m_VBOIsGPUTarget = true;
            // Forces PrepareGpuSkinning to hand the new buffer to the skinning info as its
            // destination.
            m_GPUSourceSet = false;
            return mesh->FillDeviceBuffer(m_UploadChannelMask, *m_VBO);
        }
        // m_MeshChanged stays set on this path, because PrepareGpuSkinning still has to see it to
        // resend the source vertices and influences; it clears the flag itself.
        if (m_VBO != nullptr && mayTouch && m_MeshChanged)
            return mesh->FillDeviceBuffer(m_UploadChannelMask, *m_VBO);
        return true;
    }
    // Reached without a buffer only when the caller asked to leave it alone, so the answer is then
    // true.
    if (m_VBO == nullptr)
        return !mayTouch;
    // An existing buffer is refilled only after a mesh change or when the device lost its
    // contents; otherwise skinning stream 0 is enough.
    if (!justCreated && !(mayTouch && (m_MeshChanged || m_VBO->IsVertexBufferLost())))
        return true;
    if (!mesh->FillDeviceBuffer(m_UploadChannelMask, *m_VBO))
        return false;
    // Cleared only after a successful fill, so a mesh change whose upload failed is tried again at
    // the next preparation.
    m_MeshChanged = false;
    return true;
}

// Adds to PrepareSkinning what a GPU item needs: source data sent once per mesh or buffer change,
// and the info attached to the item. CPU items pass through untouched.
bool SkinnedMeshRenderer::PrepareGpuSkinning(uint32_t channelRequest, int flags, SkinningWorkItem& item,
                                             SkinMatricesJobData* jobRecord)
{
    if (!PrepareSkinning(channelRequest, flags, item, jobRecord))
        return false;
    if (!item.useGPU)
        return true;
    Mesh* mesh = GetMesh();
    if (!m_GPUSourceSet || m_MeshChanged)
    {
        const VertexData& vertexData = mesh->GetVertexData();
        m_GPUSkinningInfo->SetVertexCount(item.vertexCount);
        m_GPUSkinningInfo->SetChannelMask(vertexData.GetStream(0).channelMask & kSkinnedStreamChannels);
        m_GPUSkinningInfo->SetSourceStride(item.sourceStride);
        m_GPUSkinningInfo->SetDestination(m_VBO);
        m_GPUSkinningInfo->SetBonesPerVertex(item.bonesPerVertex);
        GetGfxDevice().UpdateSkinSourceData(m_GPUSkinningInfo, item.sourceVertices, item.influences, true);
        m_GPUSourceSet = true;
    }
    item.gpuSkinningInfo = m_GPUSkinningInfo;
    m_MeshChanged = false;
    return true;
}

// Must run between the device's BeginSkinning and EndSkinning, with the item's matrices already
// computed. A null buffer tells the CPU path to write to the item's own destination, the CPU
// output.
void SkinnedMeshRenderer::CommitSkinning(SkinningWorkItem& item, bool lastGPUItem, uintptr_t /*frameValue*/, int flags)
{
    GfxDevice& device = GetGfxDevice();
    if (item.useGPU)
    {
        device.UpdateSkinBonePoses(item.gpuSkinningInfo, item.BoneCount(),
                                   item.boneMatrices.empty() ? nullptr : item.boneMatrices.front().m_Data);
        device.SkinOnGPU(item.gpuSkinningInfo, lastGPUItem);
        return;
    }
    // The item's pass ends (EndSkinning) before this renderer prepares its next item.
    device.SkinMesh(item, (flags & kSkinToCPUOutput) != 0 ? nullptr : m_VBO);
}

void SkinnedMeshRenderer::UpdateAllSkinning(int pass, std::vector<SkinnedMeshRenderer*>* skinned)
{
    const bool playing = IsWorldPlaying();
    // Pass 1 may use the GPU. Pass 0 writes to CPU memory and, while playing, keeps the bones
    // relative to the root's position alone.
    const int flags = pass == 1 ? kSkinAllowGPU : (playing ? kSkinToCPUOutput | kSkinRootPositionOnly : kSkinToCPUOutput);
    const int listed = GetSkinnedRendererListCount();
    if (skinned != nullptr)
        skinned->clear();
    if (listed == 0 || !IsGfxDevice())
        return;
    // The pose jobs and the device's skinning pass follow each other with the renderers'
    // preparation between them: the workers stay at hand.
    const JobBurst burst(GetJobScheduler());
    dynamic_array<SkinnedMeshRenderer*> kept(kMemTempAlloc);
    dynamic_array<SkinningWorkItem> items(kMemTempAlloc);
    dynamic_array<SkinMatricesJobData> records(kMemTempAlloc);
    kept.reserve(listed);
    // Sized for the whole list before the loop, so the record addresses given to the jobs stay
    // put.
    items.resize_initialized(listed, SkinningWorkItem());
    records.resize_initialized(listed, SkinMatricesJobData());
    int lastGPUItem = -1;
    int filledRecords = 0;
    ListNode& head = SkinnedListHead();
    for (ListNode* node = head.next; node != &head; node = node->next)
    {
        SkinnedMeshRenderer* renderer = node->owner;
        const bool clothPass = renderer->m_Cloth != nullptr && playing;
        // Pass 1 takes renderers without a cloth and pass 0 those with one. Outside play mode no
        // renderer counts as cloth, so pass 1 skins them all and pass 0 none.
        if ((pass != 0) != !clothPass)
            continue;
        // The slot follows the number kept, so a failed renderer's slot is reused and the three
        // arrays stay parallel: if the second of three fails, the third takes slot 1. The resets
        // wipe what a failed attempt left behind.
        const size_t index = kept.size();
        items[index] = SkinningWorkItem();
        records[index] = SkinMatricesJobData();
        if (!renderer->PrepareGpuSkinning(renderer->m_UploadChannelMask, flags, items[index], &records[index]))
            continue;
        kept.push_back(renderer);
        if (items[index].useGPU)
            lastGPUItem = static_cast<int>(index);
        if (records[index].pose != nullptr)
            ++filledRecords;
    }
    // Bone matrices that the animator computes: its pose jobs, all done before any commit.
    IAnimation* animation = GetTarvokAnimation();
    SkinMatricesJobFunction poseJob = animation != nullptr ? animation->GetSkinMatricesJobFunction() : nullptr;
    if (filledRecords > 0 && poseJob != nullptr)
    {
        JobScheduler& scheduler = GetJobScheduler();
        const JobGroupID group = scheduler.BeginGroup(filledRecords);
        // A job the scheduler does not accept is run right here, so its matrices are still filled
        // before the commits.
        for (size_t i = 0; i < kept.size(); ++i)
            if (records[i].pose != nullptr && !scheduler.SubmitJob(group, poseJob, &records[i], nullptr))
                poseJob(&records[i]);
        scheduler.WaitForGroup(group);
    }
    if (!kept.empty())
    {
        GfxDevice& device = GetGfxDevice();
        device.BeginSkinning(static_cast<int>(kept.size()));
        for (size_t i = 0; i < kept.size(); ++i)
            kept[i]->CommitSkinning(items[i], static_cast<int>(i) == lastGPUItem, 0, flags);
        device.EndSkinning();
    }
    IPhysics* physics = pass == 0 ? GetPhysicsModule() : nullptr;
    if (physics != nullptr)
    {
        // Comes after EndSkinning because the physics module is handed the finished CPU output,
        // not a copy made by this code.
        for (SkinnedMeshRenderer* renderer : kept)
        {
            if (renderer->m_Cloth == nullptr || renderer->m_CPUOutput.empty())
                continue;
            const Mesh* mesh = renderer->GetMesh();
            const VertexData& data = mesh->GetVertexData();
            uint8_t* vertices = renderer->m_CPUOutput.data();
            const bool normals = data.HasChannel(kVertexChannelNormal) && data.GetChannel(kVertexChannelNormal).stream == 0;
            const bool tangents = data.HasChannel(kVertexChannelTangent) && data.GetChannel(kVertexChannelTangent).stream == 0;
            SkinnedClothHandOver handOver;
            handOver.positions = vertices;
            // The pointers address the first vertex inside the interleaved output and advance by
            // the stride: with a normal offset of 12 and a stride of 40, vertex 2 has its normal
            // at byte 92. A channel kept in another stream is not in this output, so it is passed
            // as null.
            handOver.normals = normals ? vertices + data.GetChannel(kVertexChannelNormal).offset : nullptr;
            handOver.tangents = tangents ? vertices + data.GetChannel(kVertexChannelTangent).offset : nullptr;
            handOver.stride = data.GetStream(0).stride;
            physics->SetUpSkinnedCloth(*renderer, handOver);
        }
    }
    if (skinned != nullptr)
        skinned->assign(kept.begin(), kept.end());
}

void SkinnedMeshRenderer::CopyClothSkinningToVBOs(const std::vector<SkinnedMeshRenderer*>& renderers)
{
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        if (renderer == nullptr || renderer->m_CPUOutput.empty() || renderer->m_VBO == nullptr)
            continue;
        VertexStreamData mapped;
        if (!renderer->m_VBO->MapVertexStream(mapped, 0))
            continue;
        const size_t room = static_cast<size_t>(mapped.stride) * mapped.vertexCount;
        // The smaller of the two sizes bounds the copy, so a buffer and a CPU output of different
        // sizes overrun neither.
        std::memcpy(mapped.buffer, renderer->m_CPUOutput.data(), std::min(room, renderer->m_CPUOutput.size()));
        renderer->m_VBO->UnmapVertexStream(0);
    }
}

bool SkinnedMeshRenderer::SkinOnDemand(uint32_t channelRequest)
{
    if (!IsGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    device.BeginSkinning(1);
    // GPU skinning stays allowed: a renderer that the batch skins by transform feedback keeps its
    // buffer (a CPU skin here would make it again, and the next batch once more).
    SkinningWorkItem item;
    // Without a job record the matrices are computed right here, so the item is ready to commit at
    // once.
    const bool prepared = PrepareGpuSkinning(channelRequest, kSkinAllowGPU, item, nullptr);
    if (prepared)
        CommitSkinning(item, true, 0, kSkinAllowGPU);
    // Called even when preparation failed, to close the pass opened above.
    device.EndSkinning();
    return prepared;
}

// Skins on the CPU straight into the target's vertex memory, without the device's buffers. The
// source must be a different mesh, since the target is cleared while the item still reads the
// source's vertices.
void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    Mesh* source = GetMesh();
    if (source == nullptr || source == &target)
        return;
    // The renderer's own transform is the frame of the baked vertices.
    const PPtr<Transform> savedRoot = m_RootBone;
    // With no root bone, GetRootBoneOrTransform yields the renderer's own transform. Every exit
    // from here on has to put the saved root back, or later skinning and bounds would use the
    // wrong frame.
    m_RootBone = PPtr<Transform>();
    SkinningWorkItem item;
    if (!PrepareSkinning(source->GetAvailableChannels(), kSkinLeaveVBO, item, nullptr))
    {
        m_RootBone = savedRoot;
        return;
    }
    const VertexData& from = source->GetVertexData();
    target.Clear(false);
    // The target takes over the exact stream and channel layout, which lets the whole block be
    // copied at once and the source's offsets and stride hold for the output as well.
    const bool laidOut = target.ResizeVerticesWithLayout(from.GetVertexCount(), from.GetChannelMask(), from.GetStreamsLayout(),
                                                         from.GetChannelsLayout());
    const VertexData& to = target.GetVertexData();
    if (!laidOut || to.GetDataSize() != from.GetDataSize() || to.GetDataPtr() == nullptr ||
        to.GetStream(0).offset != from.GetStream(0).offset)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "SkinnedMeshRenderer.BakeMesh: the mesh \"%s\" could not take the vertices of \"%s\"",
                           target.GetName(), source->GetName());
        m_RootBone = savedRoot;
        return;
    }
    // Every channel as stored, then stream 0 skinned over it.
    std::memcpy(to.GetDataPtr(), from.GetDataPtr(), from.GetDataSize());
    // PrepareSkinning set no destination, as no CPU output was requested; the skinned vertices go
    // directly over the copied stream 0.
    item.destinationVertices = to.GetDataPtr() + to.GetStream(0).offset;
    item.useGPU = false;
    DeformSkinnedMesh(item);
    target.SetSubMeshCount(source->GetSubMeshCount());
    std::vector<int32_t> indices;
    for (size_t s = 0; s < source->GetSubMeshCount(); ++s)
    {
        source->GetIndices(indices, static_cast<int>(s));
        target.SetIndicesWithFlags(indices.data(), indices.size(), static_cast<int>(s), source->GetSubMesh(s).topology, 0);
    }
    // The vertices were written through the raw pointer, so the mesh has to be told that its
    // channels changed.
    target.SetChannelsDirty(to.GetChannelMask(), true);
    target.SetStreamCompression(source->GetStreamCompression());

    const int boneCount = static_cast<int>(source->GetBindPoses().size());
    Transform* root = GetRootBoneOrTransform();
    // With bones the box comes from the per-bone boxes of the source; without them it is measured
    // from the target, which therefore has to wait until the vertices are baked.
    if (root != nullptr && boneCount > 0)
    {
        std::vector<Matrix4x4f> relative(boneCount);
        MinMaxAABB box;
        if (GetBoneMatricesRelativeTo(root->GetWorldToLocalMatrix(), relative.data(), boneCount) &&
            CalculateBoneBounds(relative.data(), boneCount, box) && !box.IsEmpty())
            target.SetBounds(box.ToAABB());
    }
    else
        target.RecalculateBounds();
    m_RootBone = savedRoot;
}
