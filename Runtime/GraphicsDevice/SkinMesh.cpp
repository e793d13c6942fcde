/*
 * Deforms skinned meshes on the CPU, either at once or spread over the job scheduler's threads. A
 * work item describes one mesh; it is validated, its blend shapes are applied into scratch memory
 * if it has weights, and its bones are then applied by a packed kernel or by a slower loop that
 * takes other strides and bad bone indices. A pass handles a series of meshes: Begin opens a job
 * group, SkinMesh maps each vertex buffer and queues the work, and End waits, reports bad indices
 * and unmaps. Queued jobs point into the pass's own entries and slices, so these must stay in
 * place until End has waited.
 */
#include "Runtime/GraphicsDevice/SkinMesh.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/SkinningKernels.h"
#include "Runtime/GraphicsDevice/VBO.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace
{
// Cache line size that SubmitSlices assumes when it rounds slice boundaries.
constexpr size_t kSkinCacheLineBytes = 64;

// One vertex's blended matrix, columns as the kernels form them (weights as stored).
void BlendMatrix(const SkinningWorkItem& item, int vertex, float out[16])
{
    const Matrix4x4f* bones = item.boneMatrices.data();
    switch (item.bonesPerVertex)
    {
    // One bone per vertex has no weights: the influences are a bare array of bone indices and the
    // matrix is taken whole.
    case 1:
    {
        const int32_t index = static_cast<const int32_t*>(item.influences)[vertex];
        std::memcpy(out, bones[index].m_Data, sizeof(float) * 16);
        break;
    }
    case 2:
    {
        // Weights are used as stored, without normalising: a pair adding up to 0.9 scales the
        // whole blended matrix, translation included, by 0.9.
        const BoneInfluence2& influence = static_cast<const BoneInfluence2*>(item.influences)[vertex];
        const float* a = bones[influence.boneIndex[0]].m_Data;
        const float* b = bones[influence.boneIndex[1]].m_Data;
        for (int i = 0; i < 16; ++i)
            out[i] = a[i] * influence.weight[0] + b[i] * influence.weight[1];
        break;
    }
    // Reached with four bones, since Validate admits only 1, 2 and 4.
    default:
    {
        const BoneInfluence4& influence = static_cast<const BoneInfluence4*>(item.influences)[vertex];
        const float* a = bones[influence.boneIndex[0]].m_Data;
        const float* b = bones[influence.boneIndex[1]].m_Data;
        const float* c = bones[influence.boneIndex[2]].m_Data;
        const float* d = bones[influence.boneIndex[3]].m_Data;
        // The parentheses fix the order of the additions. Float addition is not associative, so
        // regrouping them could change the last bits of the result.
        for (int i = 0; i < 16; ++i)
            out[i] = ((a[i] * influence.weight[0] + b[i] * influence.weight[1]) + c[i] * influence.weight[2]) +
                     d[i] * influence.weight[3];
        break;
    }
    }
}

// Checks all of the vertex's indices without looking at weights, so an out-of-range index rejects
// the vertex even when its weight is zero.
bool BoneIndicesInRange(const SkinningWorkItem& item, int vertex)
{
    const int count = item.bonesPerVertex;
    const int32_t* indices = nullptr;
    if (count == 1)
        indices = static_cast<const int32_t*>(item.influences) + vertex;
    else if (count == 2)
        indices = static_cast<const BoneInfluence2*>(item.influences)[vertex].boneIndex;
    else
        indices = static_cast<const BoneInfluence4*>(item.influences)[vertex].boneIndex;
    for (int i = 0; i < count; ++i)
        if (indices[i] < 0 || indices[i] >= item.BoneCount())
            return false;
    return true;
}

// Whether every bone index of the item lies in [0, boneCount): one pass without branches per
// vertex (an index as unsigned is at least the count exactly when it is negative or too large),
// which the compiler turns into vector compares. A vertex-by-vertex call cost a third of a
// one-thread skinning pass.
template <class Influence>
bool AllIndicesBelow(const Influence* influences, int vertexCount, uint32_t count)
{
    // With 30 bones, index 29 leaves this at 0, while 30, or -1 read as 4294967295, sets it to 1
    // for good.
    uint32_t outside = 0;
    for (int v = 0; v < vertexCount; ++v)
        for (int k = 0; k < static_cast<int>(sizeof(influences[v].boneIndex) / sizeof(int32_t)); ++k)
            outside |= static_cast<uint32_t>(influences[v].boneIndex[k]) >= count ? 1u : 0u;
    return outside == 0;
}

bool AllBoneIndicesInRange(const SkinningWorkItem& item)
{
    // Without matrices no index can be valid, so only an item with no vertices passes. Returning
    // here also keeps the loops below away from influences, which may be null for such an item.
    if (item.boneMatrices.empty())
        return item.vertexCount <= 0;
    const uint32_t count = static_cast<uint32_t>(item.BoneCount());
    if (item.bonesPerVertex == 1)
    {
        const int32_t* indices = static_cast<const int32_t*>(item.influences);
        uint32_t outside = 0;
        for (int v = 0; v < item.vertexCount; ++v)
            outside |= static_cast<uint32_t>(indices[v]) >= count ? 1u : 0u;
        return outside == 0;
    }
    if (item.bonesPerVertex == 2)
        return AllIndicesBelow(static_cast<const BoneInfluence2*>(item.influences), item.vertexCount, count);
    return AllIndicesBelow(static_cast<const BoneInfluence4*>(item.influences), item.vertexCount, count);
}

// Column-major transform with an implied w of 1: elements 12 to 14 are the translation and the
// fourth row is ignored. out must not overlap p, because out[0] is written before p[0] is read
// again for the next row.
void TransformPoint(const float m[16], const float* p, float* out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = ((m[r] * p[0] + m[4 + r] * p[1]) + m[8 + r] * p[2]) + m[12 + r];
}

// Like TransformPoint but without the translation. The result is not renormalised: a matrix that
// scales by 2 doubles the vector's length. out must not overlap v.
void TransformDirection(const float m[16], const float* v, float* out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = (m[r] * v[0] + m[4 + r] * v[1]) + m[8 + r] * v[2];
}

// Any stride, any channel combination; a vertex with a bone index out of range is copied.
// Returns the number of such vertices.
int DeformPlain(const SkinningWorkItem& item)
{
    const uint8_t* source = static_cast<const uint8_t*>(item.sourceVertices);
    uint8_t* destination = static_cast<uint8_t*>(item.destinationVertices);
    const int bytes = item.GetSkinnedBytes();
    int badVertices = 0;
    for (int v = 0; v < item.vertexCount; ++v)
    {
        const float* in = reinterpret_cast<const float*>(source + static_cast<size_t>(v) * item.sourceStride);
        // Room for the largest vertex: 3 floats of position, 3 of normal and 4 of tangent, 40
        // bytes.
        float result[10];
        if (!BoneIndicesInRange(item, v))
        {
            std::memcpy(result, in, static_cast<size_t>(bytes));
            ++badVertices;
        }
        else
        {
            float m[16];
            BlendMatrix(item, v, m);
            int at = 0;
            TransformPoint(m, in, result);
            // Counts floats, not bytes. Normals start at 3; tangents start at 6 after normals, or
            // at 3 when there are none.
            at = 3;
            if (item.skinNormals)
            {
                TransformDirection(m, in + at, result + at);
                at += 3;
            }
            if (item.skinTangents)
            {
                TransformDirection(m, in + at, result + at);
                // The tangent's fourth component is not part of the direction, so it passes
                // through unchanged.
                result[at + 3] = in[at + 3];
            }
        }
        // The destination may be the source itself: the whole vertex was read before this write.
        std::memcpy(destination + static_cast<size_t>(v) * item.destinationStride, result, static_cast<size_t>(bytes));
    }
    return badVertices;
}

// Tangents without normals give -1: no packed kernel covers that combination, and
// SkinBonesCountingBad falls back to DeformPlain.
int ChannelSetOf(const SkinningWorkItem& item)
{
    if (item.skinTangents)
        return item.skinNormals ? kVertexPositionsNormalsTangents : -1;
    return item.skinNormals ? kVertexPositionsNormals : kVertexPositions;
}
} // namespace

// The tests run in order and the first that fails names the problem. Strides must be multiples of
// 4 because the vertices are read as floats, and must hold at least the skinned channels.
bool SkinningWorkItem::Validate(bool report) const
{
    const char* problem = nullptr;
    if (SkinBoneVariant(bonesPerVertex) < 0)
        problem = "bones per vertex must be 1, 2 or 4";
    else if (vertexCount < 0)
        problem = "negative vertex count";
    else if (vertexCount > 0 && (sourceVertices == nullptr || destinationVertices == nullptr ||
                                 (!boneMatrices.empty() && influences == nullptr)))
        problem = "missing influences, bone matrices, source or destination";
    // Without bones an item is a (blend-shaped) copy and names no influences.
    else if (vertexCount > 0 && boneMatrices.empty() && influences != nullptr)
        problem = "no bones";
    else if (!blendShapeWeights.empty() && applyBlendShapes == nullptr)
        problem = "blend shapes without weights or the function that applies them";
    else if (sourceStride < GetSkinnedBytes() || destinationStride < GetSkinnedBytes() || sourceStride % 4 != 0 ||
             destinationStride % 4 != 0)
        problem = "a stride does not hold the skinned channels";
    // SubmitSlices probes with report false. An item it refuses goes on to DeformSkinnedMesh,
    // which validates again and reports, so the error appears once.
    if (problem != nullptr && report)
        ORVEL_ERROR("Skinning: %s", problem);
    return problem == nullptr;
}

// Items filled by Assign point into this block, so it must outlive their use.
SkinningBlock::~SkinningBlock()
{
    if (m_Block != nullptr)
        FreeWithLabel(m_Block, kMemSkinning);
}

// Lays out the matrices first and the weights right behind them in one block. With 64-byte
// matrices, 30 bones and 5 blend shapes take 30 * 64 + 5 * 4 = 1940 bytes, the weights starting at
// byte 1920. Negative counts are taken as 0. The caller fills in the values afterwards.
bool SkinningBlock::Assign(SkinningWorkItem& item, int boneCount, int blendShapeCount)
{
    m_MatrixCount = static_cast<size_t>(boneCount > 0 ? boneCount : 0);
    m_WeightCount = static_cast<size_t>(blendShapeCount > 0 ? blendShapeCount : 0);
    const size_t matrixBytes = m_MatrixCount * sizeof(Matrix4x4f);
    const size_t bytes = matrixBytes + m_WeightCount * sizeof(float);
    // The block is reused while it is large enough and never shrinks. Growing frees the old one
    // without copying, so arrays handed out by an earlier Assign become invalid.
    if (bytes > m_Capacity)
    {
        if (m_Block != nullptr)
            FreeWithLabel(m_Block, kMemSkinning);
        m_Block = ORVEL_MALLOC_ALIGNED(kMemSkinning, bytes, 64);
        // A failed allocation leaves the capacity at 0, so the next call that needs memory tries
        // again.
        m_Capacity = m_Block != nullptr ? bytes : 0;
    }
    uint8_t* block = static_cast<uint8_t*>(m_Block);
    const bool allocated = block != nullptr || bytes == 0;
    // Without a block both counts drop to 0, so the item gets empty arrays rather than a count
    // over a null pointer. That is still a success when nothing was asked for.
    if (block == nullptr)
        m_MatrixCount = m_WeightCount = 0;
    m_Matrices = m_MatrixCount > 0 ? reinterpret_cast<Matrix4x4f*>(block) : nullptr;
    m_Weights = m_WeightCount > 0 ? reinterpret_cast<float*>(block + matrixBytes) : nullptr;
    item.boneMatrices = Matrices();
    item.blendShapeWeights = Weights();
    return allocated;
}

namespace
{
// Copies count vertices' bytes from one stride to another (the skinned bytes when they differ).
void CopyVertices(const SkinningWorkItem& item, const void* source)
{
    const size_t count = static_cast<size_t>(item.vertexCount);
    if (item.sourceStride == item.destinationStride)
    {
        // Equal strides allow one copy of everything, including bytes beyond the skinned channels.
        // A copy onto itself is skipped, as memcpy does not allow overlapping ranges.
        if (source != item.destinationVertices)
            std::memcpy(item.destinationVertices, source, count * static_cast<size_t>(item.sourceStride));
        return;
    }
    // From stride 48 to 40 this copies 40 bytes a vertex; from 40 to 48 the last 8 bytes of each
    // destination vertex are left unwritten.
    const size_t bytes = static_cast<size_t>(std::min(item.sourceStride, item.destinationStride));
    for (size_t v = 0; v < count; ++v)
        std::memcpy(static_cast<uint8_t*>(item.destinationVertices) + v * item.destinationStride,
                    static_cast<const uint8_t*>(source) + v * item.sourceStride, bytes);
}

// Skins the item's bones; returns the number of vertices with bone indices out of range (written
// as their source), for the caller to report.
int SkinBonesCountingBad(const SkinningWorkItem& item)
{
    const int set = ChannelSetOf(item);
    // One bad index anywhere sends the whole item to DeformPlain, which checks vertex by vertex
    // and copies only the offending ones.
    const bool indicesValid = AllBoneIndicesInRange(item);
    // set is tested first because it indexes the stride table and may be -1.
    const bool packed = set >= 0 && item.sourceStride == static_cast<int>(kSkinVertexStride[set]) &&
                        item.destinationStride == item.sourceStride;
    if (packed && indicesValid)
    {
        const uint8_t* begin = static_cast<const uint8_t*>(item.sourceVertices);
        const uint8_t* end = begin + static_cast<size_t>(item.vertexCount) * item.sourceStride;
        // A hint only: prefetching never faults, so it may name the matrices and the first
        // source bytes without reading anything past the buffers.
        const size_t matrixBytes = std::min<size_t>(item.boneMatrices.size_bytes(), 4096);
        for (size_t offset = 0; offset < matrixBytes; offset += 64)
            __builtin_prefetch(reinterpret_cast<const uint8_t*>(item.boneMatrices.data()) + offset);
        kSkinVertices[SkinBoneVariant(item.bonesPerVertex)][set](item.boneMatrices.data(), begin, end, item.influences,
                                                                   item.destinationVertices);
        return 0;
    }
    return DeformPlain(item);
}

// Silent when nothing is wrong. SkinBones calls it for a whole mesh, End for the sum over a mesh's
// slices, so a mesh gives one message however many threads worked on it.
void ReportBadBoneIndices(int bad, int boneCount)
{
    if (bad > 0)
        ORVEL_ERROR("Skinning: %d vertices have bone indices outside the %d bones; they keep their source position",
                    bad, boneCount);
}

void SkinBones(const SkinningWorkItem& item) { ReportBadBoneIndices(SkinBonesCountingBad(item), item.BoneCount()); }

// The item's vertices [first, first + count) as an item of their own.
SkinningWorkItem SliceOf(const SkinningWorkItem& item, int first, int count)
{
    // The slice shares the bone matrices, since indices still refer to the full set; only the
    // per-vertex pointers move. With first = 128 and a source stride of 40, the source advances
    // 5120 bytes and one-bone influences advance 512.
    SkinningWorkItem slice = item;
    const size_t influenceBytes = item.bonesPerVertex == 1 ? sizeof(int32_t) : item.bonesPerVertex == 2 ? sizeof(BoneInfluence2) : sizeof(BoneInfluence4);
    slice.influences = static_cast<const uint8_t*>(item.influences) + static_cast<size_t>(first) * influenceBytes;
    slice.sourceVertices = static_cast<const uint8_t*>(item.sourceVertices) + static_cast<size_t>(first) * item.sourceStride;
    slice.destinationVertices = static_cast<uint8_t*>(item.destinationVertices) + static_cast<size_t>(first) * item.destinationStride;
    slice.vertexCount = count;
    return slice;
}
} // namespace

// Returns false only when the item fails validation; an empty mesh counts as done.
bool DeformSkinnedMesh(const SkinningWorkItem& item)
{
    if (!item.Validate(true))
        return false;
    if (item.vertexCount == 0)
        return true;
    const bool hasBones = !item.boneMatrices.empty();
    if (item.blendShapeWeights.empty())
    {
        if (hasBones)
            SkinBones(item);
        else
            CopyVertices(item, item.sourceVertices);
        return true;
    }
    // Blend shapes into scratch memory, then the bones from there (or a copy without bones).
    const size_t bytes = static_cast<size_t>(item.vertexCount) * static_cast<size_t>(item.sourceStride);
    // Sized by the source stride because the scratch copy takes the place of the source vertices
    // below, with all other fields of the item unchanged.
    void* scratch = ORVEL_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16);
    item.applyBlendShapes(item, scratch);
    if (hasBones)
    {
        SkinningWorkItem fromScratch = item;
        fromScratch.sourceVertices = scratch;
        SkinBones(fromScratch);
    }
    else
        CopyVertices(item, scratch);
    FreeWithLabel(scratch, kMemTempAlloc);
    return true;
}

// Job form of DeformSkinnedMesh. The item behind userData must stay alive until the group has been
// waited for; a validation failure shows only as the logged error.
void* DeformSkinnedMeshJob(void* userData)
{
    DeformSkinnedMesh(*static_cast<const SkinningWorkItem*>(userData));
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

CpuSkinningPass::~CpuSkinningPass()
{
    // Waits for jobs that still point into this object and unmaps the buffers before its members
    // go away.
    if (m_Open)
        End();
}

void CpuSkinningPass::Begin(int expectedCount)
{
    // A pass left open is finished first, so its jobs and mapped buffers do not mix with the new
    // ones.
    if (m_Open)
        End();
    m_Expected = expectedCount > 0 ? expectedCount : 0;
    // Room for every mesh in slices: a mesh that is not sliced takes one job of it.
    const int threads = m_Expected > 0 ? Scheduler().GetWorkerCount() + 1 : 1;
    // Computed in 64 bits so that the product cannot overflow before it is capped at the
    // scheduler's limit. The thread count includes the calling thread; when that is the only one,
    // each mesh gets a single job.
    const long long capacity = static_cast<long long>(m_Expected) * (threads > 1 ? threads * kSlicesPerThread : 1);
    m_Capacity = static_cast<int>(std::min<long long>(capacity, JobScheduler::kMaxJobsPerGroup));
    m_Submitted = 0;
    m_Group = m_Expected > 0 ? Scheduler().BeginGroup(m_Capacity) : kInvalidJobGroup;
    // The meshes come one by one with their buffers mapped in between: the workers stay at hand.
    Scheduler().BeginBurst();
    m_Open = true;
}

// Runs the function right here when there is no group, the group is full or the scheduler refuses
// the job, so the work is done either way. Only queued jobs count against the capacity. userData
// must stay valid until End.
void CpuSkinningPass::Submit(JobScheduler::JobFunction function, void* userData)
{
    if (m_Group != kInvalidJobGroup && m_Submitted < m_Capacity && Scheduler().SubmitJob(m_Group, function, userData, nullptr))
    {
        ++m_Submitted;
        return;
    }
    function(userData);
}

void* CpuSkinningPass::SkinSliceJob(void* userData)
{
    const Slice& slice = *static_cast<const Slice*>(userData);
    const int bad = SkinBonesCountingBad(slice.item);
    // Slices of one mesh may add to the same counter at once, hence the atomic. Relaxed order is
    // enough because End reads the sum only after waiting for the group.
    if (bad > 0)
        slice.entry->badVertices.fetch_add(bad, std::memory_order_relaxed);
    return nullptr;
}

// Returns false with the entry untouched when slicing is impossible or not worthwhile; SkinMesh
// then queues the mesh as one job. Blend-shaped items are refused because their shapes are applied
// to the whole mesh in scratch memory first.
bool CpuSkinningPass::SubmitSlices(Entry& entry)
{
    const SkinningWorkItem& item = entry.item;
    if (m_Group == kInvalidJobGroup || item.boneMatrices.empty() || !item.blendShapeWeights.empty() || item.useGPU ||
        item.vertexCount < 2 * kMinSliceVertices || !item.Validate(false))
        return false;
    const int threads = Scheduler().GetWorkerCount() + 1;
    // The meshes still to come keep a job each.
    const int room = m_Capacity - m_Submitted - std::max(m_Expected - static_cast<int>(m_Entries.size()), 0);
    const int slices = std::min({item.vertexCount / kMinSliceVertices, threads * kSlicesPerThread, room});
    if (threads <= 1 || slices < 2)
        return false;
    entry.sliced = true;
    const size_t firstSlice = m_Slices.size();
    // Slices of nearly equal size whose boundaries fall on whole cache lines of the destination
    // (counted from its start, which a mapped buffer has aligned): two threads writing the ends
    // of neighbouring slices would otherwise pass one line back and forth.
    const int lineVertices = static_cast<int>(kSkinCacheLineBytes / std::gcd(static_cast<size_t>(item.destinationStride), kSkinCacheLineBytes));
    int first = 0;
    for (int i = 0; i < slices; ++i)
    {
        // For 1000 vertices of stride 40 in 3 slices, the nominal ends 333 and 666 round down to
        // 328 and 664, and the last slice always ends at 1000. The product is 64-bit to avoid
        // overflow.
        const long long nominal = static_cast<long long>(item.vertexCount) * (i + 1) / slices;
        const int end = i + 1 == slices ? item.vertexCount
                                        : std::max(first, static_cast<int>(nominal / lineVertices * lineVertices));
        // Rounding down can leave a slice empty; it is dropped and its vertices fall to the next
        // one.
        if (end > first)
            m_Slices.push_back(Slice {SliceOf(item, first, end - first), &entry});
        first = end;
    }
    // Jobs keep these addresses until End, so the container must not move its elements when later
    // meshes add slices.
    for (size_t i = firstSlice; i < m_Slices.size(); ++i)
        Submit(SkinSliceJob, &m_Slices[i]);
    return true;
}

bool CpuSkinningPass::SkinMesh(const SkinningWorkItem& source, VBO* vbo)
{
    SkinningWorkItem item = source;
    VertexStreamData mapped;
    if (vbo != nullptr)
    {
        if (!vbo->MapVertexStream(mapped, 0))
            return false;
        // A destination stride of 0 means the buffer's own stride.
        if (item.destinationStride == 0)
            item.destinationStride = static_cast<int>(mapped.stride);
        const size_t room = static_cast<size_t>(mapped.stride) * mapped.vertexCount;
        // An item without bones copies whole vertices (up to the smaller stride).
        const int lastBytes = !item.boneMatrices.empty() ? item.GetSkinnedBytes() : std::min(item.sourceStride, item.destinationStride);
        // The last vertex needs only the bytes written, not a full stride: 100 vertices of stride
        // 48 with 40 skinned bytes need 99 * 48 + 40 = 4792.
        const size_t needed = item.vertexCount > 0 ? static_cast<size_t>(item.vertexCount - 1) * item.destinationStride +
                                                         static_cast<size_t>(lastBytes)
                                                   : 0;
        if (mapped.buffer == nullptr || needed > room || item.vertexCount < 0)
        {
            ORVEL_ERROR("Skinning: the vertex buffer's stream 0 is smaller than the skinned vertices");
            vbo->UnmapVertexStream(0);
            return false;
        }
        item.destinationVertices = mapped.buffer;
    }
    if (!m_Open)
    {
        // Outside a pass: skin at once.
        DeformSkinnedMesh(item);
        if (vbo != nullptr)
            vbo->UnmapVertexStream(0);
        return true;
    }
    // The jobs run after this call returns, so the item is kept here. Its matrices, influences and
    // source vertices are only pointed to and must stay valid and unchanged until End.
    Entry& entry = m_Entries.emplace_back();
    entry.item = item;
    entry.vbo = vbo;
    // Meshes beyond the expected count are skinned at once on the calling thread, though their
    // buffers stay mapped until End like the others.
    const bool fitsGroup = m_Group != kInvalidJobGroup && static_cast<int>(m_Entries.size()) <= m_Expected;
    if (!fitsGroup)
        DeformSkinnedMesh(entry.item);
    else if (!SubmitSlices(entry))
        Submit(DeformSkinnedMeshJob, &entry.item);
    return true;
}

void CpuSkinningPass::End()
{
    // Must come first: until the wait returns, jobs may still be writing to the mapped buffers and
    // reading the entries and slices.
    if (m_Group != kInvalidJobGroup)
        Scheduler().WaitForGroup(m_Group);
    m_Group = kInvalidJobGroup;
    for (Entry& entry : m_Entries)
    {
        // Unsliced meshes have already reported their bad indices from within DeformSkinnedMesh.
        if (entry.sliced)
            ReportBadBoneIndices(entry.badVertices.load(std::memory_order_relaxed), entry.item.BoneCount());
        if (entry.vbo != nullptr)
            entry.vbo->UnmapVertexStream(0);
    }
    m_Entries.clear();
    m_Slices.clear();
    m_Expected = 0;
    m_Capacity = 0;
    m_Submitted = 0;
    // Pairs with the BeginBurst in Begin, so calling End without an open pass leaves the
    // scheduler's burst state alone.
    if (m_Open)
        Scheduler().EndBurst();
    m_Open = false;
}
