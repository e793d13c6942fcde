#pragma once
// Device batching and the immediate debug shapes, the same for every back end (they use only the
// device's own operations).
//
// Static batching: objects whose vertices already share one VBO have their indices merged into
// the process-wide batch index buffer and drawn by one DrawCustomIndexed. Dynamic batching: small
// objects are transformed on the CPU straight into a chunk of the device's DynamicVBO and drawn
// at once. One batch at a time: Begin, the objects, End.
//
// Capacity: the batch index buffer starts at 0x18000 bytes (49,152 indices) and grows when a
// static batch needs more. A dynamic batch holds what its Begin asked for; an object that does
// not fit is reported and left out of the batch (the call returns the count without it).
// Main thread only.

#include <cstddef>
#include <cstdint>

#include "Runtime/GraphicsDevice/VertexChannelBindings.h"

class GfxDevice;
class VBO;
struct VertexBufferData;

// A mesh's vertices as dynamic batching reads them.
struct BatchMeshSource
{
    const VertexBufferData* vertexData = nullptr;
};
// A sprite's vertices: 20-byte records, position (3 floats) and texture coordinate (2 floats).
struct BatchSpriteSource
{
    const void* vertices = nullptr;
};

// The shared batch index buffer (allocated on first call) and its capacity in indices.
uint16_t* GetBatchIndexBuffer();
uint32_t GetBatchIndexCapacity();
// Grows it to hold at least count indices (contents kept).
uint16_t* ReserveBatchIndices(uint32_t count);
// Frees it (device destruction and process exit).
void FreeBatchIndexBuffer();

// Copies count indices to destination + counter, counter advancing. Strips are joined: with
// indices already present, two degenerate indices come first (the last index again, then the
// first new one); a strip of odd length then gets its last index repeated, so that the next strip
// starts on an even position and keeps its winding. The destination must hold counter + count + 3.
void AppendBatchIndices(uint16_t* destination, uint32_t& counter, const uint16_t* source, uint32_t count, bool isStrip);
// The same with count indices read from source base + byte offset, each plus
// (verticesWritten - firstVertex); strips are joined when vertices were already written. Writes at
// destination + counter; returns the indices written (at most count + 3).
uint32_t AppendBatchIndicesWithBase(uint16_t* destination, uint32_t counter, const void* sourceBase, size_t byteOffset,
                                    uint32_t count, uint32_t firstVertex, uint32_t verticesWritten, bool isStrip);
// Expands a line strip of count indices into count - 1 line segments (2 indices each), each index
// plus (verticesWritten - firstVertex). Returns the indices written.
uint32_t AppendLineStripAsLines(uint16_t* destination, const void* sourceBase, size_t byteOffset, uint32_t count,
                                uint32_t firstVertex, uint32_t verticesWritten);
// Transforms positions, normals and tangents of vertexCount vertices from firstVertex by the
// matrix and copies the other channels of the mask, into destination in the default chunk
// layout of channelMask (DynamicVBO.h). Channels of the mask the mesh lacks are zero-filled.
// Returns the vertices written.
uint32_t TransformBatchVertices(uint8_t* destination, const VertexBufferData& mesh, const float matrix[16],
                                uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask);
// Writes the transformed sprite vertices (position, normal -M·z, colour, texture coordinate,
// tangent M·x - M·w as the mask has them, in the default layout) and the indices plus baseVertex.
void CopyIndicesWithBaseVertex(uint8_t* vertexDestination, uint16_t* indexDestination, uint32_t channelMask,
                               const BatchSpriteSource& sprite, const float matrix[16], uint32_t vertexCount,
                               const uint16_t* indices, uint32_t indexCount, uint32_t color, uint32_t baseVertex);

class GfxDeviceBatching
{
public:
    explicit GfxDeviceBatching(GfxDevice& device) : m_Device(device) {}

    bool BeginStaticBatching(const VertexChannelBindings& channels, int topology);
    int StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const void* const* indexSource, size_t indexByteOffset,
                        uint32_t indexCount);
    void EndStaticBatching(VBO& vbo, const float worldMatrix[16], int transformType);

    bool BeginDynamicBatching(const VertexChannelBindings& channels, uint32_t channelMask, uint32_t maxVertices,
                              uint32_t maxIndices, int topology);
    int DynamicBatchMesh(const BatchMeshSource& mesh, const float worldMatrix[16], uint32_t firstVertex,
                         uint32_t vertexCount, const void* const* indexSource, size_t indexByteOffset, uint32_t indexCount);
    int DynamicBatchSprite(const BatchSpriteSource& sprite, const float worldMatrix[16], uint32_t vertexCount,
                           const uint16_t* indices, uint32_t indexCount, uint32_t color);
    void EndDynamicBatching(int transformType);

    bool IsStaticBatchOpen() const { return m_StaticOpen; }
    bool IsDynamicBatchOpen() const { return m_DynamicOpen; }

    // The chunk primitive kind of a dynamic batch of a topology: triangles 0, strip 3, quads 6,
    // lines 4, points 5; a line strip is drawn as lines (4), each strip expanded into segments.
    static int ChunkPrimitiveOfTopology(int topology);
    // The index capacity asked of the chunk: quads maxIndices / 4 × 6, line strips 2 × maxIndices,
    // others maxIndices.
    static uint32_t ChunkIndexCapacity(int topology, uint32_t maxIndices);

private:
    void FinishBatchStats(uint32_t indexCount);

    GfxDevice& m_Device;
    VertexChannelBindings m_Channels;
    uint32_t m_IndexCount = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_ObjectCount = 0;
    int m_Topology = 0;
    uint32_t m_LowestVertex = 0xFFFFFFFFu;
    uint32_t m_HighestVertex = 0;
    uint8_t* m_VertexWrite = nullptr;
    uint16_t* m_IndexWrite = nullptr;
    uint32_t m_Stride = 0;
    uint32_t m_ChannelMask = 0;
    uint32_t m_MaxVertices = 0;
    uint32_t m_MaxIndices = 0;
    int64_t m_StartTicks = 0;
    bool m_StaticOpen = false;
    bool m_DynamicOpen = false;
};

// The debug shapes through the device's immediate mode: shape 0 a box of six quads, 1 a sphere
// (a dodecahedron of 36 triangles); any other shape reports "Unknown ImmediateShape".
void DrawImmediateShape(GfxDevice& device, float x, float y, float z, float size, int shape);
