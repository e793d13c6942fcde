/*
 * Keeps stream layouts, modes and mapping flags for vertex buffers, and for the buffered kind a
 * packed copy of the vertices in system memory. Packing first lays out the selected streams, then
 * sizes the allocation, then copies the bytes; mapping a stream hands out a pointer into that
 * copy. Stream modes must therefore be set before packing, because they decide which streams are
 * included. Two helpers at the end count primitives and turn quad indices into triangles.
 */
#include "Runtime/GraphicsDevice/VBO.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// An element linked to itself is a list of one, so Unlink needs no null checks and IsInList can
// compare m_Next with this.
VBO::VBO() : m_Prev(this), m_Next(this)
{
}

void VBO::UpdateVertexData(const VertexBufferData& buffer)
{
    // Only the layouts are kept here, not the vertex bytes; HasStreamWithMode reads them.
    std::copy(std::begin(buffer.streams), std::end(buffer.streams), std::begin(m_Streams));
}

void VBO::UpdateIndexData(const IndexBufferData&)
{
}

void VBO::DrawVBO(const VertexChannelBindings&, size_t, uint32_t, int, uint32_t, uint32_t)
{
}

void VBO::DrawCustomIndexed(const VertexChannelBindings&, const void*, uint32_t, int, uint32_t, uint32_t, uint32_t)
{
}

bool VBO::MapVertexStream(VertexStreamData&, unsigned)
{
    return false;
}

void VBO::UnmapVertexStream(unsigned stream)
{
    if (stream < kMaxVertexStreams)
        m_IsStreamMapped[stream] = 0;
}

bool VBO::IsVertexStreamMapped(unsigned stream) const
{
    return stream < kMaxVertexStreams && m_IsStreamMapped[stream] != 0;
}

void VBO::SetVertexStreamMode(unsigned stream, int mode)
{
    if (stream < kMaxVertexStreams)
        m_StreamModes[stream] = static_cast<uint8_t>(mode);
}

bool VBO::HasStreamWithMode(int mode) const
{
    // The channel test is needed because modes start at 0, the static mode, and unused streams
    // would otherwise count as static.
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (m_StreamModes[s] == mode && m_Streams[s].channelMask != 0)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------

BufferedVBO::~BufferedVBO()
{
    FreeCopy();
}

void BufferedVBO::FreeCopy()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemVertexData);
    m_Data = nullptr;
    // Together with the null pointer, the zero size makes the next PackVertexData allocate again.
    m_AllocatedSize = 0;
}

void BufferedVBO::UnloadSourceVertices()
{
    FreeCopy();
}

void BufferedVBO::PackVertexData(const VertexBufferData& buffer, uint32_t modeMask)
{
    std::copy(std::begin(buffer.channels), std::end(buffer.channels), std::begin(m_Channels));
    size_t running = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& source = buffer.streams[s];
        StreamInfo& packed = m_PackedStreams[s];
        if ((modeMask & (1u << m_StreamModes[s])) != 0 && source.channelMask != 0)
        {
            packed = source;
            packed.offset = static_cast<uint32_t>(running);
            // Rounds each stream up to 16 bytes so the next one starts aligned: 10 vertices of
            // stride 12 take 120 bytes and advance the offset by 128.
            running += (static_cast<size_t>(source.stride) * buffer.vertexCount + 15) & ~size_t(15);
        }
        else
        {
            // Resets a stream that is not selected, so its layout from an earlier pack does not
            // linger.
            packed = StreamInfo();
        }
    }
    // The allocation is 16 bytes larger than the packed data, so 128 bytes of streams allocate
    // 144. It is never zero, even when no stream is selected.
    const int wanted = static_cast<int>(running) + 16;
    // With an unchanged size the block is reused and keeps its address and old contents.
    if (wanted != m_AllocatedSize || m_Data == nullptr)
    {
        FreeCopy();
        m_Data = static_cast<uint8_t*>(MallocWithLabel(static_cast<size_t>(wanted), 32, kMemVertexData));
        m_AllocatedSize = wanted;
    }
    m_DataSize = static_cast<int32_t>(running);
    m_VertexCount = static_cast<int32_t>(buffer.vertexCount);
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& packed = m_PackedStreams[s];
        // Without source data the layout and memory are still set up, so the streams can be filled
        // through mapping.
        if (packed.channelMask == 0 || buffer.data == nullptr)
            continue;
        const size_t bytes = static_cast<size_t>(packed.stride) * buffer.vertexCount;
        const size_t sourceOffset = buffer.streams[s].offset;
        // A source that claims more than it holds gives what it has; the rest stays as it was.
        const size_t available = buffer.dataSize > sourceOffset ? buffer.dataSize - sourceOffset : 0;
        std::memcpy(m_Data + packed.offset, buffer.data + sourceOffset, std::min(bytes, available));
    }
}

bool BufferedVBO::MapVertexStream(VertexStreamData& outData, unsigned stream)
{
    // Mapping also fails once the copy has been freed, for example after UnloadSourceVertices.
    if (stream >= kMaxVertexStreams || m_StreamModes[stream] == kStreamModeStatic || m_Data == nullptr)
        return false;
    const StreamInfo& packed = m_PackedStreams[stream];
    // Points straight into the copy, so it becomes invalid when the copy is freed or packing
    // reallocates it.
    outData.buffer = m_Data + packed.offset;
    outData.channelMask = packed.channelMask;
    outData.stride = packed.stride;
    outData.vertexCount = static_cast<uint32_t>(m_VertexCount);
    m_IsStreamMapped[stream] = 1;
    return true;
}

void BufferedVBO::UnmapVertexStream(unsigned stream)
{
    VBO::UnmapVertexStream(stream);
}

int GetPrimitiveCount(int topology, int count)
{
    int primitives = 0;
    switch (topology)
    {
    case kPrimitiveTriangles:
        primitives = count / 3;
        break;
    case kPrimitiveTriangleStrip:
        primitives = count - 2;
        break;
    case kPrimitiveQuads:
        // Dividing first drops an incomplete quad: 10 indices give 10 / 4 * 2 = 4 triangles, not
        // 5.
        primitives = count / 4 * 2;
        break;
    case kPrimitiveLines:
        primitives = count / 2;
        break;
    case kPrimitiveLineStrip:
        primitives = count - 1;
        break;
    case kPrimitivePoints:
        primitives = count;
        break;
    default:
        break;
    }
    // Strips shorter than one primitive go negative above, such as 1 - 2 = -1 for a triangle
    // strip, and end up as 0.
    return std::max(primitives, 0);
}

// The output needs room for six indices per whole quad and must not overlap the input, because
// writing runs ahead of reading. Ten indices give two quads and 12 written values; the last two
// are ignored.
uint32_t ConvertQuadsToTriangles(const uint16_t* quads, uint32_t count, uint16_t* triangles)
{
    const uint32_t quadCount = count / 4;
    for (uint32_t q = 0; q < quadCount; ++q)
    {
        const uint16_t* s = quads + 4 * q;
        uint16_t* d = triangles + 6 * q;
        // Quad 0, 1, 2, 3 becomes 0, 1, 2 and 0, 2, 3: both triangles share the diagonal and keep
        // the quad's winding.
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = s[0];
        d[4] = s[2];
        d[5] = s[3];
    }
    return quadCount * 6;
}
