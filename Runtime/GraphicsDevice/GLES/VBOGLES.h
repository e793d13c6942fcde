#pragma once
// The OpenGL ES vertex buffers: GLES2VBO (a packed CPU copy uploaded into one buffer object, or
// three rotating ones for dynamic streams, or drawn from client memory when it is small and the
// device prefers that) and GLES3VBO (one pooled data buffer per stream, rotating over three only
// when the pool reports the current one in use, plus a cache of eight vertex-array objects), and
// the attribute binding both use.
//
// Both buffers keep their own copy of the indices: quads are converted to triangles from it and
// client-memory draws read it, so the owner may free its index array after UpdateIndexData.
//
// Every draw goes through the device's BeforeDrawCall and is counted in its statistics (one draw
// call, the primitives as triangles and primitives, the vertices, the draw time). GL calls go
// through g_GL (GLESFunctions.h); mapping through the current entry-point table.
//
// The enabled-attribute masks are process-wide values of the main thread: code that enables
// attribute arrays behind the buffers' back (immediate mode) resets them with
// DisableAllVertexAttribArraysGLES2 / GLES3 first. Main thread only.

#include "Runtime/GraphicsDevice/VBO.h"

#include <cstdint>
#include <vector>

class DataBufferGLES30;
class GfxDeviceGLES;

inline constexpr int kMaxVertexAttributesGLES = 11;

// Where the buffers count their uploads in GfxDeviceStats::resourceCounters.
enum : int
{
    kStatVertexBufferUploads = 0,
    kStatVertexBufferBytes = 1,
    kStatIndexBufferUploads = 2,
    kStatIndexBufferBytes = 3,
};

// --- Attribute binding ---------------------------------------------------------------------------
// The attribute index of a shader vertex input: position 0, colour 1, normal 2, texture
// coordinates 0 to 7 (inputs 5 to 12) attributes 3 to 10; -1 for any other input.
int AttributeIndexOfInputGLES(int vertexInput);

// Per mesh channel: the pointer (an offset into the bound buffer, or a client address), stride,
// component count and GL type of a draw's source; pointer null and components 0 for an absent one.
struct VertexChannelSourceGLES
{
    const void* pointer[kVertexChannelCount] = {};
    int stride[kVertexChannelCount] = {};
    int components[kVertexChannelCount] = {};
    unsigned type[kVertexChannelCount] = {};
};

// ES 2.0: enables and points the arrays of the bindings' inputs (an array is enabled or disabled
// only when its bit of the remembered mask changes). missingChannels drops the default input of
// each channel the source lacks. Texture-coordinate generation from positions or normals binds
// those channels to attribute 3 + unit for the units that generate from them.
void SetupVertexAttributesGLES2(const GfxDeviceGLES& device, const VertexChannelBindings& channels,
                                const VertexChannelSourceGLES& source, uint32_t missingChannels);
// Disable arrays 0, 2, 1 and 3 + i for each texture unit below the attribute limit (ES 2.0), or
// every array below the limit (ES 3.0), and clear the remembered mask.
void DisableAllVertexAttribArraysGLES2();
void DisableAllVertexAttribArraysGLES3();
// The remembered mask of enabled arrays (tests and immediate mode).
uint32_t GetEnabledVertexAttribMaskGLES();

// ES 3.0 attribute record: per attribute index the buffer (null: client memory), offset (a byte
// offset into the buffer, or a client address; pointer-sized here), channel format, component
// count and stride.
struct VertexAttributeRecordGLES3
{
    struct Attribute
    {
        uintptr_t offset = 0;
        uint8_t format = 0;
        uint8_t components = 0;
        uint16_t stride = 0;
    };
    uint32_t enabledMask = 0;
    DataBufferGLES30* buffer[kMaxVertexAttributesGLES] = {};
    Attribute attributes[kMaxVertexAttributesGLES];

    bool operator==(const VertexAttributeRecordGLES3& other) const;
};
// The GL type of a channel format on ES 3.0 (GL_FLOAT, GL_HALF_FLOAT, GL_UNSIGNED_BYTE, GL_BYTE).
unsigned GLTypeOfChannelFormatGLES3(int format);
// Binds GL_ARRAY_BUFFER 0, then enables / disables arrays 0..10 by the record (against the
// remembered mask) and points each enabled one, binding its buffer when it differs from the
// previous attribute's. Leaves GL_ARRAY_BUFFER bound to the last buffer used.
void ApplyAttributeRecordGLES3(const VertexAttributeRecordGLES3& record);
// Adds the texture-coordinate generation attributes (3 + unit bound to the position or normal
// channel given) for units below min(maxTextureCoords, 8). position / normal: that channel's
// attribute as built for attribute 0 / 2 (not added when its components are 0).
void AddTexGenAttributesGLES3(const GfxDeviceGLES& device, uint32_t sourceMask, VertexAttributeRecordGLES3& record,
                              const VertexAttributeRecordGLES3::Attribute& position, DataBufferGLES30* positionBuffer,
                              const VertexAttributeRecordGLES3::Attribute& normal, DataBufferGLES30* normalBuffer);

// glDrawElements / glDrawArrays mode of a mesh topology (GfxPrimitiveType); quads map to
// GL_TRIANGLES (they are converted first).
unsigned GLModeOfTopology(int topology);

// --- OpenGL ES 2.0 -------------------------------------------------------------------------------
class GLES2VBO final : public BufferedVBO
{
public:
    GLES2VBO();
    ~GLES2VBO() override;

    void UpdateVertexData(const VertexBufferData& buffer) override;
    void UpdateIndexData(const IndexBufferData& buffer) override;
    void DrawVBO(const VertexChannelBindings& channels, size_t firstIndexByte, uint32_t indexCount, int topology,
                 uint32_t firstVertex, uint32_t vertexCount) override;
    void DrawCustomIndexed(const VertexChannelBindings& channels, const void* indices, uint32_t indexCount, int topology,
                           uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t vertexCount) override;
    void Recreate() override;
    bool MapVertexStream(VertexStreamData& outData, unsigned stream) override;
    void UnmapVertexStream(unsigned stream) override;
    bool IsVertexBufferLost() const override;
    bool IsIndexBufferLost() const override;
    bool IsUsingSourceVertices() const override { return m_VertexBuffers[0] == 0; }
    bool IsUsingSourceIndices() const override { return m_IndexBuffer == 0; }
    int GetRuntimeMemorySize() const override { return 0; }
    // Keeps the copy while draws (client memory) or rewrites (writable and dynamic streams) need it.
    void UnloadSourceVertices() override;
    void MarkBuffersLost() override;
    void DeleteBuffers();

    // Whether vertices / indices belong in a buffer object (else client memory).
    bool UseBufferForVertices() const;
    bool UseBufferForIndices() const;
    bool AreVerticesInBuffer() const { return m_VerticesInBuffer; }
    bool AreIndicesInBuffer() const { return m_IndicesInBuffer; }
    unsigned GetCurrentVertexBuffer() const { return m_VertexBuffers[m_CurrentBuffer]; }
    int GetVertexBufferCount() const { return m_BufferCount; }
    unsigned GetIndexBuffer() const { return m_IndexBuffer; }
    int GetIndexBufferSize() const { return m_IndexBufferSize; }

private:
    void UploadVertexBuffers(bool newStorage);
    void UploadIndexBuffer();
    void DeleteVertexBuffers();
    void DeleteIndexBuffer();
    void DrawInternal(const VertexChannelBindings& channels, const void* indices, uint32_t indexCount, int topology,
                      uint32_t vertexCount, int primitives);

    ChannelInfo m_SourceChannels[kVertexChannelCount];
    std::vector<uint16_t> m_Indices; // own copy of the indices last given
    unsigned m_VertexBuffers[3] = {};
    int m_BufferCount = 0;
    int m_CurrentBuffer = 0;
    unsigned m_IndexBuffer = 0;
    int m_IndexBufferSize = 0;
    unsigned m_VertexUsage;
    unsigned m_IndexUsage;
    bool m_VerticesInBuffer = true;
    bool m_IndicesInBuffer = true;
    bool m_WholeBufferMapped = false;
};

// --- OpenGL ES 3.0 -------------------------------------------------------------------------------
class GLES3VBO final : public VBO
{
public:
    static constexpr int kVertexArrayCacheSize = 8;

    GLES3VBO();
    ~GLES3VBO() override;

    void UpdateVertexData(const VertexBufferData& buffer) override;
    void UpdateIndexData(const IndexBufferData& buffer) override;
    void DrawVBO(const VertexChannelBindings& channels, size_t firstIndexByte, uint32_t indexCount, int topology,
                 uint32_t firstVertex, uint32_t vertexCount) override;
    void DrawCustomIndexed(const VertexChannelBindings& channels, const void* indices, uint32_t indexCount, int topology,
                           uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t vertexCount) override;
    void Recreate() override;
    bool MapVertexStream(VertexStreamData& outData, unsigned stream) override;
    void UnmapVertexStream(unsigned stream) override;
    bool IsUsingSourceVertices() const override { return false; }
    bool IsUsingSourceIndices() const override { return true; }
    int GetRuntimeMemorySize() const override;
    void DeleteBuffers();

    // Stream 0's current data buffer made ready to receive transform feedback: a buffer of another
    // kind is replaced by a transform-feedback one of stride × vertex count bytes; a buffer the
    // GPU may still read makes the stream advance to its next buffer (made or replaced likewise).
    // Its uploaded frame is set to the pool's frame. Null when stream 0 holds nothing.
    DataBufferGLES30* GetTransformFeedbackTarget();

    // Tests and GPU skinning.
    DataBufferGLES30* GetStreamBuffer(unsigned stream) const;
    int GetCurrentStreamBuffer(unsigned stream) const { return m_StreamData[stream & 3].current; }
    DataBufferGLES30* GetIndexDataBuffer() const { return m_IndexBuffer; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    int GetVertexArrayCount() const;

private:
    struct StreamBuffers
    {
        uint32_t channelMask = 0;
        uint32_t stride = 0;
        int current = 0;
        DataBufferGLES30* buffers[3] = {};
        uint8_t* cpuData = nullptr;
    };
    struct VertexArrayEntry;

    void ReleaseStream(StreamBuffers& stream);
    // UpdateVertexData of data laid out as the buffers are (same vertex count, streams and
    // channels, data present): writes it in place and returns true; false changes nothing.
    bool RefillVertexData(const VertexBufferData& buffer);
    void ClearVertexArrayCache();
    void BuildAttributeRecord(const VertexChannelBindings& channels, VertexAttributeRecordGLES3& record) const;
    unsigned FindOrCreateVertexArray(const VertexChannelBindings& channels);
    void DrawInternal(const VertexChannelBindings& channels, uintptr_t indexOffset, DataBufferGLES30* indexBuffer,
                      uint32_t indexCount, int topology, uint32_t vertexCount, int primitives);
    static int StreamUsageKind(int mode);

    StreamBuffers m_StreamData[kMaxVertexStreams];
    ChannelInfo m_Channels[kVertexChannelCount];
    uint32_t m_VertexCount = 0;
    std::vector<uint16_t> m_Indices;
    DataBufferGLES30* m_IndexBuffer = nullptr;
    VertexArrayEntry* m_VertexArrays = nullptr; // kVertexArrayCacheSize entries
    int m_NextVertexArray = 0;
};
