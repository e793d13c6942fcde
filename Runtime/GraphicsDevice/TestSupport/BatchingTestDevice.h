#pragma once
// BatchingTestDevice: the null device with the real batching operations (GfxDeviceBatching) over a
// dynamic buffer in memory that keeps what each chunk received (MemoryDynamicVBO.h), and a vertex
// buffer that records the draws it is asked for. For tests and benchmarks of the renderers'
// multi-draw.

#include "Runtime/GraphicsDevice/TestSupport/MemoryDynamicVBO.h"
#include "Runtime/GraphicsDevice/GfxDeviceBatching.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/VBO.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A vertex buffer that records its draws: sub-mesh ranges (DrawVBO) and merged index lists
// (DrawCustomIndexed, the static batches).
class RecordingBatchVBO : public VBO
{
public:
    void DrawVBO(const VertexChannelBindings&, size_t firstIndexByte, uint32_t indexCount, int, uint32_t, uint32_t) override
    {
        rangeDraws.push_back({firstIndexByte, indexCount});
    }
    void DrawCustomIndexed(const VertexChannelBindings&, const void* indexData, uint32_t indexCount, int, uint32_t, uint32_t,
                           uint32_t) override
    {
        const uint16_t* first = static_cast<const uint16_t*>(indexData);
        customDraws.emplace_back(first, first + indexCount);
    }
    std::vector<std::pair<size_t, uint32_t>> rangeDraws;
    std::vector<std::vector<uint16_t>> customDraws;
};

class BatchingTestDevice : public GfxNullDevice
{
public:
    DynamicVBO& GetDynamicVBO() override { return dynamicVBO; }

    bool BeginStaticBatching(const VertexChannelBindings& channels, int topology) override
    {
        return m_Batching.BeginStaticBatching(channels, topology);
    }
    int StaticBatchMesh(int firstVertex, int vertexCount, const void* const* indexSource, size_t indexByteOffset,
                        int indexCount) override
    {
        return m_Batching.StaticBatchMesh(static_cast<uint32_t>(firstVertex), static_cast<uint32_t>(vertexCount), indexSource,
                                          indexByteOffset, static_cast<uint32_t>(indexCount));
    }
    void EndStaticBatching(VBO& vbo, const float worldMatrix[16], int transformType) override
    {
        m_Batching.EndStaticBatching(vbo, worldMatrix, transformType);
        endedTypes.push_back(transformType);
    }
    bool BeginDynamicBatching(const VertexChannelBindings& channels, uint32_t channelMask, int maxVertices, int maxIndices,
                              int topology) override
    {
        return m_Batching.BeginDynamicBatching(channels, channelMask, static_cast<uint32_t>(maxVertices),
                                               static_cast<uint32_t>(maxIndices), topology);
    }
    int DynamicBatchMesh(const BatchMeshSource& mesh, const float worldMatrix[16], int firstVertex, int vertexCount,
                         const void* const* indexSource, size_t indexByteOffset, int indexCount) override
    {
        return m_Batching.DynamicBatchMesh(mesh, worldMatrix, static_cast<uint32_t>(firstVertex),
                                           static_cast<uint32_t>(vertexCount), indexSource, indexByteOffset,
                                           static_cast<uint32_t>(indexCount));
    }
    int DynamicBatchSprite(const BatchSpriteSource& sprite, const float worldMatrix[16], int vertexCount, const uint16_t* indices,
                           int indexCount, uint32_t color) override
    {
        return m_Batching.DynamicBatchSprite(sprite, worldMatrix, static_cast<uint32_t>(vertexCount), indices,
                                             static_cast<uint32_t>(indexCount), color);
    }
    void EndDynamicBatching(int transformType) override
    {
        m_Batching.EndDynamicBatching(transformType);
        endedTypes.push_back(transformType);
    }

    MemoryDynamicVBO dynamicVBO;
    // The transform type each ended batch was drawn with.
    std::vector<int> endedTypes;

private:
    GfxDeviceBatching m_Batching {*this};
};
