/*
 * Computes the packed default vertex layout of a channel mask and keeps the lock and count state
 * that streaming buffers share. A derived GetChunk starts with BeginChunk and must then set
 * m_Locked and the reserved counts itself, since nothing here does; its ReleaseChunk starts with
 * BeginRelease, which checks against those values. The base holds no memory, so its own GetChunk
 * always fails.
 */
#include "Runtime/GraphicsDevice/DynamicVBO.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

#include <algorithm>

namespace
{
// The three arrays share the channel number as index. Colour is four bytes but has dimension 1, so
// a size can't be derived from the dimension alone.
constexpr int kDefaultByteSize[6] = {12, 12, 4, 8, 8, 16};
constexpr int kDefaultFormat[6] = {0, 0, 2, 0, 0, 0};
constexpr int kDefaultDimension[6] = {3, 3, 1, 2, 2, 4};

void ClearChunkPointers(void** outVertices, void** outIndices)
{
    if (outVertices != nullptr)
        *outVertices = nullptr;
    if (outIndices != nullptr)
        *outIndices = nullptr;
}
} // namespace

int GetDefaultChannelByteSize(int channel)
{
    return channel >= 0 && channel < 6 ? kDefaultByteSize[channel] : 0;
}

int GetDefaultChannelFormat(int channel)
{
    return channel >= 0 && channel < 6 ? kDefaultFormat[channel] : 0;
}

int GetDefaultChannelDimension(int channel)
{
    return channel >= 0 && channel < 6 ? kDefaultDimension[channel] : 0;
}

// Mask 0xD (channels 0, 2 and 3) gives 12 + 4 + 8 = 24 bytes.
uint32_t GetDefaultVertexStride(uint32_t channelMask)
{
    uint32_t stride = 0;
    for (int c = 0; c < 6; ++c)
        if ((channelMask & (1u << c)) != 0)
            stride += static_cast<uint32_t>(kDefaultByteSize[c]);
    return stride;
}

// Sums the present channels before this one: with mask 0xD, channel 3 starts at 12 + 4 = 16.
// Whether the channel itself is in the mask is not checked.
uint32_t GetDefaultChannelOffset(uint32_t channelMask, int channel)
{
    uint32_t offset = 0;
    for (int c = 0; c < channel && c < 6; ++c)
        if ((channelMask & (1u << c)) != 0)
            offset += static_cast<uint32_t>(kDefaultByteSize[c]);
    return offset;
}

bool DynamicVBO::CheckChunkSize(uint32_t maxVertices, int primitiveType)
{
    // The quad limit is 16380 quads of 4 vertices, 65520.
    const uint32_t limit = primitiveType == kDrawQuads ? kMaxQuadChunkVertices : kMaxChunkVertices;
    if (maxVertices <= limit)
        return true;
    ORVEL_ERROR("Dynamic vertex buffer: chunk of %u vertices exceeds the limit of %u", maxVertices, limit);
    return false;
}

bool DynamicVBO::GetChunk(uint32_t, uint32_t, uint32_t, int, void** outVertices, void** outIndices)
{
    ClearChunkPointers(outVertices, outIndices);
    return false;
}

bool DynamicVBO::BeginChunk(uint32_t channelMask, uint32_t maxVertices, int primitiveType, void** outVertices,
                            void** outIndices)
{
    ClearChunkPointers(outVertices, outIndices);
    if (m_Locked)
    {
        ORVEL_ERROR("GetChunk: the previous chunk was not released");
        return false;
    }
    if (outVertices == nullptr || !CheckChunkSize(maxVertices, primitiveType))
        return false;
    // Reached only when all checks pass, so a refused request leaves the previous chunk's state as
    // it was.
    m_PrimitiveType = primitiveType;
    m_ChannelMask = channelMask;
    m_Stride = GetDefaultVertexStride(channelMask);
    return true;
}

bool DynamicVBO::BeginRelease(uint32_t& vertexCount, uint32_t& indexCount)
{
    if (!m_Locked)
    {
        ORVEL_ERROR("ReleaseChunk without GetChunk");
        return false;
    }
    // Unlocked before the counts are checked, so an oversized release still ends the chunk.
    m_Locked = false;
    // Counts beyond the room asked for are cut to it (the rest was never backed by memory).
    if (vertexCount > m_ReservedVertices || indexCount > m_ReservedIndices)
    {
        ORVEL_ERROR("ReleaseChunk: %u vertices and %u indices written into room for %u and %u", vertexCount, indexCount,
                    m_ReservedVertices, m_ReservedIndices);
        vertexCount = std::min(vertexCount, m_ReservedVertices);
        indexCount = std::min(indexCount, m_ReservedIndices);
    }
    return true;
}

void DynamicVBO::ReleaseChunk(uint32_t vertexCount, uint32_t indexCount)
{
    m_Locked = false;
    m_VertexCount = vertexCount;
    m_IndexCount = indexCount;
    // The channel mask reads 0 after a release, while the stride is kept.
    m_ChannelMask = 0;
}

void DynamicVBO::DrawChunk(const VertexChannelBindings&)
{
}
