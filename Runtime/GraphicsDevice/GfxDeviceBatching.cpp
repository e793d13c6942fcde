/*
 * Merges many small draws into one by collecting their indices, and for dynamic batches their
 * CPU-transformed vertices, then issuing a single draw and adding it to the frame statistics. On
 * the static path, indices are appended unchanged to a process-wide buffer and drawn against the
 * caller's VBO under one world matrix. On the dynamic path, vertices go into a chunk of the
 * dynamic VBO already in world space, with indices rebased to match, and the draw uses an identity
 * matrix. Both paths share one set of counters and one topology, so a batch must be ended before
 * the next begins. The debug shapes at the end use immediate mode and share no state with the
 * batches.
 */
#include "Runtime/GraphicsDevice/GfxDeviceBatching.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/SkinningKernels.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/Meshes/VertexData/VertexData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint32_t kInitialBatchIndices = 0x18000 / 2;

uint16_t* s_BatchIndices = nullptr;
uint32_t s_BatchIndexCapacity = 0;

// Releases the index buffer when static objects are destroyed. The pointer and capacity above are
// plain values with no destructor, so they can still be read at that point, and a buffer already
// freed by an earlier call is left alone.
struct BatchIndexBufferAtExit
{
    ~BatchIndexBufferAtExit() { FreeBatchIndexBuffer(); }
} s_FreeAtExit;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Strip joining: the last index written, then the first new one (two degenerate triangles).
uint32_t WriteStripJoin(uint16_t* destination, uint32_t counter, uint16_t firstNew)
{
    // Reads the entry before counter, so the caller must make sure that counter is at least 1. The
    // second copy of firstNew comes from the strip itself: joining 6, 7 to 20, 21 gives 6, 7, 7,
    // 20, 20, 21.
    destination[counter] = destination[counter - 1];
    destination[counter + 1] = firstNew;
    return 2;
}

// The matrix is column-major: m[0..2], m[4..6] and m[8..10] are the axes and m[12..14] the
// translation. The sum is grouped differently from the one in the sprite loop below, and float
// addition depends on grouping, so the two can differ in the last bits for the same input.
void TransformPointTranslationFirst(const float m[16], const float* p, float* out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = ((m[12 + r] + m[r] * p[0]) + m[4 + r] * p[1]) + m[8 + r] * p[2];
}

// Leaves out the translation, since a direction has no position. The result is not renormalised:
// under a uniform scale of 2, a unit normal comes out with length 2.
void TransformDirection(const float m[16], const float* v, float* out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = (m[r] * v[0] + m[4 + r] * v[1]) + m[8 + r] * v[2];
}

// A float channel of dimension at least dimension, or null.
const uint8_t* FloatChannel(const VertexBufferData& mesh, int channel, int dimension, uint32_t& stride)
{
    const ChannelInfo& info = mesh.channels[channel];
    if (!info.IsValid() || info.format != kChannelFormatFloat || info.dimension < dimension)
        return nullptr;
    // The stride is written only when the channel is usable, so on a null return the caller's
    // value stays as it was. The mask with 3 keeps the stream number within 0 to 3.
    stride = mesh.streams[info.stream & 3].stride;
    return GetChannelDataPointer(mesh, channel);
}

// The whole of each vertex through one of the core's transform kernels, when the mesh keeps the
// channels of the mask in one stream the way the kernels read them: position (float3) with the
// normal (float3) right after it, the copied channels (colour, texture coordinates) one after
// another in their chunk sizes, and a float4 tangent. False (nothing written) otherwise.
bool TransformWithKernel(uint8_t* destination, const VertexBufferData& mesh, const float matrix[16], uint32_t firstVertex,
                         uint32_t vertexCount, uint32_t channelMask)
{
    const bool hasNormal = (channelMask & kVertexMaskNormal) != 0;
    const bool hasTangent = (channelMask & kVertexMaskTangent) != 0;
    // Tangents are handled only together with normals, as the channel sets chosen further down are
    // position, position with normal, and position with both. Other combinations go to the
    // per-channel loop in TransformBatchVertices.
    if ((channelMask & kVertexMaskPosition) == 0 || (hasTangent && !hasNormal))
        return false;
    const ChannelInfo& position = mesh.channels[kVertexChannelPosition];
    if (position.format != kChannelFormatFloat || position.dimension != 3)
        return false;
    const int stream = position.stream & 3;
    const uint32_t stride = mesh.streams[stream].stride;
    const auto inStream = [&](int channel, int format, int dimension) {
        const ChannelInfo& info = mesh.channels[channel];
        return info.IsValid() && (info.stream & 3) == stream && info.format == format && info.dimension == dimension;
    };
    // Twelve bytes is the size of the float3 position, so the normal has to start exactly where
    // the position ends. The kernel gets no separate pointer for normals and could not find them
    // elsewhere.
    if (hasNormal && (!inStream(kVertexChannelNormal, kChannelFormatFloat, 3) ||
                      mesh.channels[kVertexChannelNormal].offset != position.offset + 12))
        return false;
    if (hasTangent && !inStream(kVertexChannelTangent, kChannelFormatFloat, 4))
        return false;
    // The copied channels are passed to the kernel as one block, so this walk checks that they
    // touch. With colour at offset 24 (4 bytes) and the first texture coordinate at 28 (8 bytes),
    // the block runs from 24 to 36, which is 3 words. A stored channel that the mask leaves out
    // between two wanted ones makes a gap, and the kernel is not used.
    int copyStart = -1;
    int copyEnd = -1;
    for (int c : {kVertexChannelColor, kVertexChannelTexCoord0, kVertexChannelTexCoord1})
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const bool stored = c == kVertexChannelColor ? inStream(c, kChannelFormatColor, 1) || inStream(c, kChannelFormatColor, 4)
                                                     : inStream(c, kChannelFormatFloat, 2);
        const int offset = mesh.channels[c].offset;
        if (!stored || (copyEnd >= 0 && offset != copyEnd))
            return false;
        if (copyStart < 0)
            copyStart = offset;
        copyEnd = offset + GetDefaultChannelByteSize(c);
    }
    const int copiedWords = copyStart < 0 ? 0 : (copyEnd - copyStart) / 4;
    // The word count selects a kernel variant, so it may not exceed the table's limit. The stride
    // must hold at least the position (12 bytes), or the position and normal (24 bytes).
    if (copiedWords > kTransformVerticesMaxCopiedWords || stride % 4 != 0 || stride < (hasNormal ? 24u : 12u))
        return false;
    // Start of the record of firstVertex in its stream. The channel offsets added below are
    // relative to a record, so they apply to this pointer directly.
    const uint8_t* first = mesh.data + mesh.streams[stream].offset + size_t(firstVertex) * stride;
    const int channelSet = hasTangent ? 2 : hasNormal ? 1 : 0;
    // The first two arguments bound the source positions as a half-open range, which is how the
    // kernel learns the vertex count. The copy and tangent pointers are null when the mask has no
    // such channels.
    kTransformVertices[TransformVerticesVariant(channelSet, copiedWords)](
        first + position.offset, first + position.offset + size_t(vertexCount) * stride,
        copyStart < 0 ? nullptr : first + copyStart, reinterpret_cast<const Matrix4x4f*>(matrix), destination, stride,
        hasTangent ? first + mesh.channels[kVertexChannelTangent].offset : nullptr);
    return true;
}

int PrimitivesOfBatch(int topology, uint32_t indexCount)
{
    return GetPrimitiveCount(topology, static_cast<int>(indexCount));
}
} // namespace

// Allocates on first use, and again on the first use after FreeBatchIndexBuffer, so callers need
// no separate set-up step.
uint16_t* GetBatchIndexBuffer()
{
    if (s_BatchIndices == nullptr)
    {
        s_BatchIndices = static_cast<uint16_t*>(MallocWithLabel(kInitialBatchIndices * 2, 32, kMemVertexData));
        s_BatchIndexCapacity = kInitialBatchIndices;
    }
    return s_BatchIndices;
}

// Returns 0 until the buffer has been allocated; asking for the capacity does not allocate it.
uint32_t GetBatchIndexCapacity()
{
    return s_BatchIndexCapacity;
}

// Growing can move the buffer, so a pointer obtained before this call must not be used after it.
uint16_t* ReserveBatchIndices(uint32_t count)
{
    GetBatchIndexBuffer();
    if (count > s_BatchIndexCapacity)
    {
        // Doubles until the request fits: 50,000 indices take the capacity from 49,152 to 98,304.
        // Repeated small additions therefore reallocate rarely.
        uint32_t capacity = s_BatchIndexCapacity;
        while (capacity < count)
            capacity *= 2;
        s_BatchIndices = static_cast<uint16_t*>(ReallocWithLabel(s_BatchIndices, size_t(capacity) * 2, 32, kMemVertexData));
        s_BatchIndexCapacity = capacity;
    }
    return s_BatchIndices;
}

void FreeBatchIndexBuffer()
{
    if (s_BatchIndices != nullptr)
        FreeWithLabel(s_BatchIndices, kMemVertexData);
    // Clearing both values makes a second call harmless and lets GetBatchIndexBuffer start afresh.
    s_BatchIndices = nullptr;
    s_BatchIndexCapacity = 0;
}

// Worked example for strips: 0, 1, 2 into an empty buffer gives 0, 1, 2, 2 and counter 4.
// Appending 5, 6, 7 then adds the join 2, 5 and the strip 5, 6, 7, 7, so the counter ends at 10.
// The second strip starts at position 6, which is even. Values are copied without rebasing,
// because static meshes already index one shared VBO.
void AppendBatchIndices(uint16_t* destination, uint32_t& counter, const uint16_t* source, uint32_t count, bool isStrip)
{
    if (count == 0 || source == nullptr)
        return;
    if (isStrip && counter > 0)
        counter += WriteStripJoin(destination, counter, source[0]);
    std::memcpy(destination + counter, source, size_t(count) * 2);
    counter += count;
    // An odd strip gets its last index once more, so that the next strip starts on an even
    // position and keeps its winding.
    if (isStrip && (count & 1) != 0)
    {
        destination[counter] = destination[counter - 1];
        ++counter;
    }
}

// The counter is passed by value here, so the caller has to advance its own by the returned
// amount. The destination is the start of the whole batch, not the write position, because a strip
// join has to look back at the index before counter.
uint32_t AppendBatchIndicesWithBase(uint16_t* destination, uint32_t counter, const void* sourceBase, size_t byteOffset,
                                    uint32_t count, uint32_t firstVertex, uint32_t verticesWritten, bool isStrip)
{
    if (count == 0 || sourceBase == nullptr)
        return 0;
    const uint16_t* source = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(sourceBase) + byteOffset);
    // The subtraction may wrap, and the 16-bit addition below wraps back. With firstVertex 100 and
    // 40 vertices written, delta is 65,476, and source index 105 becomes 65,581, which truncates
    // to 45: the sixth vertex of this object, placed after the 40 already there.
    const uint16_t delta = static_cast<uint16_t>(verticesWritten - firstVertex);
    uint32_t written = 0;
    // The join uses the rebased first index, since that is the value the strip will start with.
    // The test on counter protects the read of the previous entry when earlier objects added
    // vertices but no indices.
    if (isStrip && verticesWritten > 0 && counter > 0)
        written = WriteStripJoin(destination, counter, static_cast<uint16_t>(source[0] + delta));
    uint16_t* out = destination + counter + written;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<uint16_t>(source[i] + delta);
    written += count;
    if (isStrip && (count & 1) != 0)
    {
        out[count] = out[count - 1];
        ++written;
    }
    return written;
}

// Strip 4, 5, 6 becomes the pairs 4, 5 and 5, 6, so each inner index is written twice and no join
// between strips is needed. Unlike AppendBatchIndicesWithBase, this writes from destination
// itself, so the caller passes the current write position.
uint32_t AppendLineStripAsLines(uint16_t* destination, const void* sourceBase, size_t byteOffset, uint32_t count,
                                uint32_t firstVertex, uint32_t verticesWritten)
{
    // A single index forms no segment. This test also keeps count - 1 in the return value from
    // wrapping when count is 0.
    if (count < 2 || sourceBase == nullptr)
        return 0;
    const uint16_t* source = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(sourceBase) + byteOffset);
    const uint16_t delta = static_cast<uint16_t>(verticesWritten - firstVertex);
    for (uint32_t i = 0; i + 1 < count; ++i)
    {
        destination[2 * i] = static_cast<uint16_t>(source[i] + delta);
        destination[2 * i + 1] = static_cast<uint16_t>(source[i + 1] + delta);
    }
    return 2 * (count - 1);
}

// Tries a kernel for the whole vertex first and falls back to a loop over channels that accepts
// other formats, streams and offsets. An invalid range returns 0 with nothing written.
uint32_t TransformBatchVertices(uint8_t* destination, const VertexBufferData& mesh, const float matrix[16], uint32_t firstVertex,
                                uint32_t vertexCount, uint32_t channelMask)
{
    // Comparing against the remaining vertices avoids the overflow that firstVertex + vertexCount
    // could have. For a mesh of 100 vertices, start 90 leaves 10, so a count of 20 is refused. The
    // first comparison must come before the subtraction, or that would wrap.
    if (destination == nullptr || mesh.data == nullptr || firstVertex > mesh.vertexCount ||
        vertexCount > mesh.vertexCount - firstVertex)
        return 0;
    if (vertexCount == 0)
        return 0;
    if (TransformWithKernel(destination, mesh, matrix, firstVertex, vertexCount, channelMask))
        return vertexCount;
    const uint32_t stride = GetDefaultVertexStride(channelMask);
    // The offsets depend only on the mask, so they are worked out once instead of for each vertex.
    uint32_t offsets[kVertexChannelCount];
    for (int c = 0; c < kVertexChannelCount; ++c)
        offsets[c] = GetDefaultChannelOffset(channelMask, c);

    uint32_t positionStride = 0, normalStride = 0, tangentStride = 0;
    // A null result here means the channel is absent, is not float or has too few components. The
    // loop below then zero-fills its slot in the output.
    const uint8_t* positions = FloatChannel(mesh, kVertexChannelPosition, 3, positionStride);
    const uint8_t* normals = FloatChannel(mesh, kVertexChannelNormal, 3, normalStride);
    const uint8_t* tangents = FloatChannel(mesh, kVertexChannelTangent, 4, tangentStride);

    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint32_t sourceVertex = firstVertex + v;
        uint8_t* out = destination + size_t(v) * stride;
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            if ((channelMask & (1u << c)) == 0)
                continue;
            uint8_t* at = out + offsets[c];
            const int bytes = GetDefaultChannelByteSize(c);
            float result[4];
            // How a case ends matters: continue moves on to the next channel with this one
            // complete, while break leaves the switch and reaches the zero fill after it. A new
            // case that writes data must end with continue, or its output is erased.
            switch (c)
            {
            case kVertexChannelPosition:
                if (positions == nullptr)
                    break;
                TransformPointTranslationFirst(matrix, reinterpret_cast<const float*>(positions + size_t(sourceVertex) * positionStride),
                                               result);
                std::memcpy(at, result, 12);
                continue;
            case kVertexChannelNormal:
                if (normals == nullptr)
                    break;
                TransformDirection(matrix, reinterpret_cast<const float*>(normals + size_t(sourceVertex) * normalStride), result);
                std::memcpy(at, result, 12);
                continue;
            case kVertexChannelTangent:
            {
                if (tangents == nullptr)
                    break;
                const float* t = reinterpret_cast<const float*>(tangents + size_t(sourceVertex) * tangentStride);
                TransformDirection(matrix, t, result);
                // The fourth component is not part of the direction, so it is carried over without
                // being transformed.
                result[3] = t[3];
                std::memcpy(at, result, 16);
                continue;
            }
            default:
            {
                // Colour and texture coordinates are copied as they are stored, as far as they go.
                const ChannelInfo& info = mesh.channels[c];
                const uint8_t* source = GetChannelDataPointer(mesh, c);
                if (source == nullptr)
                    break;
                const uint32_t sourceStride = mesh.streams[info.stream & 3].stride;
                // Copies no more than both the stored channel and the output slot hold. If 4 bytes
                // are stored for an 8-byte slot, the other 4 are cleared, so no stale chunk memory
                // is left in the vertex.
                const int have = std::min(GetChannelByteSize(info), bytes);
                std::memcpy(at, source + size_t(sourceVertex) * sourceStride, static_cast<size_t>(have));
                if (have < bytes)
                    std::memset(at + have, 0, static_cast<size_t>(bytes - have));
                continue;
            }
            }
            std::memset(at, 0, static_cast<size_t>(bytes));
        }
    }
    return vertexCount;
}

// Fills both buffers for one sprite, and each half is skipped on its own when its source is null.
// There is no capacity check here; DynamicBatchSprite makes sure of the room before calling.
void CopyIndicesWithBaseVertex(uint8_t* vertexDestination, uint16_t* indexDestination, uint32_t channelMask,
                               const BatchSpriteSource& sprite, const float matrix[16], uint32_t vertexCount,
                               const uint16_t* indices, uint32_t indexCount, uint32_t color, uint32_t baseVertex)
{
    const uint8_t* source = static_cast<const uint8_t*>(sprite.vertices);
    if (source != nullptr && vertexCount > 0)
    {
        Matrix4x4f m;
        std::memcpy(m.m_Data, matrix, sizeof(m.m_Data));
        // The position of a mask in this list is also its index in the kernel table, so the two
        // orders must agree. The match is exact: a mask with one channel more or fewer takes the
        // general loop.
        const uint32_t sets[3] = {kVertexMaskPosition | kVertexMaskColor | kVertexMaskTexCoord0,
                                  kVertexMaskPosition | kVertexMaskNormal | kVertexMaskColor | kVertexMaskTexCoord0,
                                  kVertexMaskPosition | kVertexMaskNormal | kVertexMaskColor | kVertexMaskTexCoord0 |
                                      kVertexMaskTangent};
        int kernel = -1;
        for (int s = 0; s < 3; ++s)
            if (channelMask == sets[s])
                kernel = s;
        if (kernel >= 0)
        {
            kTransformSpriteVertices[kernel](source, source + size_t(vertexCount) * kSpriteSourceStride, &m, vertexDestination,
                                             color);
        }
        else
        {
            const uint32_t stride = GetDefaultVertexStride(channelMask);
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                // A record is five floats: in[0] to in[2] are the position, and in[3] and in[4]
                // the texture coordinate.
                const float* in = reinterpret_cast<const float*>(source + size_t(v) * kSpriteSourceStride);
                uint8_t* out = vertexDestination + size_t(v) * stride;
                const float* M = matrix;
                for (int c = 0; c < kVertexChannelCount; ++c)
                {
                    if ((channelMask & (1u << c)) == 0)
                        continue;
                    uint8_t* at = out + GetDefaultChannelOffset(channelMask, c);
                    float f[4] = {0, 0, 0, 0};
                    switch (c)
                    {
                    case kVertexChannelPosition:
                        for (int r = 0; r < 3; ++r)
                            f[r] = (M[12 + r] + M[r] * in[0]) + (M[4 + r] * in[1] + M[8 + r] * in[2]);
                        std::memcpy(at, f, 12);
                        break;
                    case kVertexChannelNormal:
                        // The normal is the negated third axis of the matrix. It does not depend
                        // on the vertex, so the whole sprite gets the same one.
                        for (int r = 0; r < 3; ++r)
                            f[r] = -M[8 + r];
                        std::memcpy(at, f, 12);
                        break;
                    case kVertexChannelColor:
                        // Sprite records hold no colour, so the one passed by the caller is
                        // repeated in each vertex.
                        std::memcpy(at, &color, 4);
                        break;
                    case kVertexChannelTexCoord0:
                        std::memcpy(at, in + 3, 8);
                        break;
                    case kVertexChannelTexCoord1:
                        // The source has no second texture coordinate, so its slot is cleared
                        // instead of keeping what the chunk held before.
                        std::memset(at, 0, 8);
                        break;
                    case kVertexChannelTangent:
                        // Runs over four components, so the last one is M[3] - M[15]. For a matrix
                        // whose bottom row is 0, 0, 0, 1 that gives -1.
                        for (int r = 0; r < 4; ++r)
                            f[r] = M[r] - M[12 + r];
                        std::memcpy(at, f, 16);
                        break;
                    default:
                        break;
                    }
                }
            }
        }
    }
    // Sprite indices count from the sprite's own first vertex, so adding the vertices already in
    // the batch is enough. With 40 in place, indices 0, 1, 2 become 40, 41, 42.
    if (indices != nullptr)
        for (uint32_t i = 0; i < indexCount; ++i)
            indexDestination[i] = static_cast<uint16_t>(indices[i] + baseVertex);
}

// ---------------------------------------------------------------------------------------------

int GfxDeviceBatching::ChunkPrimitiveOfTopology(int topology)
{
    switch (topology)
    {
    case kPrimitiveTriangleStrip:
        return kDrawIndexedTriangleStrip;
    case kPrimitiveQuads:
        return kDrawIndexedQuadsAsTriangles;
    case kPrimitiveLines:
    case kPrimitiveLineStrip:
        return kDrawIndexedLines;
    case kPrimitivePoints:
        return kDrawIndexedPoints;
    // Plain triangles end here, and so does any topology not listed above.
    default:
        return kDrawIndexedTriangles;
    }
}

// Dividing before multiplying drops an incomplete quad: 10 indices are two whole quads and give
// 12. The line strip figure is an upper bound, since a strip of n indices expands to 2 × (n - 1).
uint32_t GfxDeviceBatching::ChunkIndexCapacity(int topology, uint32_t maxIndices)
{
    if (topology == kPrimitiveQuads)
        return maxIndices / 4 * 6;
    if (topology == kPrimitiveLineStrip)
        return maxIndices * 2;
    return maxIndices;
}

// Both End methods call this after their draw, so the time added runs from Begin to the end of the
// draw and includes whatever the caller did in between. The counters are read but not reset; the
// next Begin does that.
void GfxDeviceBatching::FinishBatchStats(uint32_t indexCount)
{
    GfxDeviceStats& stats = m_Device.GetFrameStats();
    stats.batches += 1;
    stats.batchedDrawCalls += static_cast<int>(m_ObjectCount);
    stats.batchingTime += GfxDevice::GetTicks() - m_StartTicks;
    stats.batchedVertices += static_cast<int>(m_VertexCount);
    stats.batchedTriangles += PrimitivesOfBatch(m_Topology, indexCount);
}

// A batch still open is reported and then abandoned: its counters are reset and its objects are
// not drawn.
bool GfxDeviceBatching::BeginStaticBatching(const VertexChannelBindings& channels, int topology)
{
    if (m_StaticOpen || m_DynamicOpen)
        ORVEL_ERROR("BeginStaticBatching: the previous batch was not ended");
    GetBatchIndexBuffer();
    m_StartTicks = GfxDevice::GetTicks();
    m_Channels = channels;
    m_IndexCount = m_VertexCount = m_ObjectCount = 0;
    m_Topology = topology;
    // Starting from the largest value lets the first mesh set the minimum. It also marks a batch
    // without meshes, which EndStaticBatching turns into 0.
    m_LowestVertex = 0xFFFFFFFFu;
    m_HighestVertex = 0;
    m_StaticOpen = true;
    m_DynamicOpen = false;
    return true;
}

int GfxDeviceBatching::StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const void* const* indexSource,
                                       size_t indexByteOffset, uint32_t indexCount)
{
    if (!m_StaticOpen)
    {
        ORVEL_ERROR("StaticBatchMesh outside BeginStaticBatching / EndStaticBatching");
        return 0;
    }
    // Checked before any counter changes, so a refused mesh leaves the batch as it was. A mesh
    // without indices needs no source and still counts as an object.
    if (indexCount > 0 && (indexSource == nullptr || *indexSource == nullptr))
    {
        ORVEL_ERROR("StaticBatchMesh: no index data");
        return static_cast<int>(m_ObjectCount);
    }
    m_VertexCount += vertexCount;
    m_LowestVertex = std::min(m_LowestVertex, firstVertex);
    // This is one past the last vertex of the mesh, so the range is half-open: a mesh of 24
    // vertices from 100 gives 124.
    m_HighestVertex = std::max(m_HighestVertex, firstVertex + vertexCount);
    // The three spare entries cover the worst case of a strip, two for the join and one for the
    // repeated last index. The buffer must be fetched again for each mesh, because growing may
    // have moved it.
    uint16_t* buffer = ReserveBatchIndices(m_IndexCount + indexCount + 3);
    if (indexCount > 0)
    {
        const uint16_t* source = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(*indexSource) + indexByteOffset);
        AppendBatchIndices(buffer, m_IndexCount, source, indexCount, m_Topology == kPrimitiveTriangleStrip);
    }
    return static_cast<int>(++m_ObjectCount);
}

// The matrix applies to the entire batch, so the merged meshes must share one transform. Without a
// matching Begin nothing is drawn or counted.
void GfxDeviceBatching::EndStaticBatching(VBO& vbo, const float worldMatrix[16], int transformType)
{
    if (!m_StaticOpen)
        return;
    m_Device.SetWorldMatrixAndType(worldMatrix, transformType);
    vbo.DrawCustomIndexed(m_Channels, GetBatchIndexBuffer(), m_IndexCount, m_Topology,
                          m_LowestVertex == 0xFFFFFFFFu ? 0 : m_LowestVertex, m_HighestVertex, m_VertexCount);
    FinishBatchStats(m_IndexCount);
    m_StaticOpen = false;
}

bool GfxDeviceBatching::BeginDynamicBatching(const VertexChannelBindings& channels, uint32_t channelMask, uint32_t maxVertices,
                                             uint32_t maxIndices, int topology)
{
    if (m_StaticOpen || m_DynamicOpen)
        ORVEL_ERROR("BeginDynamicBatching: the previous batch was not ended");
    // Cleared before the chunk is requested, so that the object counts as open only if GetChunk
    // succeeds. If it fails, adding objects reports an error and End does nothing.
    m_StaticOpen = m_DynamicOpen = false;
    m_StartTicks = GfxDevice::GetTicks();
    m_Channels = channels;
    m_IndexCount = m_VertexCount = m_ObjectCount = 0;
    m_Topology = topology;
    // Bits outside the known channels are dropped first. The stride, the chunk and the transforms
    // all use this same mask, which keeps their vertex layouts in agreement.
    m_ChannelMask = channelMask & kVertexMaskAll;
    m_Stride = GetDefaultVertexStride(m_ChannelMask);
    m_MaxVertices = maxVertices;
    // Converted to the number of indices that will be written, as quads and line strips take up
    // more than their source does.
    m_MaxIndices = ChunkIndexCapacity(topology, maxIndices);
    void* vertices = nullptr;
    void* indices = nullptr;
    m_DynamicOpen = m_Device.GetDynamicVBO().GetChunk(m_ChannelMask, maxVertices, m_MaxIndices,
                                                      ChunkPrimitiveOfTopology(topology), &vertices, &indices);
    m_VertexWrite = static_cast<uint8_t*>(vertices);
    m_IndexWrite = static_cast<uint16_t*>(indices);
    // With a limit of 0, the capacity checks turn away objects that need the missing buffer, and
    // the null pointer is not written through.
    if (m_IndexWrite == nullptr)
        m_MaxIndices = 0;
    if (m_VertexWrite == nullptr)
        m_MaxVertices = 0;
    return m_DynamicOpen;
}

int GfxDeviceBatching::DynamicBatchMesh(const BatchMeshSource& mesh, const float worldMatrix[16], uint32_t firstVertex,
                                        uint32_t vertexCount, const void* const* indexSource, size_t indexByteOffset,
                                        uint32_t indexCount)
{
    if (!m_DynamicOpen)
    {
        ORVEL_ERROR("DynamicBatchMesh outside BeginDynamicBatching / EndDynamicBatching");
        return 0;
    }
    const VertexBufferData* data = mesh.vertexData;
    // The same wrap-free range test as in TransformBatchVertices, made here before indices are
    // written. The transform below therefore cannot refuse the range and leave indices pointing at
    // unwritten vertices.
    if (data == nullptr || data->data == nullptr || firstVertex > data->vertexCount ||
        vertexCount > data->vertexCount - firstVertex || (indexCount > 0 && (indexSource == nullptr || *indexSource == nullptr)))
    {
        ORVEL_ERROR("DynamicBatchMesh: the mesh has no data for that vertex or index range");
        return static_cast<int>(m_ObjectCount);
    }
    // Only a strip writes more than its indices: two joins and an odd strip's repeated last index.
    uint32_t indexRoom = m_Topology == kPrimitiveTriangleStrip ? indexCount + 3 : indexCount;
    if (m_Topology == kPrimitiveQuads)
        indexRoom = indexCount / 4 * 6;
    else if (m_Topology == kPrimitiveLineStrip)
        indexRoom = indexCount > 1 ? 2 * (indexCount - 1) : 0;
    if (m_VertexCount + vertexCount > m_MaxVertices || (indexCount > 0 && m_IndexCount + indexRoom > m_MaxIndices))
    {
        ORVEL_ERROR("Dynamic batch is full: an object was left out of it");
        return static_cast<int>(m_ObjectCount);
    }

    uint32_t written = 0;
    if (m_Topology == kPrimitiveQuads)
    {
        const uint32_t triangleIndices = indexCount / 4 * 6;
        // Quads are first turned into triangles in a temporary list, so that the common append
        // routine can rebase them. At least 2 bytes are requested, so the size is not zero when
        // there is no whole quad.
        uint16_t* temporary =
            static_cast<uint16_t*>(MallocWithLabel(std::max<size_t>(size_t(triangleIndices) * 2, 2), 16, kMemTempAlloc));
        const uint16_t* quads = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(*indexSource) + indexByteOffset);
        ConvertQuadsToTriangles(quads, indexCount, temporary);
        // The write pointer moves along with m_IndexCount, so subtracting the count gives the
        // start of the chunk, which is what this function expects. The byte offset is 0 because it
        // was applied when the quads were read.
        written = AppendBatchIndicesWithBase(m_IndexWrite - m_IndexCount, m_IndexCount, temporary, 0, triangleIndices,
                                             firstVertex, m_VertexCount, false);
        FreeWithLabel(temporary, kMemTempAlloc);
    }
    else if (m_Topology == kPrimitiveLineStrip)
    {
        written = indexCount > 0 ? AppendLineStripAsLines(m_IndexWrite, *indexSource, indexByteOffset, indexCount, firstVertex,
                                                          m_VertexCount)
                                 : 0;
    }
    else if (indexCount > 0)
    {
        written = AppendBatchIndicesWithBase(m_IndexWrite - m_IndexCount, m_IndexCount, *indexSource, indexByteOffset,
                                             indexCount, firstVertex, m_VertexCount, m_Topology == kPrimitiveTriangleStrip);
    }
    TransformBatchVertices(m_VertexWrite, *data, worldMatrix, firstVertex, vertexCount, m_ChannelMask);
    // These advance last because the index step above needs the vertex count from before this
    // object as its base. The pointers and counters must move by the same amounts, or later
    // objects would be rebased to the wrong vertices.
    m_IndexWrite += written;
    m_VertexWrite += size_t(vertexCount) * m_Stride;
    m_IndexCount += written;
    m_VertexCount += vertexCount;
    return static_cast<int>(++m_ObjectCount);
}

// Indices are copied one for one, with no strip join and no expansion of quads or line strips. The
// room needed is therefore exactly indexCount, and the source must already suit the primitive kind
// of the chunk.
int GfxDeviceBatching::DynamicBatchSprite(const BatchSpriteSource& sprite, const float worldMatrix[16], uint32_t vertexCount,
                                          const uint16_t* indices, uint32_t indexCount, uint32_t color)
{
    if (!m_DynamicOpen)
    {
        ORVEL_ERROR("DynamicBatchSprite outside BeginDynamicBatching / EndDynamicBatching");
        return 0;
    }
    if (sprite.vertices == nullptr || (indexCount > 0 && indices == nullptr))
    {
        ORVEL_ERROR("DynamicBatchSprite: the sprite has no vertex or index data");
        return static_cast<int>(m_ObjectCount);
    }
    if (m_VertexCount + vertexCount > m_MaxVertices || m_IndexCount + indexCount > m_MaxIndices)
    {
        ORVEL_ERROR("Dynamic batch is full: an object was left out of it");
        return static_cast<int>(m_ObjectCount);
    }
    CopyIndicesWithBaseVertex(m_VertexWrite, m_IndexWrite, m_ChannelMask, sprite, worldMatrix, vertexCount, indices, indexCount,
                              color, m_VertexCount);
    m_IndexWrite += indexCount;
    m_VertexWrite += size_t(vertexCount) * m_Stride;
    m_IndexCount += indexCount;
    m_VertexCount += vertexCount;
    return static_cast<int>(++m_ObjectCount);
}

// The order is fixed: the chunk is released with the counts really written, which tells the
// dynamic VBO how much to draw, and the draw comes after. The identity matrix keeps vertices that
// were transformed on the CPU from being transformed a second time.
void GfxDeviceBatching::EndDynamicBatching(int transformType)
{
    if (!m_DynamicOpen)
        return;
    DynamicVBO& vbo = m_Device.GetDynamicVBO();
    vbo.ReleaseChunk(m_VertexCount, m_IndexCount);
    m_Device.SetWorldMatrixAndType(kIdentity, transformType);
    vbo.DrawChunk(m_Channels);
    // Quads and line strips were written as triangles and lines: count what was drawn.
    const int drawnTopology =
        m_Topology == kPrimitiveQuads ? kPrimitiveTriangles : m_Topology == kPrimitiveLineStrip ? kPrimitiveLines : m_Topology;
    // FinishBatchStats counts primitives from m_Topology, so the drawn topology stands in for the
    // call and the requested one is then put back.
    const int savedTopology = m_Topology;
    m_Topology = drawnTopology;
    FinishBatchStats(m_IndexCount);
    m_Topology = savedTopology;
    m_DynamicOpen = false;
}

// ---------------------------------------------------------------------------------------------
// Debug shapes

namespace
{
// Corner directions of length about 1: for the first, 0.607² + 0.795² is close to 1. Multiplying
// by a radius therefore gives the distance of the corners from the centre.
constexpr float kDodecahedron[20][3] = {
    {0.607f, 0, 0.795f},        {0.188f, 0.577f, 0.795f},    {-0.491f, 0.357f, 0.795f},  {-0.491f, -0.357f, 0.795f},
    {0.188f, -0.577f, 0.795f},  {0.982f, 0, 0.188f},         {0.795f, 0.577f, -0.188f},  {0.304f, 0.934f, 0.188f},
    {-0.304f, 0.934f, -0.188f}, {-0.795f, 0.577f, 0.188f},   {-0.982f, 0, -0.188f},      {-0.795f, -0.577f, 0.188f},
    {-0.304f, -0.934f, -0.188f}, {0.304f, -0.934f, 0.188f},  {0.795f, -0.577f, -0.188f}, {0.491f, 0.357f, -0.795f},
    {-0.188f, 0.577f, -0.795f}, {-0.607f, 0, -0.795f},       {-0.188f, -0.577f, -0.795f}, {0.491f, -0.357f, -0.795f},
};
// Twelve pentagons of three triangles each, every pentagon split as a fan from one of its corners.
// The first three triangles cover the face with corners 0 to 4.
constexpr uint8_t kDodecahedronTriangles[36][3] = {
    {0, 1, 2},    {0, 2, 3},    {0, 3, 4},    {0, 5, 6},    {0, 6, 7},    {0, 7, 1},    {1, 7, 8},    {1, 8, 9},
    {1, 9, 2},    {2, 9, 10},   {2, 10, 11},  {2, 11, 3},   {3, 11, 12},  {3, 12, 13},  {3, 13, 4},   {4, 13, 14},
    {4, 14, 5},   {4, 5, 0},    {15, 16, 8},  {15, 8, 7},   {15, 7, 6},   {16, 17, 10}, {16, 10, 9},  {16, 9, 8},
    {17, 18, 12}, {17, 12, 11}, {17, 11, 10}, {18, 19, 14}, {18, 14, 13}, {18, 13, 12}, {19, 15, 6},  {19, 6, 5},
    {19, 5, 14},  {15, 19, 18}, {15, 18, 17}, {15, 17, 16},
};
// Moves the faces, not the corners, out to the requested size. The top face lies at 0.795, and
// 0.795 × 1.258408 is about 1.0, so the flat sides are about size from the centre and the corners
// stick out to about 1.26 × size.
constexpr float kSphereRadiusScale = 1.258408f;
// Four consecutive corners form one quad, so the order of the rows matters. Corners are repeated
// because each face lists its own.
constexpr int8_t kBoxCorners[24][3] = {
    {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1},  {-1, -1, 1}, {1, -1, 1},   {1, 1, 1},   {-1, 1, 1},
    {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1},  {1, -1, -1}, {1, 1, -1},   {1, 1, 1},   {1, -1, 1},
    {-1, -1, -1}, {1, -1, -1}, {1, -1, 1},  {-1, -1, 1}, {1, 1, -1},  {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},
};
} // namespace

// The size is a half extent: a box of size 0.5 has edges of length 1 around (x, y, z), and the
// sphere treats it as a radius.
void DrawImmediateShape(GfxDevice& device, float x, float y, float z, float size, int shape)
{
    if (shape == 1)
    {
        const float r = size * kSphereRadiusScale;
        device.ImmediateBegin(kPrimitiveTriangles);
        // One zero normal is set ahead of the vertices, so the shape carries no facing information
        // for lighting.
        device.ImmediateNormal(0, 0, 0);
        for (const auto& triangle : kDodecahedronTriangles)
            for (uint8_t corner : triangle)
            {
                const float* d = kDodecahedron[corner];
                device.ImmediateVertex(x + r * d[0], y + r * d[1], z + r * d[2]);
            }
        device.ImmediateEnd();
        return;
    }
    if (shape == 0)
    {
        device.ImmediateBegin(kPrimitiveQuads);
        device.ImmediateNormal(0, 0, 0);
        for (const auto& corner : kBoxCorners)
            device.ImmediateVertex(x + corner[0] * size, y + corner[1] * size, z + corner[2] * size);
        device.ImmediateEnd();
        return;
    }
    ORVEL_FATAL_ERROR("Unknown ImmediateShape");
}
