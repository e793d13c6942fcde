#pragma once
// MemoryDynamicVBO: a dynamic vertex buffer for tests and benchmarks whose chunks are plain memory,
// kept until the next chunk, so that a test can read what a drawing routine wrote. Each chunk's
// memory starts zeroed unless clearChunks is off (benchmarks, which only need the writes to land);
// failChunks refuses every chunk. A draw is recorded (vertex and index counts, primitive type) in
// drawn, or, with keepDraws off, only counted; a subclass that reads the chunk at its draw
// overrides DrawChunk.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/GraphicsDevice/DynamicVBO.h"

class MemoryDynamicVBO : public DynamicVBO
{
public:
    struct Drawn
    {
        uint32_t vertexCount, indexCount;
        int primitiveType;
    };

    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveType, void** outVertices,
                  void** outIndices) override
    {
        if (failChunks || !BeginChunk(channelMask, maxVertices, primitiveType, outVertices, outIndices))
            return false;
        const size_t bytes = size_t(maxVertices) * m_Stride;
        if (clearChunks)
        {
            vertices.assign(bytes, 0);
            indices.assign(maxIndices, 0);
        }
        else
        {
            if (vertices.size() < bytes)
                vertices.resize(bytes);
            if (indices.size() < maxIndices)
                indices.resize(maxIndices);
        }
        stride = m_Stride;
        m_ReservedVertices = maxVertices;
        m_ReservedIndices = maxIndices;
        m_Locked = true;
        *outVertices = vertices.data();
        if (outIndices != nullptr)
            *outIndices = indices.data();
        return true;
    }
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override
    {
        if (!BeginRelease(vertexCount, indexCount))
            return;
        m_VertexCount = vertexCount;
        m_IndexCount = indexCount;
        releasedVertices += vertexCount;
    }
    void DrawChunk(const VertexChannelBindings&) override
    {
        ++drawCount;
        drawnVertices += m_VertexCount;
        if (keepDraws)
            drawn.push_back({m_VertexCount, m_IndexCount, m_PrimitiveType});
    }

    // The position of vertex v of the last chunk (position is the first channel of the layout).
    const float* Position(uint32_t v) const { return reinterpret_cast<const float*>(vertices.data() + size_t(v) * stride); }

    bool clearChunks = true;
    bool failChunks = false;
    bool keepDraws = true;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t stride = 0;
    std::vector<Drawn> drawn;
    int64_t drawCount = 0;
    int64_t drawnVertices = 0;
    int64_t releasedVertices = 0;
};
