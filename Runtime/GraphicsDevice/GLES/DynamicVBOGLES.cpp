/*
 * Hands out short-lived vertex and index memory, sends what was written to GL, and draws it. A
 * chunk goes through GetChunk, ReleaseChunk and DrawChunk in that order; m_Locked keeps DrawChunk
 * from running while the caller still writes. The ES 2.0 class writes into client memory or into
 * rings of GL buffers, and can draw a released chunk repeatedly. The ES 3.0 class takes buffers
 * from the shared pool, keeps small chunks in staging vectors, and gives everything back after one
 * draw. Recreate restores either class after a lost context without deleting the old GL names.
 */
#include "Runtime/GraphicsDevice/GLES/DynamicVBOGLES.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GraphicsDevice/GLES/DataBufferGLES30.h"
#include "Runtime/GraphicsDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GLES/VBOGLES.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstring>

// Quad k of vertices v = 4k as v+1, v+2, v, v+2, v+3, v.
void FillQuadIndices(uint16_t* indices, uint32_t quads)
{
    for (uint32_t k = 0; k < quads; ++k)
    {
        // Indices are 16 bits wide, so the vertex numbers are distinct for at most 16384 quads:
        // the last of those has v = 65532 and reaches vertex 65535.
        const uint16_t v = static_cast<uint16_t>(4 * k);
        uint16_t* d = indices + 6 * k;
        d[0] = static_cast<uint16_t>(v + 1);
        d[1] = static_cast<uint16_t>(v + 2);
        d[2] = v;
        d[3] = static_cast<uint16_t>(v + 2);
        d[4] = static_cast<uint16_t>(v + 3);
        d[5] = v;
    }
}

namespace
{
// The allocation registry is keyed by pointer, so a GL name is turned into a made-up address: name
// 5 becomes 0xC0000005. The result is a key and must not be dereferenced.
const void* BufferKey(GLuint name)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(name | 0xC0000000u));
}

// Expects a value of zero or more and a positive multiple. RoundUp(2400, 1024) is 3423 / 1024 *
// 1024 = 3072; an exact multiple stays as it is.
int RoundUp(int value, int multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// The cast is unchecked, so this code may run only while the real device is the GLES one.
GfxDeviceGLES& Device()
{
    return static_cast<GfxDeviceGLES&>(GetRealGfxDevice());
}

// Quads count as not indexed because the caller supplies no indices for them; DrawChunk provides
// generated ones.
bool IsIndexedChunk(int type)
{
    return type != kDrawTriangleStrip && type != kDrawQuads;
}

// The device topology a chunk type is drawn with (the fixed-function program depends on it).
int TopologyOfChunk(int type)
{
    switch (type)
    {
    case kDrawTriangleStrip:
    case kDrawIndexedTriangleStrip:
        return kPrimitiveTriangleStrip;
    case kDrawIndexedLines:
        return kPrimitiveLines;
    case kDrawIndexedPoints:
        return kPrimitivePoints;
    default:
        return kPrimitiveTriangles;
    }
}

// Must agree with ComponentsOfDefaultChannel: a colour is four bytes, while the other channels are
// floats in their default dimension.
unsigned GLTypeOfDefaultChannel(int channel)
{
    return channel == kVertexChannelColor ? GL_UNSIGNED_BYTE : GL_FLOAT;
}

int ComponentsOfDefaultChannel(int channel)
{
    return channel == kVertexChannelColor ? 4 : GetDefaultChannelDimension(channel);
}

// Draws a released chunk: the GL call for its type, and the primitives it makes.
int DrawChunkElements(int type, uint32_t vertices, uint32_t indices, const void* indexPointer)
{
    switch (type)
    {
    case kDrawTriangleStrip:
        g_GL.DrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(vertices));
        // A strip of n vertices makes n - 2 triangles, so 5 give 3; the clamp keeps 0 or 1
        // vertices from giving a negative count, which callers take as an unknown type.
        return std::max(static_cast<int>(vertices) - 2, 0);
    case kDrawQuads:
        // Whole quads only: an incomplete one would reach vertices that were not written.
        g_GL.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertices / 4 * 6), GL_UNSIGNED_SHORT, indexPointer);
        // With 10 vertices, 10 / 4 = 2 whole quads are drawn from 12 indices, making 4 triangles;
        // the last 2 vertices are ignored.
        return static_cast<int>(vertices / 4 * 2);
    case kDrawIndexedTriangleStrip:
        g_GL.DrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(indices), GL_UNSIGNED_SHORT, indexPointer);
        return std::max(static_cast<int>(indices) - 2, 0);
    case kDrawIndexedLines:
        g_GL.DrawElements(GL_LINES, static_cast<GLsizei>(indices), GL_UNSIGNED_SHORT, indexPointer);
        return static_cast<int>(indices / 2);
    case kDrawIndexedPoints:
        g_GL.DrawElements(GL_POINTS, static_cast<GLsizei>(indices), GL_UNSIGNED_SHORT, indexPointer);
        return static_cast<int>(indices);
    case kDrawIndexedTriangles:
    case kDrawIndexedQuadsAsTriangles:
        g_GL.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices), GL_UNSIGNED_SHORT, indexPointer);
        return static_cast<int>(indices / 3);
    default:
        // Nothing was drawn for an unknown type; the negative result makes both DrawChunk methods
        // skip their statistics.
        return -1;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Buffer rings

BufferRingGLES::BufferRingGLES(unsigned target, int size, int count, bool mapMode)
    : m_Target(target), m_Size(RoundUp(std::max(size, 8), 8)), m_MapMode(mapMode)
{
    // At least one buffer has to exist, since map mode uses m_Buffers[0] and EndWrite takes a
    // remainder by the buffer count.
    m_Buffers.assign(static_cast<size_t>(std::max(count, 1)), 0);
    m_Sizes.assign(m_Buffers.size(), m_Size);
    // Staging memory is left out only when the ring can really map its buffer. A map-mode ring
    // without mapping support therefore still has staging, and a null m_Staging means "write
    // through a mapping" in the methods below.
    if (!(gGraphicsCaps.bufferMapping && g_glMapBufferOES != nullptr && m_MapMode))
    {
        m_Staging = static_cast<uint8_t*>(MallocWithLabel(static_cast<size_t>(m_Size), 32, kMemGfxDevice));
        // CreateBuffers uploads this block as the first contents of the GL buffers, so it must not
        // hold uninitialized bytes.
        std::memset(m_Staging, 0, static_cast<size_t>(m_Size));
        m_StagingCapacity = m_Size;
    }
    CreateBuffers();
}

BufferRingGLES::~BufferRingGLES()
{
    DestroyBuffers(true);
    if (m_Staging != nullptr)
        FreeWithLabel(m_Staging, kMemGfxDevice);
}

// Makes the GL names and resets the ring position. Both the constructor and Recreate use it, so it
// must work from m_Size and the staging block alone.
void BufferRingGLES::CreateBuffers()
{
    g_GL.GenBuffers(static_cast<GLsizei>(m_Buffers.size()), m_Buffers.data());
    std::fill(m_Sizes.begin(), m_Sizes.end(), m_Size);
    if (!m_MapMode)
    {
        // Without map mode each buffer gets its storage now, because EndWrite may later fill it
        // with BufferSubData, which needs existing storage. Reading m_Size bytes from staging is
        // within bounds, as its capacity starts at m_Size and only grows.
        for (GLuint name : m_Buffers)
        {
            g_GL.BindBuffer(m_Target, name);
            g_GL.BufferData(m_Target, m_Size, m_Staging, GL_STREAM_DRAW);
            // The key is cleared before it is registered, so a GL name has one entry carrying its
            // current size.
            UnregisterAllocation(BufferKey(name));
            RegisterAllocation(BufferKey(name), static_cast<size_t>(m_Size), this, __FILE__, __LINE__);
        }
    }
    g_GL.BindBuffer(m_Target, 0);
    m_Next = 0;
    // -1 marks that no buffer has been written since the names were made.
    m_Last = -1;
}

// Pass false after a lost context: the names died with it, and deleting them could hit objects of
// the new context that received the same numbers. Names are zeroed, so a second call skips them.
void BufferRingGLES::DestroyBuffers(bool deleteNames)
{
    for (GLuint& name : m_Buffers)
    {
        if (name == 0)
            continue;
        UnregisterAllocation(BufferKey(name));
        if (deleteNames)
            g_GL.DeleteBuffers(1, &name);
        name = 0;
    }
}

// A write in progress is dropped without an unmap, since its mapping belonged to the lost context.
// The staging block is ordinary memory and is kept.
void BufferRingGLES::Recreate()
{
    m_Mapped = false;
    m_Pending = 0;
    DestroyBuffers(false);
    CreateBuffers();
}

// Returns memory for at least the given number of bytes, or null when mapping fails. The pointer
// holds until EndWrite, which has to follow, and a later BeginWrite may move the staging block.
void* BufferRingGLES::BeginWrite(int bytes)
{
    bytes = std::max(bytes, 0);
    m_Pending = bytes;
    if (m_Staging != nullptr && m_StagingCapacity < bytes)
    {
        const int capacity = RoundUp(bytes, 8);
        m_Staging = static_cast<uint8_t*>(ReallocWithLabel(m_Staging, static_cast<size_t>(capacity), 32, kMemGfxDevice));
        m_StagingCapacity = capacity;
    }
    // A ring without map mode makes no GL call until EndWrite, where the target buffer is picked.
    if (!m_MapMode)
        return m_Staging;
    g_GL.BindBuffer(m_Target, m_Buffers[0]);
    if (m_Staging == nullptr)
    {
        // Orphan the buffer so the GPU keeps reading the old storage while this one is written.
        g_GL.BufferData(m_Target, bytes, nullptr, GL_STREAM_DRAW);
        void* mapped = g_glMapBufferOES(m_Target, GL_WRITE_ONLY_OES);
        // EndWrite unmaps only when this flag is set, so a failed mapping can still be ended; the
        // failure path also leaves the target unbound.
        m_Mapped = mapped != nullptr;
        if (!m_Mapped)
            g_GL.BindBuffer(m_Target, 0);
        return mapped;
    }
    // The old storage is dropped here; EndWrite gives the buffer new storage of the final size
    // along with the data.
    g_GL.BufferData(m_Target, 0, nullptr, GL_STREAM_DRAW);
    return m_Staging;
}

// Publishes the written bytes and makes their buffer the last written one. A count of zero or less
// stands for the size given to BeginWrite, which is what CancelRingWrite relies on.
void BufferRingGLES::EndWrite(int bytes)
{
    if (bytes <= 0)
        bytes = m_Pending;
    if (m_Staging != nullptr)
        bytes = std::min(bytes, m_StagingCapacity);
    if (m_MapMode)
    {
        g_GL.BindBuffer(m_Target, m_Buffers[0]);
        if (m_Staging == nullptr)
        {
            // Unmapping works on the buffer bound to the target, hence the bind above. The byte
            // count plays no part on this path, as the data is already in the mapped storage.
            if (m_Mapped && GLESEntries().glUnmapBuffer != nullptr)
                GLESEntries().glUnmapBuffer(m_Target);
            m_Mapped = false;
        }
        else
        {
            g_GL.BufferData(m_Target, bytes, m_Staging, GL_STREAM_DRAW);
        }
        g_GL.BindBuffer(m_Target, 0);
        m_Next = 0;
        m_Last = 0;
        m_Pending = 0;
        return;
    }
    // Moving on after each write leaves the buffers of earlier draws alone while the GPU may still
    // read them. In a ring of 32, a buffer is written again on the 32nd write after its last one.
    m_Last = m_Next;
    m_Next = (m_Next + 1) % static_cast<int>(m_Buffers.size());
    g_GL.BindBuffer(m_Target, m_Buffers[m_Last]);
    // A buffer that is too small gets new storage of exactly the written size: one of 8096 bytes
    // given 12288 holds 12288 from then on. With alternateBufferUpload storage is replaced on
    // every write, so the recorded size can also shrink.
    if (m_Sizes[m_Last] < bytes || gGraphicsCaps.alternateBufferUpload)
    {
        g_GL.BufferData(m_Target, bytes, m_Staging, GL_STREAM_DRAW);
        m_Sizes[m_Last] = bytes;
        UnregisterAllocation(BufferKey(m_Buffers[m_Last]));
        RegisterAllocation(BufferKey(m_Buffers[m_Last]), static_cast<size_t>(bytes), this, __FILE__, __LINE__);
    }
    else
    {
        // The storage is kept and only its start is overwritten; bytes after the written range
        // stay from earlier writes.
        g_GL.BufferSubData(m_Target, 0, bytes, m_Staging);
    }
    g_GL.BindBuffer(m_Target, 0);
    m_Pending = 0;
}

// ---------------------------------------------------------------------------------------------
// OpenGL ES 2.0

DynamicGLES2VBO::DynamicGLES2VBO()
{
    if (gGraphicsCaps.clientMemoryForSmallDynamicData)
    {
        m_UseClientMemory = true;
        m_ClientVertexCapacity = 8096;
        m_ClientVertices = static_cast<uint8_t*>(MallocWithLabel(8096, 32, kMemGfxDevice));
        m_ClientIndexCapacity = 4096;
        m_ClientIndices = static_cast<uint8_t*>(MallocWithLabel(4096, 32, kMemGfxDevice));
        // When indices may come from client memory too, no ring is needed at all. Otherwise the
        // rings are still made, for GetTemporaryMemory calls that force one.
        if (gGraphicsCaps.clientMemoryIndices)
            return;
    }
    // Mapped rings orphan their storage on each write, so a single buffer is enough. The large
    // rings stay unset here, and ChooseRing then returns the small one.
    if (gGraphicsCaps.mappedDynamicRings)
    {
        m_SmallVertexRing = new BufferRingGLES(GL_ARRAY_BUFFER, 32768, 1, true);
        m_SmallIndexRing = new BufferRingGLES(GL_ELEMENT_ARRAY_BUFFER, 8096, 1, true);
        return;
    }
    // These rings write through staging into fixed storage, so they need many buffers to rotate
    // through, and two size classes to keep small writes out of large buffers.
    m_SmallVertexRing = new BufferRingGLES(GL_ARRAY_BUFFER, 8096, 32, false);
    m_SmallIndexRing = new BufferRingGLES(GL_ELEMENT_ARRAY_BUFFER, 4096, 16, false);
    m_LargeVertexRing = new BufferRingGLES(GL_ARRAY_BUFFER, 32768, 32, false);
    m_LargeIndexRing = new BufferRingGLES(GL_ELEMENT_ARRAY_BUFFER, 16384, 32, false);
}

DynamicGLES2VBO::~DynamicGLES2VBO()
{
    if (m_ClientVertices != nullptr)
        FreeWithLabel(m_ClientVertices, kMemGfxDevice);
    if (m_ClientIndices != nullptr)
        FreeWithLabel(m_ClientIndices, kMemGfxDevice);
    delete m_SmallVertexRing;
    delete m_LargeVertexRing;
    delete m_SmallIndexRing;
    delete m_LargeIndexRing;
    if (m_QuadIndexBuffer != 0)
    {
        UnregisterAllocation(BufferKey(m_QuadIndexBuffer));
        g_GL.DeleteBuffers(1, &m_QuadIndexBuffer);
    }
}

// Picks by the size of the buffer each ring would write next. With 8096 and 32768, s is 16192: a
// write of 12288 goes to the small ring, and one of 17408 to the large. Once a small buffer has
// grown to 12288, s is 24576, no longer below 32768 / 2, so the large ring is taken on that turn.
BufferRingGLES* DynamicGLES2VBO::ChooseRing(BufferRingGLES* small, BufferRingGLES* large, int bytes)
{
    if (large == nullptr)
        return small;
    if (small == nullptr)
        return large;
    const int s = 2 * small->GetNextBufferSize();
    if (s < bytes || s >= large->GetNextBufferSize() / 2)
        return large;
    return small;
}

// Growing does not carry the contents over, and it invalidates pointers handed out earlier. The
// new capacity is written back through the reference.
uint8_t* DynamicGLES2VBO::GrowClientMemory(uint8_t* memory, int& capacity, int bytes)
{
    if (capacity >= bytes && memory != nullptr)
        return memory;
    if (memory != nullptr)
        FreeWithLabel(memory, kMemGfxDevice);
    capacity = bytes;
    return static_cast<uint8_t*>(MallocWithLabel(static_cast<size_t>(std::max(bytes, 1)), 32, kMemGfxDevice));
}

// Ends a write that will not be drawn, so that a mapped buffer does not stay mapped. The reference
// clears the caller's pointer, and DrawChunk then finds no ring to draw from.
void DynamicGLES2VBO::CancelRingWrite(BufferRingGLES*& ring)
{
    if (ring != nullptr)
        ring->EndWrite(0);
    ring = nullptr;
}

bool DynamicGLES2VBO::GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveType,
                               void** outVertices, void** outIndices)
{
    if (!BeginChunk(channelMask, maxVertices, primitiveType, outVertices, outIndices))
        return false;
    // A request for zero vertices still reserves room for 8, so the size below is not zero.
    if (maxVertices == 0)
        maxVertices = 8;
    m_ChunkVertexRing = nullptr;
    m_ChunkIndexRing = nullptr;
    // With a stride of 24, 100 vertices need 2400 bytes and reserve 3072. Coarse steps make client
    // memory grow less often.
    const int vertexBytes = RoundUp(static_cast<int>(m_Stride * maxVertices), 1024);
    if (m_UseClientMemory)
    {
        m_ClientVertices = GrowClientMemory(m_ClientVertices, m_ClientVertexCapacity, vertexBytes);
        *outVertices = m_ClientVertices;
    }
    else
    {
        m_ChunkVertexRing = ChooseRing(m_SmallVertexRing, m_LargeVertexRing, vertexBytes);
        void* memory = m_ChunkVertexRing != nullptr ? m_ChunkVertexRing->BeginWrite(vertexBytes) : nullptr;
        if (memory == nullptr)
        {
            CancelRingWrite(m_ChunkVertexRing);
            return false;
        }
        *outVertices = memory;
    }
    // The ring's reserve is rounded up, but a release is checked against what was asked: counts
    // beyond it would draw what the caller never wrote (or past the shared quad indices).
    m_ReservedVertices = maxVertices;
    m_ReservedIndices = 0;
    if (maxIndices != 0 && IsIndexedChunk(primitiveType))
    {
        // The vertex write has already begun, so each failure from here on has to cancel it before
        // returning.
        if (outIndices == nullptr)
        {
            CancelRingWrite(m_ChunkVertexRing);
            return false;
        }
        const int indexBytes = RoundUp(static_cast<int>(maxIndices * 2), 1024);
        if (m_UseClientMemory)
        {
            m_ClientIndices = GrowClientMemory(m_ClientIndices, m_ClientIndexCapacity, indexBytes);
            *outIndices = m_ClientIndices;
        }
        else
        {
            m_ChunkIndexRing = ChooseRing(m_SmallIndexRing, m_LargeIndexRing, indexBytes);
            void* memory = m_ChunkIndexRing != nullptr ? m_ChunkIndexRing->BeginWrite(indexBytes) : nullptr;
            if (memory == nullptr)
            {
                CancelRingWrite(m_ChunkIndexRing);
                CancelRingWrite(m_ChunkVertexRing);
                *outVertices = nullptr;
                return false;
            }
            *outIndices = memory;
        }
        // Stays 0 for chunk types without indices.
        m_ReservedIndices = maxIndices;
    }
    m_Locked = true;
    return true;
}

// Ends the ring writes with the bytes really used, so the unused part of the reserve is not
// uploaded, then works out where each channel begins.
void DynamicGLES2VBO::ReleaseChunk(uint32_t vertexCount, uint32_t indexCount)
{
    if (!BeginRelease(vertexCount, indexCount))
        return;
    m_VertexCount = vertexCount;
    m_IndexCount = indexCount;
    if (m_ChunkVertexRing != nullptr)
        m_ChunkVertexRing->EndWrite(static_cast<int>(m_Stride * vertexCount));
    if (m_ChunkIndexRing != nullptr)
        m_ChunkIndexRing->EndWrite(static_cast<int>(indexCount * 2));
    // A zero channel mask is the mark of "nothing to draw" that DrawChunk tests first.
    if (vertexCount == 0 || (IsIndexedChunk(m_PrimitiveType) && indexCount == 0))
    {
        m_ChannelMask = 0;
        return;
    }
    // With a ring the base is null, so each channel pointer is an offset into the bound buffer;
    // with client memory it is a real address. GL tells them apart by whether a vertex buffer is
    // bound.
    const uint8_t* base = m_UseClientMemory ? m_ClientVertices : nullptr;
    for (int c = 0; c < kVertexChannelCount; ++c)
        m_ChannelPointers[c] =
            (m_ChannelMask & (1u << c)) != 0 ? static_cast<const void*>(base + GetDefaultChannelOffset(m_ChannelMask, c)) : nullptr;
}

// Built on first use and shared by all quad chunks of this object, at 12 bytes a quad. It leaves
// the element array binding at 0, so DrawChunk has to call it before binding its own index buffer.
unsigned DynamicGLES2VBO::GetQuadIndexBuffer()
{
    if (m_QuadIndexBuffer != 0)
        return m_QuadIndexBuffer;
    std::vector<uint16_t> indices(kQuadIndexBufferQuads * 6);
    FillQuadIndices(indices.data(), kQuadIndexBufferQuads);
    const int bytes = static_cast<int>(indices.size() * 2);
    g_GL.GenBuffers(1, &m_QuadIndexBuffer);
    g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_QuadIndexBuffer);
    g_GL.BufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, indices.data(), GL_STATIC_DRAW);
    g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    UnregisterAllocation(BufferKey(m_QuadIndexBuffer));
    RegisterAllocation(BufferKey(m_QuadIndexBuffer), static_cast<size_t>(bytes), this, __FILE__, __LINE__);
    return m_QuadIndexBuffer;
}

void DynamicGLES2VBO::DrawChunk(const VertexChannelBindings& channels)
{
    if (m_ChannelMask == 0 || m_Locked)
        return;
    GfxDeviceGLES& device = Device();
    const GLuint vertexBuffer = m_ChunkVertexRing != nullptr ? m_ChunkVertexRing->GetLastWrittenBuffer() : 0;
    // Without client memory, buffer 0 would make GL read the channel offsets as addresses.
    if (!m_UseClientMemory && vertexBuffer == 0)
        return;
    GLuint indexBuffer = 0;
    const void* indexPointer = nullptr;
    if (m_PrimitiveType == kDrawQuads)
        indexBuffer = GetQuadIndexBuffer();
    else
    {
        indexBuffer = m_ChunkIndexRing != nullptr ? m_ChunkIndexRing->GetLastWrittenBuffer() : 0;
        // No ring buffer means the indices are in client memory. The pointer is also set for plain
        // strips, where DrawArrays does not use it.
        if (indexBuffer == 0)
            indexPointer = m_ClientIndices;
    }
    g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    g_GL.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    // The topology and the colour flag are set before BeforeDrawCall, because the program chosen
    // for the draw can depend on them.
    device.SetDrawTopology(TopologyOfChunk(m_PrimitiveType));
    device.SetFFVertexColorSupplied((m_ChannelMask & kVertexMaskColor) != 0);
    device.BeforeDrawCall(false);

    VertexChannelSourceGLES source;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((m_ChannelMask & (1u << c)) == 0)
            continue;
        source.pointer[c] = m_ChannelPointers[c];
        source.stride[c] = static_cast<int>(m_Stride);
        source.components[c] = ComponentsOfDefaultChannel(c);
        source.type[c] = GLTypeOfDefaultChannel(c);
    }
    // The last argument is the set of channels the shader bindings ask for but this chunk does not
    // contain.
    SetupVertexAttributesGLES2(device, channels, source, channels.GetChannelMask() & ~m_ChannelMask);

    // The ticks enclose the GL draw alone, so drawTime leaves out state and attribute setup.
    const int64_t start = GfxDevice::GetTicks();
    const int primitives = DrawChunkElements(m_PrimitiveType, m_VertexCount, m_IndexCount, indexPointer);
    const int64_t elapsed = GfxDevice::GetTicks() - start;
    if (primitives >= 0)
    {
        GfxDeviceStats& stats = device.GetFrameStats();
        stats.AddDrawCall(primitives, static_cast<int>(m_VertexCount), primitives);
        stats.drawTime += elapsed;
    }
}

void DynamicGLES2VBO::Recreate()
{
    // The quad buffer's name went with the context; it is made again on first use.
    if (m_QuadIndexBuffer != 0)
        UnregisterAllocation(BufferKey(m_QuadIndexBuffer));
    m_QuadIndexBuffer = 0;
    for (BufferRingGLES* ring : {m_SmallVertexRing, m_LargeVertexRing, m_SmallIndexRing, m_LargeIndexRing})
        if (ring != nullptr)
            ring->Recreate();
    // Chunks and temporary writes in progress are abandoned; the caller has to start again with
    // GetChunk. Client memory survives, as it does not belong to the context.
    m_ChunkVertexRing = m_ChunkIndexRing = m_TemporaryRing = nullptr;
    m_ChannelMask = 0;
    m_Locked = false;
}

// Lends memory for data outside the chunk calls, to be closed by FinishTemporaryMemory. It shares
// the rings and client blocks with GetChunk, so client memory from one is overwritten, or even
// freed, by the next call of the other.
void* DynamicGLES2VBO::GetTemporaryMemory(unsigned target, int bytes, bool forceRing)
{
    bytes = std::max(bytes, 0);
    m_TemporaryRing = nullptr;
    if (!m_UseClientMemory || forceRing)
    {
        m_TemporaryRing = target == GL_ELEMENT_ARRAY_BUFFER ? ChooseRing(m_SmallIndexRing, m_LargeIndexRing, bytes)
                                                            : ChooseRing(m_SmallVertexRing, m_LargeVertexRing, bytes);
        if (m_TemporaryRing != nullptr)
            return m_TemporaryRing->BeginWrite(bytes);
        // In client mode a forced request still falls back to client memory when no rings were
        // made.
        if (!m_UseClientMemory)
            return nullptr;
    }
    if (target == GL_ELEMENT_ARRAY_BUFFER)
    {
        m_ClientIndices = GrowClientMemory(m_ClientIndices, m_ClientIndexCapacity, bytes);
        return m_ClientIndices;
    }
    m_ClientVertices = GrowClientMemory(m_ClientVertices, m_ClientVertexCapacity, bytes);
    return m_ClientVertices;
}

// Returns the buffer that holds the data, or 0 when it is in client memory and the pointer from
// GetTemporaryMemory is to be used directly.
unsigned DynamicGLES2VBO::FinishTemporaryMemory(int bytes, bool)
{
    if (m_TemporaryRing == nullptr)
        return 0;
    m_TemporaryRing->EndWrite(bytes);
    const unsigned name = m_TemporaryRing->GetLastWrittenBuffer();
    m_TemporaryRing = nullptr;
    return name;
}

// ---------------------------------------------------------------------------------------------
// OpenGL ES 3.0

namespace
{
// Chunks below this size are drawn straight from the staging vectors, without a pooled buffer: 10
// vertices of 24 bytes make 240 and stay in client memory.
constexpr int kMinBufferedChunkBytes = 1024;
}

DynamicGLES3VBO::~DynamicGLES3VBO()
{
    ResetChunk();
}

// The flush entry point is required as well, because GetChunk maps with explicit flushing and the
// data would not be guaranteed to arrive without it.
bool DynamicGLES3VBO::MappingAllowed()
{
    return gGraphicsCaps.invalidatingBufferMaps && !gGraphicsCaps.noDynamicBufferMapping &&
           GLESEntries().glMapBufferRange != nullptr && GLESEntries().glFlushMappedBufferRange != nullptr;
}

// Returns everything the chunk holds. Buffers are unmapped before release, since the pool may pass
// them to another user. Clearing the vectors keeps their capacity for the next chunk.
void DynamicGLES3VBO::ResetChunk()
{
    if (m_VertexMapped && m_VertexBuffer != nullptr)
        m_VertexBuffer->Unmap();
    if (m_IndexMapped && m_IndexBuffer != nullptr)
        m_IndexBuffer->Unmap();
    m_VertexMapped = m_IndexMapped = false;
    DataBufferGLES30::Release(m_VertexBuffer);
    DataBufferGLES30::Release(m_IndexBuffer);
    DataBufferGLES30::Release(m_QuadBuffer);
    m_VertexBuffer = m_IndexBuffer = m_QuadBuffer = nullptr;
    m_StagingVertices.clear();
    m_StagingIndices.clear();
}

bool DynamicGLES3VBO::GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveType,
                               void** outVertices, void** outIndices)
{
    if (!BeginChunk(channelMask, maxVertices, primitiveType, outVertices, outIndices))
        return false;
    // A previous chunk that was never drawn still holds its buffers, so they go back first.
    ResetChunk();
    m_ReservedVertices = maxVertices;
    m_ReservedIndices = IsIndexedChunk(primitiveType) ? maxIndices : 0;
    const bool mapping = MappingAllowed();
    // Invalidating lets the driver discard the old contents instead of waiting for the GPU. With
    // explicit flushing, only ranges passed to FlushMapped are sure to reach the buffer.
    const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT;

    const int vertexBytes = RoundUp(static_cast<int>(m_Stride * maxVertices), 64);
    if (mapping && vertexBytes >= kMinBufferedChunkBytes)
    {
        m_VertexBuffer = GetDataBufferPool().Acquire(vertexBytes, kDataBufferVertexDynamic);
        // A newly made pool buffer has no storage yet, while a reused one is already large enough.
        m_VertexBuffer->EnsureStorage(vertexBytes);
        *outVertices = m_VertexBuffer->Map(0, vertexBytes, access);
        m_VertexMapped = *outVertices != nullptr;
        if (!m_VertexMapped)
        {
            // A failed mapping is not an error for the caller: the buffer goes back and the chunk
            // is written to staging memory instead.
            DataBufferGLES30::Release(m_VertexBuffer);
            m_VertexBuffer = nullptr;
        }
    }
    if (!m_VertexMapped)
    {
        m_StagingVertices.resize(static_cast<size_t>(vertexBytes));
        *outVertices = vertexBytes > 0 ? m_StagingVertices.data() : nullptr;
    }

    const int indexBytes = RoundUp(static_cast<int>(m_ReservedIndices * 2), 64);
    if (mapping && indexBytes >= kMinBufferedChunkBytes && outIndices != nullptr)
    {
        m_IndexBuffer = GetDataBufferPool().Acquire(indexBytes, kDataBufferIndexDynamic);
        m_IndexBuffer->EnsureStorage(indexBytes);
        *outIndices = m_IndexBuffer->Map(0, indexBytes, access);
        m_IndexMapped = *outIndices != nullptr;
        if (!m_IndexMapped)
        {
            DataBufferGLES30::Release(m_IndexBuffer);
            m_IndexBuffer = nullptr;
        }
    }
    if (!m_IndexMapped)
    {
        // The vector holds 16-bit indices, hence half the byte count; rounding to 64 keeps that
        // division exact.
        m_StagingIndices.resize(static_cast<size_t>(indexBytes / 2));
        if (outIndices != nullptr)
            *outIndices = indexBytes > 0 ? m_StagingIndices.data() : nullptr;
    }
    m_Locked = true;
    return true;
}

void DynamicGLES3VBO::ReleaseChunk(uint32_t vertexCount, uint32_t indexCount)
{
    if (!BeginRelease(vertexCount, indexCount))
        return;
    const int vertexBytes = static_cast<int>(m_Stride * vertexCount);
    if (m_VertexMapped)
    {
        // Flushes what was written and not the whole reserve: 50 vertices of 24 bytes are 1200,
        // flushed as 1216. This must come before Unmap, which ends the mapped range.
        m_VertexBuffer->FlushMapped(0, std::min(RoundUp(vertexBytes, 64), m_VertexBuffer->GetSize()));
        m_VertexBuffer->Unmap();
        m_VertexMapped = false;
    }
    else if (vertexBytes >= kMinBufferedChunkBytes)
    {
        // The data was staged, either because mapping was unavailable or because the mapping
        // failed, but it is large enough for a buffer. The storage is rounded up, while the upload
        // copies just the written bytes.
        const int bytes = RoundUp(vertexBytes, 64);
        m_VertexBuffer = GetDataBufferPool().Acquire(bytes, kDataBufferVertexDynamic);
        m_VertexBuffer->EnsureStorage(bytes);
        m_VertexBuffer->Upload(0, vertexBytes, m_StagingVertices.data());
    }
    const int indexBytes = static_cast<int>(indexCount * 2);
    if (m_IndexMapped)
    {
        m_IndexBuffer->FlushMapped(0, std::min(RoundUp(indexBytes, 64), m_IndexBuffer->GetSize()));
        m_IndexBuffer->Unmap();
        m_IndexMapped = false;
    }
    else if (indexBytes >= kMinBufferedChunkBytes)
    {
        const int bytes = RoundUp(indexBytes, 64);
        m_IndexBuffer = GetDataBufferPool().Acquire(bytes, kDataBufferIndexDynamic);
        m_IndexBuffer->EnsureStorage(bytes);
        m_IndexBuffer->Upload(0, indexBytes, m_StagingIndices.data());
    }
    m_VertexCount = vertexCount;
    m_IndexCount = indexCount;
    // DrawChunk draws nothing for an empty chunk but still returns its buffers.
    if (vertexCount == 0 || (IsIndexedChunk(m_PrimitiveType) && indexCount == 0))
        m_ChannelMask = 0;
}

void DynamicGLES3VBO::DrawChunk(const VertexChannelBindings& channels)
{
    if (m_Locked)
        return;
    if (m_ChannelMask == 0)
    {
        ResetChunk();
        return;
    }
    GfxDeviceGLES& device = Device();
    VertexAttributeRecordGLES3 record;
    // Attribute offsets count from the buffer's start when there is one, and otherwise from the
    // address of the staging vector.
    const uintptr_t base = m_VertexBuffer != nullptr ? 0 : reinterpret_cast<uintptr_t>(m_StagingVertices.data());
    // Describes one channel of the interleaved vertex. For a channel the chunk lacks it returns
    // false and leaves a default attribute, so no stale values remain.
    auto channelAttribute = [&](int channel, VertexAttributeRecordGLES3::Attribute& out) {
        out = VertexAttributeRecordGLES3::Attribute();
        if (channel < 0 || channel >= kVertexChannelCount || (m_ChannelMask & (1u << channel)) == 0)
            return false;
        out.format = static_cast<uint8_t>(GetDefaultChannelFormat(channel));
        out.components = static_cast<uint8_t>(ComponentsOfDefaultChannel(channel));
        out.offset = base + GetDefaultChannelOffset(m_ChannelMask, channel);
        out.stride = static_cast<uint16_t>(m_Stride);
        return true;
    };
    const uint32_t inputs = channels.GetInputMask();
    for (int a = 0; a < kMaxVertexAttributesGLES; ++a)
    {
        // Attributes 0, 1 and 2 are vertex, colour and normal; from 3 on the input is the
        // attribute number plus 2, so attribute 3 reads input 5.
        const int input = a == 0 ? kVertexInputVertex : a == 1 ? kVertexInputColor : a == 2 ? kVertexInputNormal : a + 2;
        if ((inputs & (1u << input)) == 0)
            continue;
        if (channelAttribute(channels.GetChannelOfInput(input), record.attributes[a]))
        {
            record.buffer[a] = m_VertexBuffer;
            record.enabledMask |= 1u << a;
        }
    }
    // Position and normal are looked up apart from the shader inputs, because generated texture
    // coordinates can need them as a source.
    VertexAttributeRecordGLES3::Attribute position, normal;
    channelAttribute(kVertexChannelPosition, position);
    channelAttribute(kVertexChannelNormal, normal);
    AddTexGenAttributesGLES3(device, channels.GetChannelMask(), record, position, m_VertexBuffer, normal, m_VertexBuffer);

    device.SetDrawTopology(TopologyOfChunk(m_PrimitiveType));
    device.SetFFVertexColorSupplied(channels.GetChannelOfInput(kVertexInputColor) == kShaderChannelColor);
    device.BeforeDrawCall(false);
    ApplyAttributeRecordGLES3(record);

    const void* indexPointer = nullptr;
    if (m_PrimitiveType == kDrawQuads)
    {
        const uint32_t quads = m_VertexCount / 4;
        std::vector<uint16_t> indices(quads * 6);
        FillQuadIndices(indices.data(), quads);
        // Unlike the ES 2.0 class, each quad chunk gets its own index buffer: 10 vertices make 2
        // quads, 12 indices and 24 bytes. Allocate replaces the storage, so what a reused buffer
        // held does not matter.
        m_QuadBuffer = GetDataBufferPool().Acquire(static_cast<int>(quads * 12), kDataBufferIndexStatic);
        m_QuadBuffer->Allocate(static_cast<int>(quads * 12), indices.data());
        g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_QuadBuffer->GetBuffer());
    }
    else if (m_IndexBuffer != nullptr)
        g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer->GetBuffer());
    else
    {
        // With no element buffer bound, GL takes the index pointer as an address in client memory.
        g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        indexPointer = m_StagingIndices.empty() ? nullptr : m_StagingIndices.data();
    }
    const int primitives = DrawChunkElements(m_PrimitiveType, m_VertexCount, m_IndexCount, indexPointer);
    // The marks must precede ResetChunk: Release reads the used frame to decide whether a buffer
    // waits in flight or can be reused at once.
    if (m_QuadBuffer != nullptr)
        m_QuadBuffer->MarkUsed();
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->MarkUsed();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->MarkUsed();
    g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (primitives >= 0)
        device.GetFrameStats().AddDrawCall(primitives, static_cast<int>(m_VertexCount), primitives);
    // The chunk's memory goes back: a second draw of it would read nothing valid.
    ResetChunk();
    // A further DrawChunk without a new chunk then takes the early exit and draws nothing.
    m_ChannelMask = 0;
}

void DynamicGLES3VBO::Recreate()
{
    // The flags have to be cleared before ResetChunk, which would otherwise call Unmap on buffers
    // of the lost context.
    m_VertexMapped = m_IndexMapped = false; // the mappings went with the context
    ResetChunk();
    m_ChannelMask = 0;
    m_Locked = false;
}
