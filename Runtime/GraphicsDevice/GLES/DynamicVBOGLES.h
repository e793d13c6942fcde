#pragma once
// The OpenGL ES streaming buffers (DynamicVBO.h has the chunk protocol).
//
// DynamicGLES2VBO writes chunks into client memory when the device prefers it for small dynamic
// data, or into rings of GL buffers: mapped rings of one orphaned buffer each when the device
// asks for mapped streaming, else small and large rings of 16 or 32 buffers written with
// glBufferSubData in turn, so that the CPU writes one buffer while the GPU may read earlier ones.
// It also lends its memory to the ES 2.0 mesh buffers and immediate mode as temporary memory,
// and owns the shared quad index buffer (16,380 quads, indices v+1, v+2, v, v+2, v+3, v).
//
// DynamicGLES3VBO maps pooled data buffers (DataBufferGLES30) for chunks of 1024 bytes and more
// when the device allows mapping streamed data, else writes staging arrays that are uploaded into
// pooled buffers at release (or drawn from client memory below 1024 bytes).
//
// Main thread only.

#include "Runtime/GraphicsDevice/DynamicVBO.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class DataBufferGLES30;

// Writes the indices of quads quads (six each: quad k of vertices v = 4k as v+1, v+2, v, v+2,
// v+3, v), as the quad index buffers and tables hold them.
void FillQuadIndices(uint16_t* indices, uint32_t quads);

// A ring of GL buffers of one target.
class BufferRingGLES
{
public:
    // size rounded up to a multiple of 8. Map mode: one buffer orphaned and mapped per write.
    BufferRingGLES(unsigned target, int size, int count, bool mapMode);
    ~BufferRingGLES();
    BufferRingGLES(const BufferRingGLES&) = delete;
    BufferRingGLES& operator=(const BufferRingGLES&) = delete;

    // Memory for a write of bytes (null when a mapping fails).
    void* BeginWrite(int bytes);
    // Uploads the written bytes (0: the pending size) and advances the ring.
    void EndWrite(int bytes);
    // After a lost context: new names and storage (the old names went with the context).
    void Recreate();

    unsigned GetTarget() const { return m_Target; }
    int GetCount() const { return static_cast<int>(m_Buffers.size()); }
    int GetNextPosition() const { return m_Next; }
    // The name of the buffer written last (0 before the first write).
    unsigned GetLastWrittenBuffer() const { return m_Last >= 0 ? m_Buffers[m_Last] : 0; }
    int GetBufferSize(int position) const { return m_Sizes[position]; }
    int GetNextBufferSize() const { return m_Sizes[m_Next]; }
    bool IsMapMode() const { return m_MapMode; }
    const uint8_t* GetStaging() const { return m_Staging; }

private:
    void CreateBuffers();
    void DestroyBuffers(bool deleteNames);

    unsigned m_Target;
    std::vector<unsigned> m_Buffers;
    std::vector<int> m_Sizes;
    int m_Size;
    bool m_MapMode;
    bool m_Mapped = false;
    int m_Next = 0;
    int m_Last = -1;
    uint8_t* m_Staging = nullptr;
    int m_StagingCapacity = 0;
    int m_Pending = 0;
};

class DynamicGLES2VBO final : public DynamicVBO
{
public:
    DynamicGLES2VBO();
    ~DynamicGLES2VBO() override;

    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveType, void** outVertices,
                  void** outIndices) override;
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const VertexChannelBindings& channels) override;
    void Recreate() override;

    // Temporary memory for the mesh buffers and immediate mode. target GL_ARRAY_BUFFER or
    // GL_ELEMENT_ARRAY_BUFFER. Without the client-memory preference, or when forceRing, the ring
    // of that target (chosen by size) begins a write and is remembered; otherwise the client
    // vertex or index memory grows to bytes and is returned. Null when the ring cannot map.
    void* GetTemporaryMemory(unsigned target, int bytes, bool forceRing);
    // Ends the write: 0 on the client-memory path; otherwise the remembered ring's last written
    // buffer (0 when none), and the ring is forgotten. bytes 0 = the size asked for.
    unsigned FinishTemporaryMemory(int bytes, bool forceRing);

    // The shared quad index buffer (made on first use).
    unsigned GetQuadIndexBuffer();
    // Client memory (null when the device does not prefer it).
    uint8_t* GetClientVertexMemory() const { return m_ClientVertices; }
    uint8_t* GetClientIndexMemory() const { return m_ClientIndices; }
    bool UsesClientMemory() const { return m_UseClientMemory; }

    // Tests: the rings (null when absent) and the chunk's choice.
    const BufferRingGLES* GetVertexRing(bool large) const { return large ? m_LargeVertexRing : m_SmallVertexRing; }
    const BufferRingGLES* GetIndexRing(bool large) const { return large ? m_LargeIndexRing : m_SmallIndexRing; }
    const BufferRingGLES* GetChunkVertexRing() const { return m_ChunkVertexRing; }
    const BufferRingGLES* GetChunkIndexRing() const { return m_ChunkIndexRing; }
    // The ring a write of bytes goes to: the small one unless it is missing (large), or its next
    // buffer at twice its size is below bytes or at least half the large ring's next buffer.
    static BufferRingGLES* ChooseRing(BufferRingGLES* small, BufferRingGLES* large, int bytes);

private:
    static uint8_t* GrowClientMemory(uint8_t* memory, int& capacity, int bytes);
    // Ends a write that will not be used (a mapped ring must be unmapped) and forgets the ring.
    static void CancelRingWrite(BufferRingGLES*& ring);

    const void* m_ChannelPointers[6] = {}; // per vertex channel
    BufferRingGLES* m_SmallVertexRing = nullptr;
    BufferRingGLES* m_LargeVertexRing = nullptr;
    BufferRingGLES* m_SmallIndexRing = nullptr;
    BufferRingGLES* m_LargeIndexRing = nullptr;
    BufferRingGLES* m_ChunkVertexRing = nullptr;
    BufferRingGLES* m_ChunkIndexRing = nullptr;
    BufferRingGLES* m_TemporaryRing = nullptr;
    unsigned m_QuadIndexBuffer = 0;
    uint8_t* m_ClientVertices = nullptr;
    int m_ClientVertexCapacity = 0;
    uint8_t* m_ClientIndices = nullptr;
    int m_ClientIndexCapacity = 0;
    bool m_UseClientMemory = false;
};

class DynamicGLES3VBO final : public DynamicVBO
{
public:
    DynamicGLES3VBO() = default;
    ~DynamicGLES3VBO() override;

    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveType, void** outVertices,
                  void** outIndices) override;
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const VertexChannelBindings& channels) override;
    void Recreate() override;

    // Tests: the current chunk's buffers (null when it lives in client memory).
    const DataBufferGLES30* GetChunkVertexBuffer() const { return m_VertexBuffer; }
    const DataBufferGLES30* GetChunkIndexBuffer() const { return m_IndexBuffer; }
    // Whether chunks may map pooled buffers on this device.
    static bool MappingAllowed();

private:
    void ResetChunk();

    std::vector<uint8_t> m_StagingVertices;
    std::vector<uint16_t> m_StagingIndices;
    DataBufferGLES30* m_VertexBuffer = nullptr;
    DataBufferGLES30* m_IndexBuffer = nullptr;
    DataBufferGLES30* m_QuadBuffer = nullptr;
    bool m_VertexMapped = false;
    bool m_IndexMapped = false;
};
