#pragma once
// DynamicVBO: the device's streaming buffer for geometry made anew every frame (immediate shapes,
// dynamic batches, particles, GUI quads), written one chunk at a time:
//
//     void* vertices; void* indices;
//     if (vbo.GetChunk(mask, maxVertices, maxIndices, kDrawIndexedTriangles, &vertices, &indices))
//     {
//         ... write at most maxVertices vertices (default layout of mask) and maxIndices indices ...
//         vbo.ReleaseChunk(verticesWritten, indicesWritten);
//         vbo.DrawChunk(bindings); // optional, at most once
//     }
//
// GetChunk false means nothing may be written (and no ReleaseChunk follows). A chunk released
// with no vertices, or with no indices for an indexed type, is not drawn.
//
// Chunk size limits (both back ends): a chunk holds at most kMaxChunkVertices vertices (16-bit
// indices) and a quad chunk at most kMaxQuadChunkVertices (the shared quad index buffer holds
// 16,380 quads); GetChunk reports a larger request and returns false.
//
// The device owns one instance (GfxDevice::GetDynamicVBO, made on first request). This base is
// also the stand-in of a device without streaming buffers: it holds nothing and GetChunk fails.
// Main thread only.

#include <cstdint>

class VertexChannelBindings;

// Chunk primitive types (they differ from the mesh topologies).
enum DynamicVBOPrimitive : int
{
    kDrawIndexedTriangles = 0,
    kDrawTriangleStrip = 1, // not indexed
    kDrawQuads = 2,         // 4 vertices a quad, not indexed (the shared quad indices)
    kDrawIndexedTriangleStrip = 3,
    kDrawIndexedLines = 4,
    kDrawIndexedPoints = 5,
    kDrawIndexedQuadsAsTriangles = 6, // indexed triangles (dynamic batching of quads)
    kDrawPrimitiveCount = 7
};

// Default layout of a chunk vertex: the channels present in the mask, in channel order, packed:
// position float3 (12 bytes), normal float3 (12), colour 4 unsigned bytes (4), first and second
// texture coordinate float2 (8 each), tangent float4 (16).
int GetDefaultChannelByteSize(int channel);
int GetDefaultChannelFormat(int channel);
int GetDefaultChannelDimension(int channel);
// Bytes per vertex of the default layout of a mask, and a channel's offset within that vertex.
uint32_t GetDefaultVertexStride(uint32_t channelMask);
uint32_t GetDefaultChannelOffset(uint32_t channelMask, int channel);

class DynamicVBO
{
public:
    static constexpr uint32_t kMaxChunkVertices = 65536;
    static constexpr uint32_t kMaxQuadChunkVertices = 65520;
    static constexpr uint32_t kQuadIndexBufferQuads = 16380;

    DynamicVBO() = default;
    virtual ~DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Room for maxVertices vertices in the default layout of channelMask and maxIndices 16-bit
    // indices; primitiveType is a DynamicVBOPrimitive. outIndices gets null for the types without
    // indices. maxVertices 0 reserves 8 vertices on ES 2.0 and gives no vertex pointer on ES 3.0.
    // False while a chunk is still locked, for an oversized request, or when the memory cannot be
    // had (a ring whose mapping fails); the base has no memory and always answers false.
    virtual bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveType,
                          void** outVertices, void** outIndices);
    // The counts actually written (counts beyond the room asked for are reported and cut).
    virtual void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount);
    // Draws the released chunk with the current program's channel bindings.
    virtual void DrawChunk(const VertexChannelBindings& channels);
    // Re-creates the API buffers after a lost context.
    virtual void Recreate() {}

    bool IsLocked() const { return m_Locked; }
    uint32_t GetChunkChannels() const { return m_ChannelMask; }
    uint32_t GetChunkStride() const { return m_Stride; }
    uint32_t GetChunkVertexCount() const { return m_VertexCount; }
    uint32_t GetChunkIndexCount() const { return m_IndexCount; }

    // False (with "Dynamic vertex buffer: chunk of %u vertices exceeds the limit of %u" reported)
    // when the request is larger than the chunk limits above.
    static bool CheckChunkSize(uint32_t maxVertices, int primitiveType);

protected:
    // What every device's GetChunk starts with: the out pointers are cleared, then false while the
    // previous chunk is locked (reported), without a vertex pointer, or for an oversized request
    // (CheckChunkSize); otherwise the chunk's type, channels and stride are taken.
    bool BeginChunk(uint32_t channelMask, uint32_t maxVertices, int primitiveType, void** outVertices, void** outIndices);
    // What every device's ReleaseChunk starts with: false without a locked chunk (reported);
    // otherwise the chunk is unlocked and counts beyond its room are reported and cut to it.
    bool BeginRelease(uint32_t& vertexCount, uint32_t& indexCount);

    int m_PrimitiveType = 0; // a DynamicVBOPrimitive
    uint32_t m_ChannelMask = 0;
    uint32_t m_Stride = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
    // Room the current chunk has (counts released beyond it are cut to it).
    uint32_t m_ReservedVertices = 0;
    uint32_t m_ReservedIndices = 0;
    bool m_Locked = false;
};
