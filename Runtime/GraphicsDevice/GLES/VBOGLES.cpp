/*
 * Uploads vertex and index data to GL buffer objects and draws from them, once for OpenGL ES 2.0
 * and once for ES 3.0. The ES 2.0 class packs all streams into one block, kept in one buffer, in a
 * ring of three when a stream is dynamic, or in client memory when small. The ES 3.0 class gives
 * each stream its own ring of pooled buffers plus a CPU copy, and caches vertex arrays keyed by
 * the ring positions. Both turn quads into triangles before drawing and end in a DrawInternal that
 * sets attributes, lets the device prepare its state and calls glDrawElements. File-level state
 * tracks which attributes are enabled on the default vertex array, so that array must be bound
 * whenever the tracking helpers run.
 */
#include "Runtime/GraphicsDevice/GLES/VBOGLES.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GraphicsDevice/GLES/DataBufferGLES30.h"
#include "Runtime/GraphicsDevice/GLES/DynamicVBOGLES.h"
#include "Runtime/GraphicsDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstring>

namespace
{
// Arrays enabled on the current context's default vertex array (both kinds share it: only one
// device's context is current at a time, and each device resets it when it invalidates state).
uint32_t s_EnabledAttributes = 0;

// Input kind served by attribute index 0..10.
constexpr int kInputOfAttribute[kMaxVertexAttributesGLES] = {
    kVertexInputVertex, kVertexInputColor, kVertexInputNormal, 5, 6, 7, 8, 9, 10, 11, 12};

// The default input a missing channel takes away: channel 0 input 1, 1 input 3, 2 input 2,
// 3 input 5, 4 input 6, 5 input 7.
constexpr int kDefaultInputOfChannel[kVertexChannelCount] = {1, 3, 2, 5, 6, 7};

// Turns a GL buffer name into a pointer-shaped key for the allocation registry by setting the two
// top bits of 32: name 5 becomes 0xC0000005. The key is only an identifier and must never be
// dereferenced.
const void* BufferKey(GLuint name)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(name | 0xC0000000u));
}

// Drops the old entry of the same name first, because a buffer keeps its name when glBufferData
// gives it new storage. Without that the registry would be handed the same key twice, for instance
// on each index upload.
void RegisterBuffer(GLuint name, size_t size, const void* owner)
{
    UnregisterAllocation(BufferKey(name));
    RegisterAllocation(BufferKey(name), size, owner, __FILE__, __LINE__);
}

// The cast is unchecked: the code here may only run while the real device is a GLES one.
GfxDeviceGLES& Device()
{
    return static_cast<GfxDeviceGLES&>(GetRealGfxDevice());
}

// Issues a GL call only when the wanted state differs from the tracked one. The tracking describes
// the default vertex array, so calling this with another vertex array bound would change that
// array and leave the mask wrong.
void SetAttributeEnabled(int attribute, bool enable)
{
    const uint32_t bit = 1u << attribute;
    if (enable == ((s_EnabledAttributes & bit) != 0))
        return;
    if (enable)
        g_GL.EnableVertexAttribArray(static_cast<GLuint>(attribute));
    else
        g_GL.DisableVertexAttribArray(static_cast<GLuint>(attribute));
    // Flipping the bit is enough, since the early return above has ruled out that it already holds
    // the wanted value.
    s_EnabledAttributes ^= bit;
}

// Adds one draw call to the frame's statistics, with the ticks the caller measured around
// glDrawElements. That is the CPU time of the call, not the time the GPU spends drawing.
void CountDraw(GfxDeviceGLES& device, int primitives, uint32_t vertexCount, int64_t ticks)
{
    GfxDeviceStats& stats = device.GetFrameStats();
    stats.AddDrawCall(primitives, static_cast<int>(vertexCount), primitives);
    stats.drawTime += ticks;
}

// Counts one upload and its bytes under the vertex or the index counters. Uploads made while no
// device exists are left uncounted, as there are no frame statistics to add to.
void CountUpload(bool vertices, int bytes)
{
    if (!IsGfxDevice())
        return;
    GfxDeviceStats& stats = GetGfxDevice().GetFrameStats();
    stats.resourceCounters[vertices ? kStatVertexBufferUploads : kStatIndexBufferUploads] += 1;
    stats.resourceCounters[vertices ? kStatVertexBufferBytes : kStatIndexBufferBytes] += bytes;
}

// Set on the first report and not cleared here, so a draw that fails every frame logs a single
// error.
bool s_ReportedNoTemporaryMemory = false;
void ReportNoTemporaryMemoryOnce()
{
    if (s_ReportedNoTemporaryMemory)
        return;
    s_ReportedNoTemporaryMemory = true;
    ORVEL_ERROR("Vertex buffer draw skipped: no temporary index memory available");
}

// Index copies of the GLES buffers are 16-bit; a byte offset into them must be even and the range
// inside the copy.
bool IndexRangeInside(size_t firstIndexByte, uint32_t indexCount, size_t copySize)
{
    // An odd byte offset would start in the middle of a 16-bit index.
    if ((firstIndexByte & 1) != 0)
        return false;
    // From here on everything is counted in indices. With a copy of 12 indices, byte offset 12
    // gives first = 6, so a count of 6 fits and 7 does not. Testing first against copySize before
    // subtracting keeps the unsigned difference from wrapping, and no sum is formed that could
    // overflow.
    const size_t first = firstIndexByte / 2;
    return first <= copySize && indexCount <= copySize - first;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Attribute binding

int AttributeIndexOfInputGLES(int vertexInput)
{
    // The inverse of kInputOfAttribute: inputs 5 to 12 map to attributes 3 to 10, so input 7 gives
    // 5. Any other input without a case of its own gives -1. The two mappings have to be changed
    // together.
    switch (vertexInput)
    {
    case kVertexInputVertex:
        return 0;
    case kVertexInputColor:
        return 1;
    case kVertexInputNormal:
        return 2;
    default:
        return vertexInput >= 5 && vertexInput <= 12 ? vertexInput - 2 : -1;
    }
}

// Returns the tracked mask without asking GL. Attributes enabled inside the cached vertex arrays
// of the ES 3.0 path are not part of it.
uint32_t GetEnabledVertexAttribMaskGLES()
{
    return s_EnabledAttributes;
}

// Works in two passes: it first decides for each attribute which channel feeds it, then applies
// enables and pointers. The caller must already have bound the vertex buffer, because
// glVertexAttribPointer records the current GL_ARRAY_BUFFER binding; with buffer 0 bound the
// source pointers are client addresses instead of offsets.
void SetupVertexAttributesGLES2(const GfxDeviceGLES& device, const VertexChannelBindings& channels,
                                const VertexChannelSourceGLES& source, uint32_t missingChannels)
{
    // Inputs whose default channel the buffer lacks are removed up front. If channel 4 is missing,
    // for example, input 6 is cleared and attribute 4 ends up disabled instead of reading
    // unrelated memory.
    uint32_t inputs = channels.GetInputMask();
    for (int c = 0; c < kVertexChannelCount; ++c)
        if ((missingChannels & (1u << c)) != 0)
            inputs &= ~(1u << kDefaultInputOfChannel[c]);

    // Bit a is set when attribute a gets a valid source; whatever stays clear is disabled in the
    // last loop.
    uint32_t wanted = 0;
    struct Pointer
    {
        int channel;
        bool normalized;
    } pointers[kMaxVertexAttributesGLES];
    for (int a = 0; a < kMaxVertexAttributesGLES; ++a)
    {
        // Channel -1 means no source; it is set before the checks so that each early continue
        // leaves a defined entry.
        pointers[a].channel = -1;
        const int input = kInputOfAttribute[a];
        if ((inputs & (1u << input)) == 0 || a >= std::max(gGraphicsCaps.maxVertexAttributes, 0))
            continue;
        const int channel = channels.GetChannelOfInput(input);
        // Zero components mark a channel the caller did not fill in, either because the buffer has
        // none or because its format has no GL type.
        if (channel < 0 || channel >= kVertexChannelCount || source.components[channel] == 0)
            continue;
        pointers[a].channel = channel;
        // Attribute 1 is normalized whatever its type, attributes from 2 up only when they hold
        // signed bytes, and attribute 0 not at all, so byte positions keep their integer values.
        pointers[a].normalized = a == 1 || (a >= 2 && source.type[channel] == GL_BYTE);
        wanted |= 1u << a;
    }

    // Texture-coordinate generation feeds the position or normal as the unit's coordinates.
    const uint32_t sourceMask = channels.GetChannelMask();
    // Eight units at most, since unit 7 already lands on attribute 10, the last one of the input
    // table.
    const int units = std::min(gGraphicsCaps.maxTextureUnits, 8);
    const bool fromPositions = device.IsPositionRequiredForTexGenAny() && (sourceMask & kVertexMaskPosition) != 0;
    const bool fromNormals = device.IsNormalRequiredForTexGenAny() && (sourceMask & kVertexMaskNormal) != 0;
    // This runs after the ordinary assignment on purpose: a generated unit replaces whatever
    // texture coordinate was chosen for its attribute above.
    if (fromPositions || fromNormals)
    {
        for (int unit = 0; unit < units; ++unit)
        {
            // Texture coordinates start behind position, colour and normal, so unit 0 is attribute
            // 3.
            const int a = 3 + unit;
            if (a >= std::min(gGraphicsCaps.maxVertexAttributes, kMaxVertexAttributesGLES))
                break;
            int channel = -1;
            // When a unit asks for both, the position wins; the normal is considered only if the
            // position was not chosen.
            if (fromPositions && device.IsPositionRequiredForTexGen(unit))
                channel = kVertexChannelPosition;
            else if (fromNormals && device.IsNormalRequiredForTexGen(unit))
                channel = kVertexChannelNormal;
            if (channel < 0 || source.components[channel] == 0)
                continue;
            pointers[a].channel = channel;
            pointers[a].normalized = false;
            wanted |= 1u << a;
        }
    }

    // Goes through all attributes and not just the wanted ones, so that arrays left enabled by an
    // earlier draw are switched off. An enabled array with a stale pointer could make the next
    // draw read freed memory.
    for (int a = 0; a < kMaxVertexAttributesGLES; ++a)
    {
        const bool enable = (wanted & (1u << a)) != 0;
        SetAttributeEnabled(a, enable);
        if (!enable)
            continue;
        const int c = pointers[a].channel;
        g_GL.VertexAttribPointer(static_cast<GLuint>(a), source.components[c], source.type[c],
                                 pointers[a].normalized ? GL_TRUE : GL_FALSE, source.stride[c], source.pointer[c]);
    }
}

// Brings GL and the tracked mask back in step by disabling without looking at the mask, which may
// no longer match the context. It covers the first three attributes and one attribute per texture
// unit, within the context's attribute limit: 8 units and a limit of 16 give attributes 3 to 10.
void DisableAllVertexAttribArraysGLES2()
{
    const int limit = gGraphicsCaps.maxVertexAttributes;
    const int order[3] = {0, 2, 1};
    for (int a : order)
        if (a < limit)
            g_GL.DisableVertexAttribArray(static_cast<GLuint>(a));
    for (int unit = 0; unit < gGraphicsCaps.maxTextureUnits && 3 + unit < limit; ++unit)
        g_GL.DisableVertexAttribArray(static_cast<GLuint>(3 + unit));
    s_EnabledAttributes = 0;
}

// Does the same for ES 3.0, but over the context's full attribute range and not only the indices
// used here. The default vertex array should be bound, since that is the one the mask describes.
void DisableAllVertexAttribArraysGLES3()
{
    for (int a = 0; a < gGraphicsCaps.maxVertexAttributes; ++a)
        g_GL.DisableVertexAttribArray(static_cast<GLuint>(a));
    s_EnabledAttributes = 0;
}

// Compares only what affects a draw: attributes disabled in both records may differ freely.
// Buffers are compared by object and not by GL name, so two objects never count as equal.
bool VertexAttributeRecordGLES3::operator==(const VertexAttributeRecordGLES3& other) const
{
    if (enabledMask != other.enabledMask)
        return false;
    for (int a = 0; a < kMaxVertexAttributesGLES; ++a)
    {
        if ((enabledMask & (1u << a)) == 0)
            continue;
        const Attribute& x = attributes[a];
        const Attribute& y = other.attributes[a];
        if (buffer[a] != other.buffer[a] || x.offset != y.offset || x.format != y.format || x.components != y.components ||
            x.stride != y.stride)
            return false;
    }
    return true;
}

// Any format other than the three named ones is taken as signed bytes; an unknown format is not
// reported here, unlike in the ES 2.0 draw.
unsigned GLTypeOfChannelFormatGLES3(int format)
{
    switch (format)
    {
    case kChannelFormatFloat:
        return GL_FLOAT;
    case kChannelFormatFloat16:
        return GL_HALF_FLOAT;
    case kChannelFormatColor:
        return GL_UNSIGNED_BYTE;
    default:
        return GL_BYTE;
    }
}

// Applies a record to the default vertex array, which must be bound. The last attribute's buffer
// stays bound to GL_ARRAY_BUFFER afterwards.
void ApplyAttributeRecordGLES3(const VertexAttributeRecordGLES3& record)
{
    // Gives the redundancy check a known start: bound = 0 is only true because of this call.
    // Attributes that share a buffer then need a single bind between them.
    g_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
    GLuint bound = 0;
    for (int a = 0; a < kMaxVertexAttributesGLES; ++a)
    {
        const bool enable = (record.enabledMask & (1u << a)) != 0;
        SetAttributeEnabled(a, enable);
        if (!enable)
            continue;
        const GLuint buffer = record.buffer[a] != nullptr ? record.buffer[a]->GetBuffer() : 0;
        if (buffer != bound)
        {
            g_GL.BindBuffer(GL_ARRAY_BUFFER, buffer);
            bound = buffer;
        }
        const VertexAttributeRecordGLES3::Attribute& attribute = record.attributes[a];
        // Formats numbered above kChannelFormatFloat16 are normalized except on attribute 0, so
        // this depends on the order of the format constants. The offset is passed as a pointer
        // because GL reads it relative to the bound buffer.
        g_GL.VertexAttribPointer(static_cast<GLuint>(a), attribute.components, GLTypeOfChannelFormatGLES3(attribute.format),
                                 attribute.format > kChannelFormatFloat16 && a != 0 ? GL_TRUE : GL_FALSE, attribute.stride,
                                 reinterpret_cast<const void*>(attribute.offset));
    }
}

// Redirects the texture-coordinate attributes of units with generated coordinates to the position
// or normal, overwriting what the record held for them. Call it after the ordinary attributes are
// filled in; the other way round they would undo it.
void AddTexGenAttributesGLES3(const GfxDeviceGLES& device, uint32_t sourceMask, VertexAttributeRecordGLES3& record,
                              const VertexAttributeRecordGLES3::Attribute& position, DataBufferGLES30* positionBuffer,
                              const VertexAttributeRecordGLES3::Attribute& normal, DataBufferGLES30* normalBuffer)
{
    const bool fromPositions = device.IsPositionRequiredForTexGenAny() && (sourceMask & kVertexMaskPosition) != 0;
    const bool fromNormals = device.IsNormalRequiredForTexGenAny() && (sourceMask & kVertexMaskNormal) != 0;
    if (!fromPositions && !fromNormals)
        return;
    const int units = std::min(gGraphicsCaps.maxTextureCoords, 8);
    for (int unit = 0; unit < units && 3 + unit < kMaxVertexAttributesGLES; ++unit)
    {
        const int a = 3 + unit;
        // Zero components mean the buffer has no such channel. A unit that wants a position it
        // cannot get still falls through to the normal test, and if that fails too its attribute
        // is left as it was.
        if (fromPositions && device.IsPositionRequiredForTexGen(unit) && position.components != 0)
        {
            record.attributes[a] = position;
            record.buffer[a] = positionBuffer;
            record.enabledMask |= 1u << a;
        }
        else if (fromNormals && device.IsNormalRequiredForTexGen(unit) && normal.components != 0)
        {
            record.attributes[a] = normal;
            record.buffer[a] = normalBuffer;
            record.enabledMask |= 1u << a;
        }
    }
}

// Quads have no mode in OpenGL ES and would fall into the default as plain triangles, so the draw
// methods convert their indices before they get here.
unsigned GLModeOfTopology(int topology)
{
    switch (topology)
    {
    case kPrimitiveTriangleStrip:
        return GL_TRIANGLE_STRIP;
    case kPrimitiveLines:
        return GL_LINES;
    case kPrimitiveLineStrip:
        return GL_LINE_STRIP;
    case kPrimitivePoints:
        return GL_POINTS;
    default:
        return GL_TRIANGLES;
    }
}

// ---------------------------------------------------------------------------------------------
// OpenGL ES 2.0

GLES2VBO::GLES2VBO() : m_VertexUsage(GL_STATIC_DRAW), m_IndexUsage(GL_STATIC_DRAW)
{
}

// Issues GL calls, so the context that owns the buffers has to be current.
GLES2VBO::~GLES2VBO()
{
    DeleteBuffers();
}

// Vertices stay in client memory only if a stream is dynamic, the capability is set and the packed
// data is small: 1024 bytes stay there, 1025 go into a buffer object.
bool GLES2VBO::UseBufferForVertices() const
{
    return !(HasStreamWithMode(kStreamModeDynamic) && gGraphicsCaps.clientMemoryForSmallDynamicData && m_DataSize <= 1024);
}

// The same rule for indices, at two bytes each: 512 dynamic indices may stay in client memory, 513
// may not.
bool GLES2VBO::UseBufferForIndices() const
{
    return !(m_IndicesDynamic && gGraphicsCaps.clientMemoryForSmallDynamicData && m_Indices.size() * 2 <= 1024);
}

void GLES2VBO::UpdateVertexData(const VertexBufferData& buffer)
{
    std::copy(std::begin(buffer.streams), std::end(buffer.streams), std::begin(m_Streams));
    std::copy(std::begin(buffer.channels), std::end(buffer.channels), std::begin(m_SourceChannels));
    // Taken before packing, which changes m_DataSize. Storage that was sized for less than the new
    // data cannot be filled by glBufferSubData, so growth asks for new storage.
    const int previousSize = m_DataSize;
    PackVertexData(buffer, kPackAll);
    UploadVertexBuffers(m_DataSize > previousSize || m_BufferCount == 0);
}

// Brings the number of buffer objects in line with the stream modes, then writes the packed data
// into each. newStorage tells whether glBufferData must allocate; it is forced to true for names
// that were just generated, as these have no storage glBufferSubData could write into.
void GLES2VBO::UploadVertexBuffers(bool newStorage)
{
    // Dynamic data gets three buffers so that mapping can move on to another one while earlier
    // draws still read the last.
    const int count = HasStreamWithMode(kStreamModeDynamic) ? 3 : 1;
    if (m_BufferCount > 0)
    {
        if (m_BufferCount == 3 && count == 1)
        {
            // Buffer 0 is kept and only the other two go. Their names are zeroed after both the
            // delete call and the registry have used them.
            g_GL.DeleteBuffers(2, &m_VertexBuffers[1]);
            for (int i = 1; i < 3; ++i)
            {
                UnregisterAllocation(BufferKey(m_VertexBuffers[i]));
                m_VertexBuffers[i] = 0;
            }
        }
        else if (m_BufferCount == 1 && count == 3)
        {
            g_GL.GenBuffers(2, &m_VertexBuffers[1]);
            newStorage = true;
        }
    }
    else
    {
        g_GL.GenBuffers(count, m_VertexBuffers);
        newStorage = true;
    }
    m_BufferCount = count;
    m_VertexUsage = HasStreamWithMode(kStreamModeDynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    m_VerticesInBuffer = UseBufferForVertices();
    if (m_VerticesInBuffer)
    {
        // Every buffer of the ring receives the same data, so whichever one becomes current holds
        // valid vertices.
        for (int i = 0; i < count; ++i)
        {
            g_GL.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffers[i]);
            if (newStorage)
            {
                g_GL.BufferData(GL_ARRAY_BUFFER, m_DataSize, m_Data, m_VertexUsage);
                RegisterBuffer(m_VertexBuffers[i], static_cast<size_t>(m_DataSize), this);
            }
            else if (gGraphicsCaps.alternateBufferUpload)
                g_GL.BufferData(GL_ARRAY_BUFFER, m_DataSize, m_Data, m_VertexUsage);
            else
                g_GL.BufferSubData(GL_ARRAY_BUFFER, 0, m_DataSize, m_Data);
            CountUpload(true, m_DataSize);
        }
        // Nothing will be rewritten: the buffer object is the only copy needed.
        if (!HasStreamWithMode(kStreamModeDynamic) && !HasStreamWithMode(kStreamModeWritable))
            FreeCopy();
    }
    // Leaves no buffer bound, because code that passes client addresses to glVertexAttribPointer
    // would have them read as offsets. The ring starts again at buffer 0, which was just written.
    g_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
    m_CurrentBuffer = 0;
}

// A null index pointer empties the buffer and a negative count is treated as 0. The copy in
// m_Indices is kept even when a buffer object holds the data: range checks, quad conversion and
// re-creation read it.
void GLES2VBO::UpdateIndexData(const IndexBufferData& buffer)
{
    const int count = std::max(buffer.count, 0);
    if (buffer.indices != nullptr)
    {
        const uint16_t* indices = static_cast<const uint16_t*>(buffer.indices);
        m_Indices.assign(indices, indices + count);
    }
    else
    {
        m_Indices.clear();
    }
    UploadIndexBuffer();
}

// Places the indices either in a buffer object or, if they are small and dynamic, leaves them in
// m_Indices. In the second case the buffer object is deleted, because DrawVBO takes a zero
// m_IndexBuffer as the sign to pass client addresses.
void GLES2VBO::UploadIndexBuffer()
{
    m_IndexUsage = m_IndicesDynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    m_IndicesInBuffer = UseBufferForIndices();
    if (m_IndicesInBuffer)
    {
        if (m_IndexBuffer == 0)
            g_GL.GenBuffers(1, &m_IndexBuffer);
        const int bytes = static_cast<int>(m_Indices.size() * 2);
        g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer);
        // Allocates fresh storage each time and does not write into the old one, so indices may
        // grow or shrink without a size check. The existing name is reused.
        g_GL.BufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, m_Indices.empty() ? nullptr : m_Indices.data(), m_IndexUsage);
        RegisterBuffer(m_IndexBuffer, static_cast<size_t>(bytes), this);
        CountUpload(false, bytes);
        m_IndexBufferSize = bytes;
        g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    else
    {
        DeleteIndexBuffer();
    }
}

// Hands out write access to one stream, either straight into the buffer object or, when it cannot
// be mapped, through the CPU copy of BufferedVBO. UnmapVertexStream completes the write in both
// cases.
bool GLES2VBO::MapVertexStream(VertexStreamData& outData, unsigned stream)
{
    if (stream >= kMaxVertexStreams)
        return false;
    // Advances the ring before choosing how to map, 0, 1, 2 and back to 0, so the fallback's
    // upload on unmapping also goes to a buffer that the latest draws did not use.
    m_CurrentBuffer = HasStreamWithMode(kStreamModeDynamic) ? (m_CurrentBuffer + 1) % 3 : 0;
    const StreamInfo& packed = m_PackedStreams[stream];
    const int bytes = static_cast<int>(packed.stride) * m_VertexCount;
    // True when this stream is the entire packed block. glMapBufferOES can only map a complete
    // buffer, so without range mapping a partial stream takes the CPU copy.
    const bool whole = packed.offset == 0 && bytes == m_DataSize;
    const GLESEntryPoints& entries = GLESEntries();
    const bool range = gGraphicsCaps.bufferRangeMapping && entries.glMapBufferRange != nullptr;
    const bool mapping = gGraphicsCaps.bufferMapping && g_glMapBufferOES != nullptr;
    if (m_VerticesInBuffer && m_VertexBuffers[m_CurrentBuffer] != 0 && (range || (whole && mapping)))
    {
        g_GL.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffers[m_CurrentBuffer]);
        void* mapped = nullptr;
        if (range)
        {
            // Invalidating lets the driver hand out memory without waiting for the GPU. For a
            // partial stream only the mapped range may be invalidated, since the other streams'
            // bytes lie in the same buffer.
            const GLbitfield access = whole ? (GL_MAP_WRITE_BIT_EXT | GL_MAP_INVALIDATE_BUFFER_BIT_EXT)
                                            : (GL_MAP_WRITE_BIT_EXT | GL_MAP_INVALIDATE_RANGE_BIT_EXT);
            mapped = entries.glMapBufferRange(GL_ARRAY_BUFFER, packed.offset, bytes, access);
        }
        else
        {
            mapped = g_glMapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
            if (mapped != nullptr)
                mapped = static_cast<uint8_t*>(mapped) + packed.offset;
        }
        g_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
        // Nothing has been marked as mapped yet, so after a failure the caller must not write and
        // an unmap call does nothing.
        if (mapped == nullptr)
            return false;
        outData.buffer = static_cast<uint8_t*>(mapped);
        outData.channelMask = packed.channelMask;
        outData.stride = packed.stride;
        outData.vertexCount = static_cast<uint32_t>(m_VertexCount);
        // The mapped buffer is written directly; a CPU copy would only go stale.
        FreeCopy();
        m_IsStreamMapped[stream] = 1;
        m_WholeBufferMapped = whole && !range;
        return true;
    }
    return BufferedVBO::MapVertexStream(outData, stream);
}

// Ends a mapping that MapVertexStream started; a stream that is not mapped is ignored. Vertices in
// client memory need no GL work, because draws read the copy itself.
void GLES2VBO::UnmapVertexStream(unsigned stream)
{
    if (stream >= kMaxVertexStreams || !m_IsStreamMapped[stream])
        return;
    m_IsStreamMapped[stream] = 0;
    if (m_VerticesInBuffer && m_VertexBuffers[m_CurrentBuffer] != 0)
    {
        g_GL.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffers[m_CurrentBuffer]);
        const GLESEntryPoints& entries = GLESEntries();
        const bool range = gGraphicsCaps.bufferRangeMapping && entries.glMapBufferRange != nullptr;
        // With no CPU copy left, the stream was mapped directly, since MapVertexStream freed the
        // copy then, and the buffer has to be unmapped. A copy that still exists holds the new
        // vertices and must be uploaded instead.
        if ((range || m_WholeBufferMapped) && entries.glUnmapBuffer != nullptr && m_Data == nullptr)
            entries.glUnmapBuffer(GL_ARRAY_BUFFER);
        else if (m_Data != nullptr)
        {
            // The whole packed block is sent even if a single stream was mapped, as the copy holds
            // all streams in the layout of the buffer.
            if (gGraphicsCaps.alternateBufferUpload)
                g_GL.BufferData(GL_ARRAY_BUFFER, m_DataSize, m_Data, m_VertexUsage);
            else
                g_GL.BufferSubData(GL_ARRAY_BUFFER, 0, m_DataSize, m_Data);
            CountUpload(true, m_DataSize);
        }
        g_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
    }
    m_WholeBufferMapped = false;
}

// Draws a range of the buffer's own indices. Non-quad topologies go straight to DrawInternal;
// quads need a temporary index list, in client memory or in the dynamic buffer of the device.
void GLES2VBO::DrawVBO(const VertexChannelBindings& channels, size_t firstIndexByte, uint32_t indexCount, int topology,
                       uint32_t, uint32_t vertexCount)
{
    // The limit is the CPU copy, which has the same count as the buffer object, so a range GL
    // would read past the end of is rejected before any state changes.
    if (!IndexRangeInside(firstIndexByte, indexCount, m_Indices.size()))
    {
        ORVEL_ERROR("DrawVBO: index range outside the buffer's indices");
        return;
    }
    GfxDeviceGLES& device = Device();
    if (topology != kPrimitiveQuads)
    {
        // GL reads this argument as a byte offset while an index buffer is bound and as an address
        // otherwise, so it has to agree with the m_IndexBuffer that DrawInternal binds.
        const void* indices = m_IndexBuffer != 0 ? reinterpret_cast<const void*>(firstIndexByte)
                                                 : static_cast<const void*>(m_Indices.data() + firstIndexByte / 2);
        DrawInternal(channels, indices, indexCount, topology, vertexCount,
                     GetPrimitiveCount(topology, static_cast<int>(indexCount)));
        return;
    }

    // Quads become two triangles each, from the buffer's own index copy.
    const uint32_t quadIndices = indexCount / 4 * 6;
    if (quadIndices == 0)
        return;
    const int bytes = static_cast<int>(indexCount / 4 * 12);
    const uint16_t* quads = m_Indices.data() + firstIndexByte / 2;
    if (gGraphicsCaps.clientMemoryForSmallDynamicData)
    {
        uint16_t* temporary = static_cast<uint16_t*>(MallocWithLabel(static_cast<size_t>(bytes), 16, kMemTempAlloc));
        ConvertQuadsToTriangles(quads, indexCount, temporary);
        // DrawInternal binds m_IndexBuffer, so it is swapped to 0 to make GL take the pointer as
        // an address, and put back after the draw. The same swap serves the other temporary index
        // sources below.
        const unsigned saved = m_IndexBuffer;
        m_IndexBuffer = 0;
        DrawInternal(channels, temporary, quadIndices, kPrimitiveTriangles, vertexCount, static_cast<int>(indexCount / 4 * 2));
        m_IndexBuffer = saved;
        // Freeing right after the draw is allowed, because glDrawElements has read client-memory
        // indices by the time it returns.
        FreeWithLabel(temporary, kMemTempAlloc);
        return;
    }
    DynamicGLES2VBO& dynamic = static_cast<DynamicGLES2VBO&>(device.GetDynamicVBO());
    void* temporary = dynamic.GetTemporaryMemory(GL_ELEMENT_ARRAY_BUFFER, bytes, true);
    if (temporary == nullptr)
    {
        // Each request for temporary memory is paired with a finish call, here with 0 bytes since
        // nothing was written.
        dynamic.FinishTemporaryMemory(0, true);
        ReportNoTemporaryMemoryOnce();
        return;
    }
    ConvertQuadsToTriangles(quads, indexCount, static_cast<uint16_t*>(temporary));
    const unsigned ring = dynamic.FinishTemporaryMemory(bytes, true);
    if (ring == 0)
    {
        ReportNoTemporaryMemoryOnce();
        return;
    }
    const unsigned saved = m_IndexBuffer;
    m_IndexBuffer = ring;
    // The converted indices are addressed from offset 0 of the temporary buffer, hence the null
    // pointer.
    DrawInternal(channels, nullptr, quadIndices, kPrimitiveTriangles, vertexCount, static_cast<int>(indexCount / 4 * 2));
    m_IndexBuffer = saved;
}

// Draws this buffer's vertices with indices supplied by the caller, which are not range checked
// here. They are used from client memory if the capability allows it and are otherwise copied into
// the dynamic buffer of the device. Null or empty indices draw nothing.
void GLES2VBO::DrawCustomIndexed(const VertexChannelBindings& channels, const void* indices, uint32_t indexCount,
                                 int topology, uint32_t, uint32_t, uint32_t vertexCount)
{
    if (indices == nullptr || indexCount == 0)
        return;
    const uint16_t* source = static_cast<const uint16_t*>(indices);
    std::vector<uint16_t> converted;
    // Counted from the original topology and index count, before the quad conversion below changes
    // both.
    int primitives = GetPrimitiveCount(topology, static_cast<int>(indexCount));
    if (topology == kPrimitiveQuads)
    {
        // Declared outside this block because source points into it until the draw is done.
        converted.resize(indexCount / 4 * 6);
        indexCount = ConvertQuadsToTriangles(source, indexCount, converted.data());
        source = converted.data();
        topology = kPrimitiveTriangles;
        if (indexCount == 0)
            return;
    }
    const unsigned saved = m_IndexBuffer;
    if (gGraphicsCaps.clientMemoryIndices)
    {
        m_IndexBuffer = 0;
        DrawInternal(channels, source, indexCount, topology, vertexCount, primitives);
        m_IndexBuffer = saved;
        return;
    }
    DynamicGLES2VBO& dynamic = static_cast<DynamicGLES2VBO&>(Device().GetDynamicVBO());
    const int bytes = static_cast<int>(indexCount * 2);
    void* temporary = dynamic.GetTemporaryMemory(GL_ELEMENT_ARRAY_BUFFER, bytes, false);
    if (temporary == nullptr)
    {
        dynamic.FinishTemporaryMemory(0, false);
        ReportNoTemporaryMemoryOnce();
        return;
    }
    std::memcpy(temporary, source, static_cast<size_t>(bytes));
    const unsigned ring = dynamic.FinishTemporaryMemory(bytes, false);
    m_IndexBuffer = ring;
    // If the finish call returns no buffer name, the temporary memory is itself the index source
    // and is passed as an address; otherwise the indices begin at offset 0 of that buffer.
    DrawInternal(channels, ring != 0 ? nullptr : temporary, indexCount, topology, vertexCount, primitives);
    m_IndexBuffer = saved;
}

// The common end of all ES 2.0 draws. The caller has set m_IndexBuffer and chosen indices to match
// it, as an offset or an address. The order matters: buffers are bound before the attribute
// pointers, and the device prepares its state last before the draw.
void GLES2VBO::DrawInternal(const VertexChannelBindings& channels, const void* indices, uint32_t indexCount, int topology,
                            uint32_t vertexCount, int primitives)
{
    GfxDeviceGLES& device = Device();
    // Channels the bindings ask for but no stream provides are collected as missing, so
    // SetupVertexAttributesGLES2 can drop the inputs that depend on them.
    uint32_t present = 0;
    for (const StreamInfo& stream : m_Streams)
        present |= stream.channelMask;
    const uint32_t missing = channels.GetChannelMask() & ~present;

    // Tells the device whether this draw supplies vertex colours; it has to be known before
    // BeforeDrawCall.
    device.SetFFVertexColorSupplied(channels.GetChannelOfInput(kVertexInputColor) == kShaderChannelColor);
    const GLuint vertexBuffer = m_VerticesInBuffer ? m_VertexBuffers[m_CurrentBuffer] : 0;
    if (vertexBuffer == 0 && m_VerticesInBuffer)
        return; // lost: the owner uploads again first
    if (vertexBuffer == 0 && m_Data == nullptr)
        return;
    g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer);
    g_GL.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);

    VertexChannelSourceGLES source;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& channel = m_Channels[c];
        if (!channel.IsValid())
            continue;
        // The mask keeps the index within the four streams, whatever value the channel carries.
        const StreamInfo& packed = m_PackedStreams[channel.stream & 3];
        if (packed.channelMask == 0)
            continue;
        unsigned type = 0;
        switch (channel.format)
        {
        case kChannelFormatFloat:
            type = GL_FLOAT;
            break;
        case kChannelFormatFloat16:
            type = gGraphicsCaps.halfFloatType;
            break;
        case kChannelFormatColor:
            type = GL_UNSIGNED_BYTE;
            break;
        case kChannelFormatByte:
            type = GL_BYTE;
            break;
        default:
            ORVEL_ERROR("Vertex channel has invalid type for GLES");
            break;
        }
        // A channel's place is its stream's start in the packed block plus its own offset in the
        // vertex: 1200 and 12 give 1212. It is used as it stands with a buffer bound, and added to
        // m_Data for client memory.
        const uintptr_t offset = static_cast<uintptr_t>(packed.offset) + channel.offset;
        source.pointer[c] = vertexBuffer != 0 ? reinterpret_cast<const void*>(offset) : static_cast<const void*>(m_Data + offset);
        source.stride[c] = packed.stride;
        // Colours count as four components, one per byte, whatever their dimension says. A format
        // without a GL type gets 0, which makes the attribute setup skip the channel after the
        // error above.
        source.components[c] = type == 0 ? 0 : (channel.format == kChannelFormatColor ? 4 : channel.dimension);
        source.type[c] = type;
    }
    SetupVertexAttributesGLES2(device, channels, source, missing);
    device.SetDrawTopology(topology);
    device.BeforeDrawCall(false);

    const int64_t start = GfxDevice::GetTicks();
    g_GL.DrawElements(GLModeOfTopology(topology), static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
    CountDraw(device, primitives, vertexCount, GfxDevice::GetTicks() - start);
}

// Frees the CPU copy only when the buffer object has the data and no stream will be rewritten.
// Dynamic and writable streams keep it, since mapping may have to go through it.
void GLES2VBO::UnloadSourceVertices()
{
    if (m_VerticesInBuffer && !HasStreamWithMode(kStreamModeDynamic) && !HasStreamWithMode(kStreamModeWritable))
        FreeCopy();
}

// Vertices in client memory cannot be lost with a context, so this needs both the buffer flag and
// a missing name.
bool GLES2VBO::IsVertexBufferLost() const
{
    return m_VerticesInBuffer && m_VertexBuffers[m_CurrentBuffer] == 0;
}

bool GLES2VBO::IsIndexBufferLost() const
{
    return m_IndicesInBuffer && m_IndexBuffer == 0;
}

// Forgets all names without deleting them, because they went with their context. Clearing the
// names and setting both flags makes the two lost queries return true until data is uploaded
// again. The index size is kept, since Recreate looks at it.
void GLES2VBO::MarkBuffersLost()
{
    for (unsigned& name : m_VertexBuffers)
    {
        if (name != 0)
            UnregisterAllocation(BufferKey(name));
        name = 0;
    }
    if (m_IndexBuffer != 0)
        UnregisterAllocation(BufferKey(m_IndexBuffer));
    m_IndexBuffer = 0;
    m_BufferCount = 0;
    m_CurrentBuffer = 0;
    if (!m_VerticesInBuffer)
        FreeCopy();
    m_VerticesInBuffer = true;
    m_IndicesInBuffer = true;
}

void GLES2VBO::Recreate()
{
    MarkBuffersLost();
    // A buffer that dropped its copy (static streams only) has nothing to re-create from: it stays
    // lost, so its owner uploads again instead of drawing undefined vertices.
    if (m_DataSize > 0 && m_Data != nullptr)
        UploadVertexBuffers(true);
    // m_Indices survives the loss of the context, so the index buffer can be rebuilt without help
    // from the owner.
    if (m_IndexBufferSize > 0)
        UploadIndexBuffer();
}

void GLES2VBO::DeleteVertexBuffers()
{
    for (int i = 0; i < 3; ++i)
    {
        if (m_VertexBuffers[i] == 0)
            continue;
        // The registry key is derived from the name, so the entry is removed before the name is
        // deleted and zeroed.
        UnregisterAllocation(BufferKey(m_VertexBuffers[i]));
        g_GL.DeleteBuffers(1, &m_VertexBuffers[i]);
        m_VertexBuffers[i] = 0;
    }
    m_BufferCount = 0;
    m_CurrentBuffer = 0;
}

void GLES2VBO::DeleteIndexBuffer()
{
    if (m_IndexBuffer == 0)
        return;
    UnregisterAllocation(BufferKey(m_IndexBuffer));
    g_GL.DeleteBuffers(1, &m_IndexBuffer);
    m_IndexBuffer = 0;
    m_IndexBufferSize = 0;
}

// Also clears both bindings, so that later client-memory draws do not find a buffer bound.
void GLES2VBO::DeleteBuffers()
{
    DeleteVertexBuffers();
    DeleteIndexBuffer();
    g_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
    g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// ---------------------------------------------------------------------------------------------
// OpenGL ES 3.0

struct GLES3VBO::VertexArrayEntry
{
    // The ring positions of the four streams at creation, one byte each. Together with channels it
    // identifies the entry.
    uint32_t key = 0;
    VertexChannelBindings channels;
    VertexAttributeRecordGLES3 record;
    // Zero marks a free slot; lookups skip such entries.
    GLuint vertexArray = 0;
};

namespace
{
// A buffer counts as in use during the frame of its last draw and the one after: used in frame 10,
// it is busy in frames 10 and 11 and free from 12 on. This is an estimate by frame count, not a
// fence, and it relies on DrawInternal marking each buffer it draws from.
bool InUseByGPU(const DataBufferGLES30* buffer)
{
    if (buffer == nullptr || buffer->GetPool() == nullptr)
        return false;
    return buffer->GetPool()->GetFrame() - buffer->GetUsedFrame() < 2;
}

// A buffer whose name went with a lost context: freed without a GL call.
void DropForgottenBuffer(DataBufferGLES30* buffer)
{
    if (buffer == nullptr)
        return;
    buffer->ForgetBuffer();
    ORVEL_DELETE(buffer, kMemGfxDevice);
}
} // namespace

GLES3VBO::GLES3VBO()
{
    m_VertexArrays = new VertexArrayEntry[kVertexArrayCacheSize];
}

GLES3VBO::~GLES3VBO()
{
    // Comes before the array is freed, because DeleteBuffers walks it to delete the GL vertex
    // arrays.
    DeleteBuffers();
    delete[] m_VertexArrays;
}

// Any mode but dynamic counts as static. RefillVertexData compares this kind with that of the
// existing buffers, so a changed stream mode leads to new ones.
int GLES3VBO::StreamUsageKind(int mode)
{
    return mode == kStreamModeDynamic ? kDataBufferVertexDynamic : kDataBufferVertexStatic;
}

// Gives back all three ring buffers and the CPU copy and returns to ring position 0. Channel mask
// and stride are left to the caller. Vertex arrays made for these buffers still refer to them, so
// the cache has to be cleared before they could be used again.
void GLES3VBO::ReleaseStream(StreamBuffers& stream)
{
    for (DataBufferGLES30*& buffer : stream.buffers)
    {
        DataBufferGLES30::Release(buffer);
        buffer = nullptr;
    }
    if (stream.cpuData != nullptr)
        FreeWithLabel(stream.cpuData, kMemVertexData);
    stream.cpuData = nullptr;
    stream.current = 0;
}

// Needed whenever a ring slot gets a different buffer: a vertex array holds the buffer names from
// its creation, while the cache key only holds ring positions and would still match.
void GLES3VBO::ClearVertexArrayCache()
{
    for (int i = 0; i < kVertexArrayCacheSize; ++i)
    {
        VertexArrayEntry& entry = m_VertexArrays[i];
        if (entry.vertexArray != 0)
            g_GL.DeleteVertexArrays(1, &entry.vertexArray);
        entry = VertexArrayEntry();
    }
    m_NextVertexArray = 0;
}

// Tries to replace the contents without touching the layout. The first loop only checks and the
// second only writes, so a false return leaves all streams as they were and UpdateVertexData can
// rebuild them.
bool GLES3VBO::RefillVertexData(const VertexBufferData& buffer)
{
    if (buffer.data == nullptr || buffer.vertexCount == 0 || buffer.vertexCount != m_VertexCount ||
        !std::equal(std::begin(buffer.channels), std::end(buffer.channels), std::begin(m_Channels)))
        return false;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& info = buffer.streams[s];
        const StreamBuffers& stream = m_StreamData[s];
        if (info.channelMask != stream.channelMask || (info.channelMask != 0 && info.stride != stream.stride))
            return false;
        if (info.channelMask == 0)
            continue;
        const size_t bytes = static_cast<size_t>(info.stride) * buffer.vertexCount;
        // Checks that the source holds the entire stream, and that there are a CPU copy and a
        // current buffer to write to.
        if (info.offset + bytes > buffer.dataSize || stream.cpuData == nullptr || stream.buffers[stream.current] == nullptr)
            return false;
        // Looks at the whole ring and not just the current buffer: a slot taken over by transform
        // feedback or made for another stream mode has a different kind and forces the full
        // rebuild.
        for (const DataBufferGLES30* ring : stream.buffers)
            if (ring != nullptr && ring->GetKind() != StreamUsageKind(m_StreamModes[s]))
                return false;
    }
    std::copy(std::begin(buffer.streams), std::end(buffer.streams), std::begin(m_Streams));
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamBuffers& stream = m_StreamData[s];
        if (stream.channelMask == 0)
            continue;
        const int bytes = static_cast<int>(stream.stride * m_VertexCount);
        // Overwriting a buffer that queued draws still read could stall or disturb them, so the
        // write moves to the next slot. The ring holds three, enough for the two frames a buffer
        // counts as in use when written once per frame.
        if (InUseByGPU(stream.buffers[stream.current]))
        {
            // As a mapped stream does: the next buffer of the ring, whose vertex arrays stay valid.
            stream.current = (stream.current + 1) % 3;
            if (stream.buffers[stream.current] == nullptr)
            {
                stream.buffers[stream.current] = GetDataBufferPool().Acquire(bytes, StreamUsageKind(m_StreamModes[s]));
                ClearVertexArrayCache();
            }
        }
        const uint8_t* source = buffer.data + buffer.streams[s].offset;
        DataBufferGLES30* target = stream.buffers[stream.current];
        // A buffer just acquired, or one too small, gets its storage together with the data;
        // otherwise the existing storage is overwritten.
        if (target->IsStorageAllocated() && target->GetSize() >= bytes)
            target->Upload(0, bytes, source);
        else
            target->Allocate(bytes, source);
        CountUpload(true, bytes);
        // The CPU copy follows each refill, because Recreate restores the stream from it and
        // unmappable streams are edited in it.
        std::memcpy(stream.cpuData, source, static_cast<size_t>(bytes));
    }
    return true;
}

void GLES3VBO::UpdateVertexData(const VertexBufferData& buffer)
{
    // The same layout again (a mesh rewritten every frame): the new contents go into the stream's
    // buffers and CPU copy as they are, keeping the vertex arrays made for them.
    if (RefillVertexData(buffer))
        return;
    std::copy(std::begin(buffer.streams), std::end(buffer.streams), std::begin(m_Streams));
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& info = buffer.streams[s];
        StreamBuffers& stream = m_StreamData[s];
        if (info.channelMask == 0)
        {
            // A stream the new layout no longer has must not feed draws any more.
            ReleaseStream(stream);
            stream.channelMask = 0;
            stream.stride = 0;
            continue;
        }
        ReleaseStream(stream);
        ClearVertexArrayCache();
        const int bytes = static_cast<int>(info.stride) * static_cast<int>(buffer.vertexCount);
        // ReleaseStream has reset the ring, so this buffer goes into slot 0; the other two slots
        // are filled only when a busy buffer makes the ring advance.
        DataBufferGLES30* data = GetDataBufferPool().Acquire(bytes, StreamUsageKind(m_StreamModes[s]));
        const uint8_t* source = nullptr;
        // A missing source or one too short for the stream is not read at all. The GL storage is
        // then allocated without data and the CPU copy is zeroed.
        if (buffer.data != nullptr && info.offset + static_cast<size_t>(bytes) <= buffer.dataSize)
            source = buffer.data + info.offset;
        data->Allocate(bytes, source);
        CountUpload(true, bytes);
        stream.buffers[stream.current] = data;
        stream.channelMask = info.channelMask;
        stream.stride = info.stride;
        // At least one byte is requested, so a stream of zero vertices still has a non-null copy.
        stream.cpuData = static_cast<uint8_t*>(MallocWithLabel(static_cast<size_t>(std::max(bytes, 1)), 16, kMemVertexData));
        if (source != nullptr)
            std::memcpy(stream.cpuData, source, static_cast<size_t>(bytes));
        else
            std::memset(stream.cpuData, 0, static_cast<size_t>(bytes));
    }
    std::copy(std::begin(buffer.channels), std::end(buffer.channels), std::begin(m_Channels));
    m_VertexCount = buffer.vertexCount;
}

// Reuses the index buffer if the GPU is done with it and it is large enough; otherwise it goes
// back to the pool and another is acquired. Indices need no ring, as no vertex array is relied on
// to hold their binding.
void GLES3VBO::UpdateIndexData(const IndexBufferData& buffer)
{
    const int count = buffer.indices != nullptr ? std::max(buffer.count, 0) : 0;
    const int bytes = count * 2;
    if (m_IndexBuffer != nullptr && (InUseByGPU(m_IndexBuffer) || m_IndexBuffer->GetSize() < bytes))
    {
        DataBufferGLES30::Release(m_IndexBuffer);
        m_IndexBuffer = nullptr;
    }
    if (m_IndexBuffer == nullptr)
        m_IndexBuffer = GetDataBufferPool().Acquire(bytes, m_IndicesDynamic ? kDataBufferIndexDynamic : kDataBufferIndexStatic);
    m_IndexBuffer->Allocate(bytes, buffer.indices);
    CountUpload(false, bytes);
    // The CPU copy serves the range check and quad conversion in DrawVBO and the rebuild in
    // Recreate.
    const uint16_t* indices = static_cast<const uint16_t*>(buffer.indices);
    if (indices != nullptr)
        m_Indices.assign(indices, indices + count);
    else
        m_Indices.clear();
}

// Returns a pointer for rewriting a whole stream, moving to the next ring slot when the GPU may
// still read the current one. It fails for a stream that does not exist or has no buffer.
bool GLES3VBO::MapVertexStream(VertexStreamData& outData, unsigned stream)
{
    if (stream >= kMaxVertexStreams)
        return false;
    StreamBuffers& data = m_StreamData[stream];
    if (data.channelMask == 0 || data.buffers[data.current] == nullptr)
        return false;
    const int bytes = static_cast<int>(data.stride * m_VertexCount);
    if (InUseByGPU(data.buffers[data.current]))
    {
        data.current = (data.current + 1) % 3;
        if (data.buffers[data.current] == nullptr)
        {
            data.buffers[data.current] = GetDataBufferPool().Acquire(bytes, StreamUsageKind(m_StreamModes[stream]));
            // A buffer from the pool may have no storage yet, and mapping needs some.
            data.buffers[data.current]->EnsureStorage(bytes);
            // Only a new buffer invalidates vertex arrays: those made for a buffer of the ring are
            // keyed by its place in the ring and stay right while it holds the same buffer, so a
            // stream rewritten every frame does not remake its vertex arrays every frame.
            ClearVertexArrayCache();
        }
    }
    DataBufferGLES30* buffer = data.buffers[data.current];
    void* mapped = nullptr;
    // The map discards the old contents, so the caller has to write every vertex and must not
    // read. Without this capability, or if mapping fails, the CPU copy is handed out instead.
    if (gGraphicsCaps.invalidatingBufferMaps && bytes > 0)
        mapped = buffer->Map(0, bytes, GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_WRITE_BIT);
    outData.buffer = mapped != nullptr ? static_cast<uint8_t*>(mapped) : data.cpuData;
    outData.channelMask = data.channelMask;
    outData.stride = data.stride;
    outData.vertexCount = m_VertexCount;
    m_IsStreamMapped[stream] = mapped != nullptr ? 2 : 1; // 2: mapped GL buffer, 1: the CPU copy
    return true;
}

// Finishes according to how the stream was mapped: a GL mapping is closed, while an edited CPU
// copy is uploaded in full. The ring position has to be the one MapVertexStream chose, or the
// wrong buffer would be written.
void GLES3VBO::UnmapVertexStream(unsigned stream)
{
    if (stream >= kMaxVertexStreams || !m_IsStreamMapped[stream])
        return;
    StreamBuffers& data = m_StreamData[stream];
    DataBufferGLES30* buffer = data.buffers[data.current];
    if (buffer != nullptr)
    {
        const int bytes = static_cast<int>(data.stride * m_VertexCount);
        if (m_IsStreamMapped[stream] == 2)
            buffer->Unmap();
        else
        {
            buffer->Upload(0, bytes, data.cpuData);
            CountUpload(true, bytes);
        }
    }
    m_IsStreamMapped[stream] = 0;
}

DataBufferGLES30* GLES3VBO::GetStreamBuffer(unsigned stream) const
{
    const StreamBuffers& data = m_StreamData[stream & 3];
    return data.buffers[data.current];
}

int GLES3VBO::GetVertexArrayCount() const
{
    int count = 0;
    for (int i = 0; i < kVertexArrayCacheSize; ++i)
        count += m_VertexArrays[i].vertexArray != 0 ? 1 : 0;
    return count;
}

// Sums the buffer sizes of all ring slots, current or not, plus the index buffer. CPU copies are
// not included.
int GLES3VBO::GetRuntimeMemorySize() const
{
    int size = 0;
    for (const StreamBuffers& stream : m_StreamData)
        for (const DataBufferGLES30* buffer : stream.buffers)
            size += buffer != nullptr ? buffer->GetSize() : 0;
    if (m_IndexBuffer != nullptr)
        size += m_IndexBuffer->GetSize();
    return size;
}

// Provides the buffer of stream 0 for the GPU to write vertices into, or null if that stream does
// not exist. Its kind differs from the normal vertex kinds, which makes a later RefillVertexData
// decline and rebuild the stream.
DataBufferGLES30* GLES3VBO::GetTransformFeedbackTarget()
{
    StreamBuffers& data = m_StreamData[0];
    if (data.channelMask == 0)
        return nullptr;
    const int bytes = static_cast<int>(data.stride * m_VertexCount);
    // Replaces the buffer in a slot unless it is already of the transform feedback kind. The slot
    // is taken by reference, so the ring itself is updated, and the vertex arrays are dropped
    // because they name the old buffer.
    auto makeTarget = [&](DataBufferGLES30*& slot) {
        if (slot == nullptr || slot->GetKind() != kDataBufferTransformFeedback)
        {
            DataBufferGLES30::Release(slot);
            slot = GetDataBufferPool().Acquire(bytes, kDataBufferTransformFeedback);
            slot->EnsureStorage(bytes);
            ClearVertexArrayCache();
        }
    };
    // The current slot is converted before the usage test, so the test applies to the buffer that
    // would really be written. If that one is busy, the next slot is converted and used.
    makeTarget(data.buffers[data.current]);
    if (InUseByGPU(data.buffers[data.current]))
    {
        data.current = (data.current + 1) % 3;
        makeTarget(data.buffers[data.current]); // clears the vertex arrays when it replaces the buffer
    }
    DataBufferGLES30* target = data.buffers[data.current];
    target->MarkUploaded();
    return target;
}

// Describes the attributes for the current ring positions without any GL call. The record is valid
// only until a stream advances or its buffer is replaced.
void GLES3VBO::BuildAttributeRecord(const VertexChannelBindings& channels, VertexAttributeRecordGLES3& record) const
{
    record = VertexAttributeRecordGLES3();
    const uint32_t inputs = channels.GetInputMask();
    // Resets its outputs first, so on a false return they describe no channel and the callers need
    // no cleanup.
    auto channelAttribute = [&](int channel, VertexAttributeRecordGLES3::Attribute& out, DataBufferGLES30*& buffer) {
        out = VertexAttributeRecordGLES3::Attribute();
        buffer = nullptr;
        if (channel < 0 || channel >= kVertexChannelCount)
            return false;
        const ChannelInfo& info = m_Channels[channel];
        if (!info.IsValid())
            return false;
        const StreamBuffers& stream = m_StreamData[info.stream & 3];
        // A channel description alone is not enough: the stream must actually contain the channel,
        // or the offset would point into other data.
        if ((stream.channelMask & (1u << channel)) == 0)
            return false;
        out.format = info.format;
        out.components = info.format == kChannelFormatColor ? 4 : info.dimension;
        out.offset = info.offset;
        out.stride = static_cast<uint16_t>(stream.stride);
        buffer = stream.buffers[stream.current];
        return true;
    };
    for (int a = 0; a < kMaxVertexAttributesGLES; ++a)
    {
        const int input = kInputOfAttribute[a];
        if ((inputs & (1u << input)) == 0)
            continue;
        if (channelAttribute(channels.GetChannelOfInput(input), record.attributes[a], record.buffer[a]))
            record.enabledMask |= 1u << a;
    }
    VertexAttributeRecordGLES3::Attribute position, normal;
    DataBufferGLES30* positionBuffer = nullptr;
    DataBufferGLES30* normalBuffer = nullptr;
    // The results are ignored because a channel that is absent leaves a default attribute, which
    // AddTexGenAttributesGLES3 recognises by its component count.
    channelAttribute(kVertexChannelPosition, position, positionBuffer);
    channelAttribute(kVertexChannelNormal, normal, normalBuffer);
    AddTexGenAttributesGLES3(Device(), channels.GetChannelMask(), record, position, positionBuffer, normal, normalBuffer);
}

// Returns a vertex array that fits the bindings and the current ring buffers, or 0 when the caller
// must set the attributes itself. The default vertex array is bound again on return.
unsigned GLES3VBO::FindOrCreateVertexArray(const VertexChannelBindings& channels)
{
    const GfxDeviceGLES& device = Device();
    // With generated texture coordinates the attributes also depend on device state that the key
    // does not hold, so a cached array could be wrong for the next draw.
    if (device.IsPositionRequiredForTexGenAny() || device.IsNormalRequiredForTexGenAny())
        return 0;
    // One byte per stream is ample for positions 0 to 2: positions 1, 0, 2, 0 give 0x01000200.
    // Each stream of a ring rewritten every frame thus finds its arrays again once the ring has
    // gone round.
    const uint32_t key = (static_cast<uint32_t>(m_StreamData[0].current) << 24) |
                         (static_cast<uint32_t>(m_StreamData[1].current) << 16) |
                         (static_cast<uint32_t>(m_StreamData[2].current) << 8) | static_cast<uint32_t>(m_StreamData[3].current);
    for (int i = 0; i < kVertexArrayCacheSize; ++i)
    {
        const VertexArrayEntry& entry = m_VertexArrays[i];
        if (entry.vertexArray != 0 && entry.key == key && entry.channels == channels)
            return entry.vertexArray;
    }
    // Slots are filled in order and freed all together, so an occupied next slot means that none
    // is free. Existing arrays are not evicted.
    VertexArrayEntry& slot = m_VertexArrays[m_NextVertexArray];
    if (slot.vertexArray != 0)
        return 0; // the cache is full: bind attributes directly
    slot.key = key;
    slot.channels = channels;
    BuildAttributeRecord(channels, slot.record);
    g_GL.GenVertexArrays(1, &slot.vertexArray);
    g_GL.BindVertexArray(slot.vertexArray);
    GLuint bound = 0;
    for (int a = 0; a < kMaxVertexAttributesGLES; ++a)
    {
        if ((slot.record.enabledMask & (1u << a)) == 0)
            continue;
        const GLuint buffer = slot.record.buffer[a] != nullptr ? slot.record.buffer[a]->GetBuffer() : 0;
        if (buffer != bound)
        {
            g_GL.BindBuffer(GL_ARRAY_BUFFER, buffer);
            bound = buffer;
        }
        const VertexAttributeRecordGLES3::Attribute& attribute = slot.record.attributes[a];
        // Called directly and not through SetAttributeEnabled, because the enable belongs to this
        // vertex array while the tracked mask describes the default one.
        g_GL.EnableVertexAttribArray(static_cast<GLuint>(a));
        g_GL.VertexAttribPointer(static_cast<GLuint>(a), attribute.components, GLTypeOfChannelFormatGLES3(attribute.format),
                                 attribute.format > kChannelFormatFloat16 && a != 0 ? GL_TRUE : GL_FALSE, attribute.stride,
                                 reinterpret_cast<const void*>(attribute.offset));
    }
    // The default array has to be bound again, as the direct attribute path and the enable
    // tracking depend on it.
    g_GL.BindVertexArray(0);
    g_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
    m_NextVertexArray = (m_NextVertexArray + 1) % kVertexArrayCacheSize;
    return slot.vertexArray;
}

// The common end of all ES 3.0 draws; indexOffset is a byte offset into indexBuffer. It draws
// nothing if a stream that should exist has no current buffer.
void GLES3VBO::DrawInternal(const VertexChannelBindings& channels, uintptr_t indexOffset, DataBufferGLES30* indexBuffer,
                            uint32_t indexCount, int topology, uint32_t vertexCount, int primitives)
{
    GfxDeviceGLES& device = Device();
    for (const StreamBuffers& stream : m_StreamData)
        if (stream.channelMask != 0 && stream.buffers[stream.current] == nullptr)
            return;
    const unsigned vertexArray = FindOrCreateVertexArray(channels);
    device.SetFFVertexColorSupplied(channels.GetChannelOfInput(kVertexInputColor) == kShaderChannelColor);
    device.SetDrawTopology(topology);
    device.BeforeDrawCall(false);
    // Bound only after BeforeDrawCall, so the device's preparation runs with the default vertex
    // array and cannot alter the cached one.
    if (vertexArray != 0)
        g_GL.BindVertexArray(vertexArray);
    else
    {
        VertexAttributeRecordGLES3 record;
        BuildAttributeRecord(channels, record);
        ApplyAttributeRecordGLES3(record);
    }
    // Must follow the vertex array bind: the index binding is part of the vertex array's state, so
    // binding it earlier would put it on the default array.
    g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer != nullptr ? indexBuffer->GetBuffer() : 0);
    const int64_t start = GfxDevice::GetTicks();
    g_GL.DrawElements(GLModeOfTopology(topology), static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                      reinterpret_cast<const void*>(indexOffset));
    CountDraw(device, primitives, vertexCount, GfxDevice::GetTicks() - start);
    // The index binding of a vertex array stays with it (every draw binds its own again); the
    // default one's is cleared for the paths that draw with indices in client memory.
    if (vertexArray != 0)
        g_GL.BindVertexArray(0);
    else
        g_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Records the frame of use that InUseByGPU tests. Without it the next map or refill would
    // write into a buffer this draw may still be reading.
    for (StreamBuffers& stream : m_StreamData)
        if (stream.buffers[stream.current] != nullptr)
            stream.buffers[stream.current]->MarkUsed();
    if (indexBuffer != nullptr)
        indexBuffer->MarkUsed();
}

void GLES3VBO::DrawVBO(const VertexChannelBindings& channels, size_t firstIndexByte, uint32_t indexCount, int topology,
                       uint32_t, uint32_t vertexCount)
{
    // A null index buffer means no indices were ever set or they were deleted; both that and a
    // range outside the copy are reported and not drawn.
    if (m_IndexBuffer == nullptr || !IndexRangeInside(firstIndexByte, indexCount, m_Indices.size()))
    {
        ORVEL_ERROR("DrawVBO: index range outside the buffer's indices");
        return;
    }
    if (topology != kPrimitiveQuads)
    {
        DrawInternal(channels, firstIndexByte, m_IndexBuffer, indexCount, topology, vertexCount,
                     GetPrimitiveCount(topology, static_cast<int>(indexCount)));
        return;
    }
    // Leftover indices are ignored: 9 indices are 2 quads, which become 12 indices in 24 bytes,
    // drawn as 4 triangles.
    const uint32_t quads = indexCount / 4;
    if (quads == 0)
        return;
    std::vector<uint16_t> triangles(quads * 6);
    ConvertQuadsToTriangles(m_Indices.data() + firstIndexByte / 2, indexCount, triangles.data());
    // The conversion is done for each quad draw into a pooled buffer. It is released right after
    // the draw, which has marked it as used by then.
    DataBufferGLES30* temporary = GetDataBufferPool().Acquire(static_cast<int>(quads * 12), kDataBufferIndexDynamic);
    temporary->Allocate(static_cast<int>(quads * 12), triangles.data());
    DrawInternal(channels, 0, temporary, quads * 6, kPrimitiveTriangles, vertexCount, static_cast<int>(quads * 2));
    DataBufferGLES30::Release(temporary);
}

// Draws with the caller's indices by copying them into a pooled buffer, after turning quads into
// triangles. The indices are not checked against the vertex count.
void GLES3VBO::DrawCustomIndexed(const VertexChannelBindings& channels, const void* indices, uint32_t indexCount,
                                 int topology, uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t)
{
    if (indices == nullptr || indexCount == 0)
        return;
    const int primitives = GetPrimitiveCount(topology, static_cast<int>(indexCount));
    const uint16_t* source = static_cast<const uint16_t*>(indices);
    std::vector<uint16_t> converted;
    if (topology == kPrimitiveQuads)
    {
        converted.resize(indexCount / 4 * 6);
        indexCount = ConvertQuadsToTriangles(source, indexCount, converted.data());
        source = converted.data();
        topology = kPrimitiveTriangles;
        if (indexCount == 0)
            return;
    }
    DataBufferGLES30* temporary = GetDataBufferPool().Acquire(static_cast<int>(indexCount * 2), kDataBufferIndexDynamic);
    temporary->Allocate(static_cast<int>(indexCount * 2), source);
    // Used for the statistics only, and it is the difference of the range's ends: 100 to 140
    // counts 40 vertices. A reversed range counts 0 and does not wrap around.
    const uint32_t vertices = vertexRangeEnd > vertexRangeBegin ? vertexRangeEnd - vertexRangeBegin : 0;
    DrawInternal(channels, 0, temporary, indexCount, topology, vertices, primitives);
    DataBufferGLES30::Release(temporary);
}

// Rebuilds everything in a new context from the CPU copies, m_Indices and each stream's cpuData.
// No old GL object is deleted on the way.
void GLES3VBO::Recreate()
{
    // The old names went with the context: forget them rather than delete names that the new
    // context may have handed out again.
    const bool hadIndexBuffer = m_IndexBuffer != nullptr;
    DropForgottenBuffer(m_IndexBuffer);
    m_IndexBuffer = nullptr;
    if (hadIndexBuffer)
    {
        const int bytes = static_cast<int>(m_Indices.size() * 2);
        m_IndexBuffer = GetDataBufferPool().Acquire(bytes, m_IndicesDynamic ? kDataBufferIndexDynamic : kDataBufferIndexStatic);
        m_IndexBuffer->Allocate(bytes, m_Indices.empty() ? nullptr : m_Indices.data());
    }
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamBuffers& stream = m_StreamData[s];
        for (DataBufferGLES30*& buffer : stream.buffers)
        {
            DropForgottenBuffer(buffer);
            buffer = nullptr;
        }
        // Only slot 0 is made again; the ring fills up as busy buffers require it. The reset is
        // also needed because the other slots are now null and a draw would find no buffer there.
        stream.current = 0;
        if (stream.channelMask == 0)
            continue;
        const int bytes = static_cast<int>(stream.stride * m_VertexCount);
        stream.buffers[0] = GetDataBufferPool().Acquire(bytes, StreamUsageKind(m_StreamModes[s]));
        stream.buffers[0]->Allocate(bytes, stream.cpuData);
    }
    // Vertex arrays are not shared between contexts either.
    for (int i = 0; i < kVertexArrayCacheSize; ++i)
        m_VertexArrays[i] = VertexArrayEntry();
    m_NextVertexArray = 0;
}

// Gives all buffers back to the pool and deletes the vertex arrays that refer to them. Clearing
// the channel masks makes later map calls fail cleanly, and the null index buffer makes DrawVBO
// refuse to draw.
void GLES3VBO::DeleteBuffers()
{
    for (StreamBuffers& stream : m_StreamData)
    {
        ReleaseStream(stream);
        stream.channelMask = 0;
        stream.stride = 0;
    }
    DataBufferGLES30::Release(m_IndexBuffer);
    m_IndexBuffer = nullptr;
    ClearVertexArrayCache();
}
