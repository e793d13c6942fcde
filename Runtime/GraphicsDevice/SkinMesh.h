#pragma once
// CPU skinning: one SkinningWorkItem is the job record of a skinned mesh to deform (its source
// vertices, bone influences and skinning matrices, and where the result goes); it owns nothing.
// Validate checks it once; DeformSkinnedMesh runs it, on any thread, writing only the item's
// destination. A SkinningBlock holds the bone matrices and blend weights an item reads; its owner
// (the skinned renderer, frame after frame) keeps it until the item's pass has ended.
// CpuSkinningPass is the device's skinning pass: each SkinMesh maps the mesh's vertex buffer,
// points the item's destination at it and submits the item as a job; End waits for the jobs and
// unmaps the buffers.
//
// Vertex layout (source and destination alike, each with its own stride): the position (3
// floats) at byte 0, then the normal (3 floats) when skinNormals, then the tangent (4 floats, w
// copied) when skinTangents. Other bytes of a destination vertex are left alone. The packed
// layouts (strides 12, 24 and 40) go through the core's vector kernels; any other stride through
// plain code with the same arithmetic.
//
// Blend shapes come first when the item has active channels: the source is copied into a scratch
// buffer (TempAlloc, usable on the workers), the mesh layer's applyBlendShapes adds the weighted
// deltas there, and the bones (if any) skin from that buffer. An item without bones is a copy of
// the (blend-shaped) source into the destination.

#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/MemoryLabels.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

class GPUSkinningInfo;
class VBO;

struct SkinningWorkItem
{
    int bonesPerVertex = 4; // 1, 2 or 4
    // Per vertex: an int32_t bone index (1 bone), BoneInfluence2 (2) or BoneInfluence4 (4).
    const void* influences = nullptr;
    // One skinning matrix per bone; none for an item without bones.
    std::span<const Matrix4x4f> boneMatrices;
    const void* sourceVertices = nullptr;
    void* destinationVertices = nullptr; // written by the device's skinning pass
    int vertexCount = 0;
    int sourceStride = 0;
    int destinationStride = 0;
    bool skinNormals = false;
    bool skinTangents = false;
    // Byte offsets of the normal and the tangent inside a source vertex (what the blend shapes
    // write; the bone step reads them packed after the position).
    int normalOffset = 12;
    int tangentOffset = 24;

    // Blend shapes: one weight per active channel (channels 0 .. size - 1), the mesh's shape data
    // (opaque here) and the function of the mesh layer that adds the weighted deltas to a copy of
    // the source vertices (buffer: vertexCount x sourceStride bytes).
    using ApplyBlendShapesFunction = void (*)(const SkinningWorkItem& item, void* buffer);
    std::span<const float> blendShapeWeights;
    const void* blendShapes = nullptr;
    ApplyBlendShapesFunction applyBlendShapes = nullptr;
    // The item is run by the device's GPU skinning (gpuSkinningInfo) instead of DeformSkinnedMesh.
    bool useGPU = false;
    GPUSkinningInfo* gpuSkinningInfo = nullptr;

    int BoneCount() const { return static_cast<int>(boneMatrices.size()); }
    int BlendShapeCount() const { return static_cast<int>(blendShapeWeights.size()); }
    // Bytes of position, normal and tangent at the start of a vertex.
    int GetSkinnedBytes() const { return 12 + (skinNormals ? 12 : 0) + (skinTangents ? 16 : 0); }
    // Whether the item can run: known bone count per vertex, data present, strides holding the
    // skinned bytes. Reports what is wrong when report is set.
    bool Validate(bool report) const;
};

// The bone matrices and blend weights of one item at a time: one block, 64-byte aligned, under the
// Skinning label, grown when an item needs more and freed with the owner.
class SkinningBlock
{
public:
    SkinningBlock() = default;
    ~SkinningBlock();
    SkinningBlock(const SkinningBlock&) = delete;
    SkinningBlock& operator=(const SkinningBlock&) = delete;

    // Room for boneCount matrices and blendShapeCount weights, and points the item's boneMatrices
    // and blendShapeWeights at them (empty for a count of 0). The values are left for the caller
    // to write through Matrices() and Weights(). False, with both left empty, when the block
    // cannot be allocated.
    bool Assign(SkinningWorkItem& item, int boneCount, int blendShapeCount);
    std::span<Matrix4x4f> Matrices() const { return {m_Matrices, m_MatrixCount}; }
    std::span<float> Weights() const { return {m_Weights, m_WeightCount}; }

private:
    void* m_Block = nullptr;
    size_t m_Capacity = 0; // bytes
    Matrix4x4f* m_Matrices = nullptr;
    size_t m_MatrixCount = 0;
    float* m_Weights = nullptr;
    size_t m_WeightCount = 0;
};

// Deforms the item's vertices into its destination (blend shapes, then bones; a plain copy with
// neither); false (reported) when it is not valid.
// Bone indices are checked against boneCount: a vertex with an index outside it is written as
// its source (reported once per item).
bool DeformSkinnedMesh(const SkinningWorkItem& item);
// Job function of the scheduler: userData is a SkinningWorkItem.
void* DeformSkinnedMeshJob(void* userData);

class CpuSkinningPass
{
public:
    CpuSkinningPass() = default;
    ~CpuSkinningPass();
    CpuSkinningPass(const CpuSkinningPass&) = delete;
    CpuSkinningPass& operator=(const CpuSkinningPass&) = delete;

    // A mesh of at least twice this many vertices is skinned in slices of at least this many, so
    // that one large mesh keeps every thread busy and a thread that starts late still takes part.
    static constexpr int kMinSliceVertices = 2048;
    // The most slices per thread (the workers and the caller) one mesh is cut into.
    static constexpr int kSlicesPerThread = 4;

    // Opens a job group for expectedCount meshes. A pass still open is ended first.
    void Begin(int expectedCount);
    // With a vbo: maps its stream 0 for writing; when that fails (or the stream is too small for
    // the item) false is returned. Without a vbo the item's own destination
    // is used. The item is submitted as jobs: one, or slices of a large mesh with bones and no
    // blend shapes (run on this thread when more items come than were expected). A sliced mesh
    // with bone indices out of range is reported once, with its whole count, when the pass ends.
    bool SkinMesh(const SkinningWorkItem& item, VBO* vbo);
    // Waits for the jobs, unmaps every vbo, empties the list.
    void End();

    // The scheduler the pass's jobs run on: the global one (the default, null) or another, for
    // measuring how the pass scales with the workers. Set while no pass is open.
    void SetScheduler(JobScheduler* scheduler) { m_Scheduler = scheduler; }

    bool IsOpen() const { return m_Open; }
    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        SkinningWorkItem item;
        VBO* vbo = nullptr;
        // Sliced meshes: the vertices with bone indices out of range, added up by the slices.
        std::atomic<int> badVertices {0};
        bool sliced = false;
    };
    // One slice of a sliced entry's vertices.
    struct Slice
    {
        SkinningWorkItem item;
        Entry* entry = nullptr;
    };
    static void* SkinSliceJob(void* userData);
    // Submits the entry's slices, or false when the entry is not to be sliced.
    bool SubmitSlices(Entry& entry);
    void Submit(JobScheduler::JobFunction function, void* userData);

    // Deques: entries and slices do not move when they grow, and running jobs hold pointers to them.
    std::deque<Entry> m_Entries;
    std::deque<Slice> m_Slices;
    JobGroupID m_Group = kInvalidJobGroup;
    int m_Expected = 0;
    int m_Capacity = 0; // jobs the group holds
    int m_Submitted = 0; // jobs submitted to it
    JobScheduler* m_Scheduler = nullptr;
    JobScheduler& Scheduler() const { return m_Scheduler != nullptr ? *m_Scheduler : GetJobScheduler(); }
    bool m_Open = false;
};
