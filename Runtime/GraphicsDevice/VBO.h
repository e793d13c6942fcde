#pragma once
// VBO: a drawing subsystem's geometry kept on the device: a vertex buffer of up to four
// interleaved streams plus a buffer of 16-bit indices. Made and destroyed through the device
// (GfxDevice::CreateVBO / DeleteVBO); every live buffer sits in the device's intrusive circular
// list (RegisterVBO), so that a lost context can re-create or mark all of them.
//
// Typical use by a mesh: SetVertexStreamMode per stream and SetIndicesDynamic, then
// UpdateVertexData and UpdateIndexData; each frame DrawVBO per sub-mesh; MapVertexStream, write,
// UnmapVertexStream to rewrite a stream (skinned meshes). IsVertexBufferLost or IsIndexBufferLost
// true means the owner must call the update operations once more. When IsUsingSourceVertices /
// IsUsingSourceIndices answer false, an owner that does not need its arrays may free them after
// the upload (calling UnloadSourceVertices): the buffer keeps what it draws from.
//
// The base class holds the stream layout and modes and answers the queries; it draws nothing.
// It is also the head of the device's list, which is why it is not abstract. BufferedVBO adds a
// packed CPU copy of the vertices (the ES 2.0 buffer's source). Main thread only.

#include "Runtime/Meshes/VertexData/VertexData.h"

#include <cstddef>
#include <cstdint>

class VertexChannelBindings;

// Indices given to UpdateIndexData: 16-bit values (may be null), their count, and bit
// (1 << topology) for the topology of every range drawn from them.
struct IndexBufferData
{
    const void* indices = nullptr;
    int count = 0;
    uint32_t topologyMask = 0;
};

// A mapped stream: the first byte of the stream and its layout.
struct VertexStreamData
{
    uint8_t* buffer = nullptr;
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
};

enum VertexStreamMode : uint8_t
{
    kStreamModeStatic = 0,
    kStreamModeWritable = 1, // rewritten now and then through MapVertexStream
    kStreamModeDynamic = 2,  // rewritten every frame (rotates over three buffers on ES 2.0)
};

class VBO
{
public:
    VBO();
    virtual ~VBO() { Unlink(); }
    VBO(const VBO&) = delete;
    VBO& operator=(const VBO&) = delete;

    // Takes the layout and bytes of the vertices (copied; the caller keeps its data).
    virtual void UpdateVertexData(const VertexBufferData& buffer);
    // Takes the indices (copied by the GLES buffers).
    virtual void UpdateIndexData(const IndexBufferData& buffer);
    // Draws indexCount indices from the buffer's indices, starting at byte firstIndexByte; the
    // topology is a GfxPrimitiveType; firstVertex / vertexCount are the range the indices use
    // (statistics). Quads are drawn as two triangles each (incomplete quads are dropped).
    virtual void DrawVBO(const VertexChannelBindings& channels, size_t firstIndexByte, uint32_t indexCount, int topology,
                         uint32_t firstVertex, uint32_t vertexCount);
    // Draws the caller's indices (not kept after the call) with this buffer's vertices.
    virtual void DrawCustomIndexed(const VertexChannelBindings& channels, const void* indices, uint32_t indexCount,
                                   int topology, uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t vertexCount);

    // Re-creates the API buffers from the kept data (ES 3.0 after a lost context).
    virtual void Recreate() {}
    // Hands out a stream for rewriting; false when it cannot be mapped (nothing is mapped then).
    // The base maps nothing.
    virtual bool MapVertexStream(VertexStreamData& outData, unsigned stream);
    virtual void UnmapVertexStream(unsigned stream);
    virtual bool IsVertexStreamMapped(unsigned stream) const;

    virtual bool IsVertexBufferLost() const { return false; }
    virtual bool IsIndexBufferLost() const { return false; }
    virtual bool IsUsingSourceVertices() const { return false; }
    virtual bool IsUsingSourceIndices() const { return false; }
    virtual void UnloadSourceVertices() {}

    // Ignored by every buffer kind here.
    virtual void SetStreamHint(bool) {}
    // A VertexStreamMode; streams outside 0..3 are ignored.
    virtual void SetVertexStreamMode(unsigned stream, int mode);
    virtual void SetIndicesDynamic(bool dynamic) { m_IndicesDynamic = dynamic; }
    virtual int GetRuntimeMemorySize() const { return 0; }
    // Forgets the API buffers without deleting them (ES 2.0 after a lost context).
    virtual void MarkBuffersLost() {}
    // Called once on a buffer that will receive GPU-skinned vertices in stream 0.
    virtual void MarkForGpuSkinning() {}

    // A stream has a mode when its mode is that one and it holds channels.
    bool HasStreamWithMode(int mode) const;
    int GetVertexStreamMode(unsigned stream) const { return stream < kMaxVertexStreams ? m_StreamModes[stream] : 0; }
    bool AreIndicesDynamic() const { return m_IndicesDynamic; }
    // One flag the buffer's creator may set after creation (a mesh hands over its own); no buffer
    // kind here reads it.
    void SetCreatorFlag(bool flag) { m_CreatorFlag = flag; }
    bool GetCreatorFlag() const { return m_CreatorFlag; }
    const StreamInfo& GetStream(unsigned stream) const { return m_Streams[stream & (kMaxVertexStreams - 1)]; }

    // --- The device's list ---
    bool IsInList() const { return m_Next != this; }
    VBO* GetNext() const { return m_Next; }
    VBO* GetPrev() const { return m_Prev; }
    // Inserts this element before position (at the end of a list when position is the head).
    void InsertBefore(VBO& position)
    {
        Unlink();
        m_Next = &position;
        m_Prev = position.m_Prev;
        position.m_Prev->m_Next = this;
        position.m_Prev = this;
    }
    void Unlink()
    {
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = this;
    }

protected:
    StreamInfo m_Streams[kMaxVertexStreams];
    uint8_t m_StreamModes[kMaxVertexStreams] = {};
    uint8_t m_IsStreamMapped[kMaxVertexStreams] = {};
    bool m_IndicesDynamic = false;
    bool m_CreatorFlag = false;

private:
    VBO* m_Prev;
    VBO* m_Next;
};

// A VBO with a packed CPU copy of the vertices: the streams chosen by a mode mask, one after
// another, each starting on a 16-byte boundary. Maps non-static streams into the copy.
class BufferedVBO : public VBO
{
public:
    BufferedVBO() = default;
    ~BufferedVBO() override;

    bool MapVertexStream(VertexStreamData& outData, unsigned stream) override;
    void UnmapVertexStream(unsigned stream) override;
    int GetRuntimeMemorySize() const override { return m_AllocatedSize; }
    void UnloadSourceVertices() override;

    // Bit (1 << mode) selects the streams of that mode.
    enum : uint32_t
    {
        kPackStatic = 1u << kStreamModeStatic,
        kPackWritable = 1u << kStreamModeWritable,
        kPackDynamic = 1u << kStreamModeDynamic,
        kPackAll = kPackStatic | kPackWritable | kPackDynamic,
    };
    // Copies the channel records and the selected streams of buffer into the copy (reallocated
    // only when its size changes).
    void PackVertexData(const VertexBufferData& buffer, uint32_t modeMask);
    void FreeCopy();

    const uint8_t* GetCopyData() const { return m_Data; }
    uint8_t* GetCopyData() { return m_Data; }
    int GetCopyDataSize() const { return m_DataSize; }
    uint32_t GetCopyVertexCount() const { return m_VertexCount; }
    const StreamInfo& GetPackedStream(unsigned stream) const { return m_PackedStreams[stream & (kMaxVertexStreams - 1)]; }
    const ChannelInfo& GetPackedChannel(int channel) const { return m_Channels[channel]; }

protected:
    ChannelInfo m_Channels[kVertexChannelCount];
    StreamInfo m_PackedStreams[kMaxVertexStreams];
    uint8_t* m_Data = nullptr;
    int32_t m_DataSize = 0;
    int32_t m_VertexCount = 0;
    int32_t m_AllocatedSize = 0;
};

// Primitives drawn by count indices of a topology (GfxPrimitiveType): triangles count / 3, strip
// count - 2, quads count / 4 × 2, lines count / 2, line strip count - 1, points count; 0 for
// anything else and never below 0.
int GetPrimitiveCount(int topology, int count);
// Writes count / 4 × 6 indices: each quad a, b, c, d as (a, b, c) and (a, c, d). Returns the number
// written.
uint32_t ConvertQuadsToTriangles(const uint16_t* quads, uint32_t count, uint16_t* triangles);
