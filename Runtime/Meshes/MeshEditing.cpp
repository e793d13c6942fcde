// The mesh's editing operations: vertex channels, sub-mesh indices, bounds, normals, skin and
// clearing, each keeping the mesh's invariants (sub-mesh ranges packed in order, sub-mesh vertex
// ranges and boxes, the channel layout) and telling the users what changed.
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Meshes/TriStripper.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
// A box that nothing was added to has no meaningful extent to convert, so it becomes the default
// AABB.
AABB BoundsOrZero(const MinMaxAABB& box)
{
    return box.IsEmpty() ? AABB() : box.ToAABB();
}

// Copies through memcpy because an element inside an interleaved vertex need not be aligned for a
// Vector3f.
Vector3f ReadVector3(const uint8_t* base, uint32_t stride, size_t index)
{
    Vector3f value;
    std::memcpy(&value, base + index * stride, sizeof(value));
    return value;
}

// Copies Size bytes per vertex and leaves the rest of each output stride alone. The last read ends
// Size bytes into the last vertex, not a full stride after it, so a channel at the end of the
// block is not overrun.
template <size_t Size>
void CopyStrided(uint8_t* out, size_t outStride, const uint8_t* in, size_t inStride, uint32_t count)
{
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(out + v * outStride, in + v * inStride, Size);
}

// Clamps to 0..1, scales and rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5,
// which truncates to 255.
uint8_t ColorComponentToByte(float c)
{
    // NaN fails both comparisons and lands on 0 with the negative values.
    const float v = c > 1.0f ? 255.0f : (c >= 0.0f ? c * 255.0f : 0.0f);
    return static_cast<uint8_t>(v + 0.5f);
}

const char* const kTooManyVertices = "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.";
const char* const kTooFewVertices =
    "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.";
// SetChannel fills the %s with the name of the channel it refuses.
const char* const kChannelOutOfBounds = "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";
const char* const kBoneWeightsOutOfBounds =
    "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";
} // namespace

// Adds the cross product of each triangle's edges to its three corners, then scales every sum to
// length 1. For corners (0,0,0), (1,0,0), (0,1,0) the edges give (0,0,1); with legs of length 2
// the result is (0,0,4), so that face counts four times as much at a shared vertex. Sums are kept
// in their own array and the normals are written at the end, so both channels may be interleaved
// in one block.
void CalculateVertexNormals(const uint8_t* positions, uint32_t positionStride, const int32_t* triangles, size_t vertexCount,
                            size_t triangleCount, uint8_t* normals, uint32_t normalStride)
{
    std::vector<Vector3f> sums(vertexCount, Vector3f(0, 0, 0));
    for (size_t t = 0; t < triangleCount; ++t)
    {
        const uint32_t i0 = static_cast<uint32_t>(triangles[3 * t]);
        const uint32_t i1 = static_cast<uint32_t>(triangles[3 * t + 1]);
        const uint32_t i2 = static_cast<uint32_t>(triangles[3 * t + 2]);
        // An index naming no vertex (negative ones wrap to large values) is no triangle.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const Vector3f p0 = ReadVector3(positions, positionStride, i0);
        const Vector3f e1 = ReadVector3(positions, positionStride, i1) - p0;
        const Vector3f e2 = ReadVector3(positions, positionStride, i2) - p0;
        // Not normalised: a larger triangle weighs more.
        const Vector3f n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        sums[i0] = sums[i0] + n;
        sums[i1] = sums[i1] + n;
        sums[i2] = sums[i2] + n;
    }
    for (size_t v = 0; v < vertexCount; ++v)
    {
        Vector3f n = sums[v];
        const float lengthSquared = n.x * n.x + n.y * n.y + n.z * n.z;
        // A vertex without triangles, or whose faces cancel out or have no area, keeps a zero
        // normal instead of dividing by zero.
        if (lengthSquared != 0.0f)
        {
            const float inverse = 1.0f / std::sqrt(lengthSquared);
            n = Vector3f(n.x * inverse, n.y * inverse, n.z * inverse);
        }
        std::memcpy(normals + v * normalStride, &n, sizeof(n));
    }
}

// ---- Layout and change tracking -------------------------------------------------------------------

namespace
{
// The channel copy only ever expands (half and byte formats to floats): it cannot make half or
// byte values out of floats. A channel the vertex data holds in a format that the wanted layout's
// format cannot be reached from keeps its format and dimension, so that a re-layout never leaves
// it unwritten (a mesh with a stream compression whose vertices were stored or decompressed as
// floats stays in floats).
VertexChannelsLayout ReachableChannelsLayout(const VertexData& data, VertexChannelsLayout wanted)
{
    // With no stored values there is nothing to convert, so the wanted layout stands as it is.
    if (data.GetDataPtr() == nullptr)
        return wanted;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& held = data.GetChannel(c);
        VertexChannelsLayout::Channel& target = wanted.channels[c];
        if (!data.HasChannel(c) || held.format == target.format)
            continue;
        // Held half floats with a float target may expand, so the target stays. Held floats with a
        // half target may not, so the target takes over the held format and dimension.
        const bool expands = target.format == kChannelFormatFloat &&
                             (held.format == kChannelFormatFloat16 || held.format == kChannelFormatByte);
        if (!expands)
            target = {held.format, held.dimension};
    }
    return wanted;
}
} // namespace

// Resizes to the layout the mesh's current state asks for, with the channel formats first limited
// to what the held data can be converted to. Callers that add or drop a channel pass the complete
// new mask, not a difference.
bool Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t* addedChannels)
{
    return ResizeVerticesWithLayout(vertexCount, channels, GetStreamsLayout(), ReachableChannelsLayout(m_VertexData, GetChannelsLayout()),
                                    addedChannels);
}

// Gives the vertex block a new count, channel mask and layout, zeroes what is new and keeps the
// skin in step. It marks the vertices dirty but sends no message; callers that change content
// follow up with SetChannelsDirty. On a failed resize it returns false before the zeroing and the
// skin are reached.
bool Mesh::ResizeVerticesWithLayout(uint32_t vertexCount, uint32_t channels, const VertexStreamsLayout& streams,
                                    const VertexChannelsLayout& channelsLayout, uint32_t* addedChannels)
{
    // Cleared first, so the early return and the failure path both report no added channels.
    if (addedChannels != nullptr)
        *addedChannels = 0;
    const uint32_t oldCount = m_VertexData.GetVertexCount();
    const uint32_t oldChannels = m_VertexData.GetChannelMask();
    const bool hadBlock = m_VertexData.GetDataPtr() != nullptr;
    // The block test matters: count and mask can match while the CPU copy is gone, and then a
    // block still has to be allocated. A true no-op returns before the draw handle is released or
    // the dirty flag set.
    if (hadBlock && oldCount == vertexCount && oldChannels == channels && StreamsLayoutConforms(m_VertexData, streams) &&
        ChannelsLayoutConforms(m_VertexData, channelsLayout))
        return true;
    ReleaseDeviceDrawHandle();
    if (!m_VertexData.Resize(vertexCount, channels, streams, channelsLayout))
        return false;
    // New vertices and new channels start at zero rather than as whatever the allocator held.
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        uint8_t* p = m_VertexData.GetChannelPointer(c);
        if (p == nullptr)
            continue;
        const uint32_t stride = m_VertexData.GetChannelStride(c);
        const size_t size = static_cast<size_t>(GetChannelByteSize(m_VertexData.GetChannel(c)));
        // Growing from 100 to 120 vertices zeroes 100..119 of a channel held before, and 0..119 of
        // a new one. Shrinking to 80 gives a first of 80, so nothing held is zeroed. Without an
        // earlier block everything starts at 0.
        const uint32_t first = (hadBlock && (oldChannels & (1u << c)) != 0) ? std::min(oldCount, vertexCount) : 0;
        // Clears just this channel's bytes at each stride; in an interleaved stream the bytes
        // between belong to other channels and may hold kept values.
        for (uint32_t v = first; v < vertexCount; ++v)
            std::memset(p + size_t(v) * stride, 0, size);
    }
    // The skin stays one record per vertex.
    if (!m_Skin.empty() && m_Skin.size() != vertexCount)
    {
        // Records of surviving vertices stay and added vertices get a default influence. The skin
        // caches were derived from the old records, so they go too.
        m_Skin.resize_initialized(vertexCount, BoneInfluence());
        ClearSkinCaches();
    }
    // Taken from the mask after the resize, so it names channels that are present now and were not
    // before.
    if (addedChannels != nullptr)
        *addedChannels = m_VertexData.GetChannelMask() & ~oldChannels;
    m_VerticesDirty = true;
    return true;
}

// Asks for the count and channels the mesh already has, so the block is rebuilt when the wanted
// streams or channel layout no longer matches. The skin and blend-shape setters call it because
// their data decides that layout.
void Mesh::ApplyVertexLayout()
{
    // A mesh whose CPU copy went to the device after upload has nothing to lay out.
    if (m_VertexData.GetDataPtr() != nullptr)
        ResizeVertices(GetVertexCount(), GetAvailableChannels());
    MatchDeviceColorOrder();
}

// The common last step of the edits: it drops the draw handle, flags what must be uploaded again,
// discards derived data and then tells the users. The message goes last so that a user reacting to
// it finds the flags and caches already updated.
void Mesh::SetChannelsDirty(uint32_t changedChannels, bool indicesChanged)
{
    ReleaseDeviceDrawHandle();
    if (changedChannels != 0)
        m_VerticesDirty = true;
    if (indicesChanged)
        m_IndicesDirty = true;
    // Physics meshes and bone bounds follow from positions and indices, so a change to normals,
    // colours or uvs leaves them in place.
    if ((changedChannels & kVertexMaskPosition) != 0 || indicesChanged)
    {
        // Colliders that took the shared physics meshes keep them; new ones cook their own.
        m_PhysicsCache.MarkStale();
        m_BoneBounds.clear();
    }
    SendMessageToUsers(kDidModifyMesh);
}

// Writes defaults into a range of vertices for the channels in the mask: white for colours, a copy
// of uv for uv2 where the two match, zero for the rest. Channels the mesh does not hold are
// skipped.
void Mesh::FillDefaultChannelValues(uint32_t first, uint32_t count, uint32_t channels)
{
    const uint32_t vertexCount = GetVertexCount();
    if (first >= vertexCount)
        return;
    // Clamped by subtraction, so first + count below cannot wrap: with 100 vertices, first 90 and
    // count 50 this gives 10.
    count = std::min(count, vertexCount - first);
    // uv before uv2, which copies it.
    for (int c : {kVertexChannelPosition, kVertexChannelNormal, kVertexChannelColor, kVertexChannelTexCoord0, kVertexChannelTangent,
                  kVertexChannelTexCoord1})
    {
        uint8_t* p = m_VertexData.GetChannelPointer(c);
        if ((channels & (1u << c)) == 0 || p == nullptr)
            continue;
        const uint32_t stride = m_VertexData.GetChannelStride(c);
        const ChannelInfo& info = m_VertexData.GetChannel(c);
        const size_t size = static_cast<size_t>(GetChannelByteSize(info));
        const uint8_t* uv = m_VertexData.GetChannelPointer(kVertexChannelTexCoord0);
        const ChannelInfo& uvInfo = m_VertexData.GetChannel(kVertexChannelTexCoord0);
        // The copy moves raw bytes, so both uv channels must agree in format and dimension;
        // otherwise uv2 gets zeros.
        const bool copyUv =
            c == kVertexChannelTexCoord1 && uv != nullptr && uvInfo.format == info.format && uvInfo.dimension == info.dimension;
        const uint32_t uvStride = m_VertexData.GetChannelStride(kVertexChannelTexCoord0);
        for (uint32_t v = first; v < first + count; ++v)
        {
            uint8_t* element = p + size_t(v) * stride;
            // All bits set makes every colour component 255, which is opaque white.
            if (c == kVertexChannelColor)
                std::memset(element, 0xFF, size);
            else if (copyUv)
                std::memmove(element, uv + size_t(v) * uvStride, size);
            else
                std::memset(element, 0, size);
        }
    }
}

// ---- Vertex channels ------------------------------------------------------------------------------

bool Mesh::SetVertices(const Vector3f* positions, size_t count)
{
    // A mesh with stream compression takes no new positions; it is refused without an error
    // message. SetChannel and RecalculateNormals stop on the same test.
    if (m_StreamCompression != 0)
        return false;
    // The limit itself is refused too, so a count must stay below kMaxVertexCount.
    if (count >= kMaxVertexCount)
    {
        ORVEL_ERROR(kTooManyVertices);
        return false;
    }
    const uint32_t oldCount = GetVertexCount();
    const uint32_t newCount = static_cast<uint32_t>(count);
    // Shrinking must not leave an index naming a dropped vertex. The whole index buffer is scanned
    // before anything changes, so a refusal leaves the mesh as it was: going from 10 to 8 vertices
    // fails if an index is 8 or 9. Growing cannot break an index, so it skips the scan.
    if (newCount < oldCount)
    {
        const size_t indexCount = m_IndexBuffer.size() / 2;
        for (size_t i = 0; i < indexCount; ++i)
        {
            uint16_t index;
            std::memcpy(&index, m_IndexBuffer.data() + 2 * i, 2);
            if (index >= newCount)
            {
                ORVEL_ERROR(kTooFewVertices);
                return false;
            }
        }
    }
    ReleaseDeviceDrawHandle();
    // The other channels are kept through the resize, and the position bit is added even if the
    // mesh had none.
    const uint32_t others = GetAvailableChannels() & ~uint32_t(kVertexMaskPosition);
    if (!ResizeVertices(newCount, others | kVertexMaskPosition))
        return false;
    // The resize left the added vertices at zero, which for colours would be transparent black;
    // this turns them white. A mesh that had no vertices before is left at zero.
    if (oldCount != 0 && newCount > oldCount && others != 0)
        FillDefaultChannelValues(oldCount, newCount - oldCount, others);
    uint8_t* p = m_VertexData.GetChannelPointer(kVertexChannelPosition);
    // The input is raw Vector3f data, so it is written when the channel stores floats; other
    // formats would need a conversion that is not done here.
    if (p != nullptr && positions != nullptr && m_VertexData.GetChannel(kVertexChannelPosition).format == kChannelFormatFloat)
    {
        const uint32_t stride = m_VertexData.GetChannelStride(kVertexChannelPosition);
        const size_t n = std::min<size_t>(GetVertexCount(), count);
        // A stride equal to the element means that no other channel lies between the positions, so
        // a single copy does. Otherwise each position is written at its stride, leaving its
        // neighbours untouched.
        if (stride == sizeof(Vector3f))
            std::memcpy(p, positions, n * sizeof(Vector3f));
        else
            for (size_t v = 0; v < n; ++v)
                std::memcpy(p + v * stride, &positions[v], sizeof(Vector3f));
    }
    SetChannelsDirty(kVertexMaskPosition, false);
    // New positions for the same vertices keep the bounds: a caller moving vertices every frame
    // sets them itself.
    if (newCount != oldCount)
    {
        // Runs after the new positions are in the block, because it reads them back from there. It
        // also refreshes each sub-mesh's box and vertex range.
        RecalculateBoundsInternal();
        NotifyBoundsChanged();
    }
    return true;
}

bool Mesh::SetChannel(int channel, const void* values, size_t elementSize, size_t count)
{
    // Shared by the normal, tangent, uv and colour setters: it removes, adds or overwrites one
    // channel and reports the change through SetChannelsDirty.
    if (m_StreamCompression != 0)
        return false;
    ReleaseDeviceDrawHandle();
    const uint32_t bit = 1u << channel;
    // An empty or null array means removal. This comes before the count check, so null with a
    // nonzero count also drops the channel instead of failing.
    if (count == 0 || values == nullptr)
    {
        ResizeVertices(GetVertexCount(), GetAvailableChannels() & ~bit);
        SetChannelsDirty(bit, false);
        return true;
    }
    // A mismatch is refused before the channel is added or written, so its old values remain.
    if (count != GetVertexCount())
    {
        ORVEL_ERROR(kChannelOutOfBounds, GetVertexChannelName(channel));
        return false;
    }
    // The channel has to exist before the copy. One that is already held in memory is overwritten
    // in place, without a new layout.
    if (!m_VertexData.HasChannel(channel) || m_VertexData.GetDataPtr() == nullptr)
        ResizeVertices(GetVertexCount(), GetAvailableChannels() | bit);
    CopyIntoChannel(channel, values, elementSize, count);
    SetChannelsDirty(bit, false);
    return true;
}

// Writes caller data into an existing channel without converting it. It returns without writing
// when the channel has no storage or is stored in a format other than the input's.
void Mesh::CopyIntoChannel(int channel, const void* values, size_t elementSize, size_t count)
{
    uint8_t* p = m_VertexData.GetChannelPointer(channel);
    const ChannelInfo& info = m_VertexData.GetChannel(channel);
    // Colours arrive as packed bytes and every other channel as floats; any other stored format
    // would misread the raw input.
    if (p == nullptr || info.format != (channel == kVertexChannelColor ? kChannelFormatColor : kChannelFormatFloat))
        return;
    const uint32_t stride = m_VertexData.GetChannelStride(channel);
    // The smaller of the two sizes, so neither side is overrun: 16-byte elements going into a
    // 12-byte channel copy 12 bytes each.
    const size_t size = std::min<size_t>(elementSize, static_cast<size_t>(GetChannelByteSize(info)));
    const auto* source = static_cast<const uint8_t*>(values);
    count = std::min<size_t>(count, GetVertexCount());
    // One copy needs both sides packed: the channel alone in its stream, and each input element
    // used in full.
    if (stride == size && size == elementSize)
    {
        std::memcpy(p, source, count * size);
        return;
    }
    for (size_t v = 0; v < count; ++v)
        std::memcpy(p + v * stride, source + v * elementSize, size);
}

bool Mesh::SetNormals(const Vector3f* normals, size_t count) { return SetChannel(kVertexChannelNormal, normals, sizeof(Vector3f), count); }

bool Mesh::SetTangents(const MeshTangent* tangents, size_t count)
{
    return SetChannel(kVertexChannelTangent, tangents, sizeof(MeshTangent), count);
}

// Any index other than 0 addresses the second uv set, as in GetUV.
bool Mesh::SetUv(int index, const Vector2f* uvs, size_t count)
{
    return SetChannel(index == 0 ? kVertexChannelTexCoord0 : kVertexChannelTexCoord1, uvs, sizeof(Vector2f), count);
}

bool Mesh::SetColors32(const ColorRGBA32* colors, size_t count)
{
    if (!SetChannel(kVertexChannelColor, colors, sizeof(ColorRGBA32), count))
        return false;
    m_ColorsInDeviceOrder = DeviceWantsAlternativeColorOrder();
    return true;
}

bool Mesh::SetColors(const ColorRGBAf* colors, size_t count)
{
    std::vector<ColorRGBA32> bytes;
    // The count check is SetChannel's; only a matching array is converted.
    if (colors != nullptr && count == GetVertexCount())
    {
        bytes.resize(count);
        for (size_t v = 0; v < count; ++v)
            bytes[v] = ColorRGBA32(ColorComponentToByte(colors[v].r), ColorComponentToByte(colors[v].g),
                                   ColorComponentToByte(colors[v].b), ColorComponentToByte(colors[v].a));
    }
    // Null stays null, so SetChannel removes the channel. An empty conversion means a zero or
    // mismatched count; the float array is then passed just as a non-null pointer, and SetChannel
    // removes the channel or reports the mismatch without reading it. Otherwise the converted
    // bytes are passed.
    const void* values = colors == nullptr ? nullptr : (bytes.empty() ? static_cast<const void*>(colors) : bytes.data());
    if (!SetChannel(kVertexChannelColor, values, sizeof(ColorRGBA32), count))
        return false;
    m_ColorsInDeviceOrder = DeviceWantsAlternativeColorOrder();
    return true;
}

void Mesh::RecalculateNormals()
{
    if (m_StreamCompression != 0)
        return;
    const uint32_t count = GetVertexCount();
    if (count != 0)
    {
        // Adds a normal channel where there is none, as the calculation writes straight into the
        // block. The pointers below are fetched after this, because a resize can move the data.
        if (!m_VertexData.HasChannel(kVertexChannelNormal) || m_VertexData.GetDataPtr() == nullptr)
            ResizeVertices(count, GetAvailableChannels() | kVertexMaskNormal);
        const uint8_t* positions = m_VertexData.GetChannelPointer(kVertexChannelPosition);
        uint8_t* normals = m_VertexData.GetChannelPointer(kVertexChannelNormal);
        // CalculateVertexNormals reads and writes raw Vector3f values, so both channels must be
        // stored as floats; otherwise the normals stay as they are.
        if (positions != nullptr && normals != nullptr && m_VertexData.GetChannel(kVertexChannelPosition).format == kChannelFormatFloat &&
            m_VertexData.GetChannel(kVertexChannelNormal).format == kChannelFormatFloat)
        {
            // GetTriangles turns strips and quads into plain triangles and joins all sub-meshes,
            // so a vertex shared between sub-meshes is smoothed across them. Line and point
            // sub-meshes add nothing and log an error.
            std::vector<int32_t> triangles;
            GetTriangles(triangles);
            CalculateVertexNormals(positions, m_VertexData.GetChannelStride(kVertexChannelPosition), triangles.data(), count,
                                   triangles.size() / 3, normals, m_VertexData.GetChannelStride(kVertexChannelNormal));
        }
    }
    SetChannelsDirty(kVertexMaskNormal, false);
}

// Gives the channel as tightly packed elements of the requested size, or an empty array if the
// mesh holds no data for it. The typed getters build on this, so a missing channel reaches callers
// as an empty vector.
std::vector<uint8_t> Mesh::ChannelBytes(int channel, size_t elementSize) const
{
    std::vector<uint8_t> out(GetChannelElementCount(channel) * elementSize);
    if (!out.empty())
        CopyChannel(channel, elementSize, out.data());
    return out;
}

// Tests the data pointer instead of the channel mask, so a channel whose CPU copy is gone counts 0
// elements.
size_t Mesh::GetChannelElementCount(int channel) const
{
    return m_VertexData.GetChannelPointer(channel) != nullptr ? GetVertexCount() : 0;
}

// Unpacks one channel into packed elements. The destination must have room for the vertex count
// times elementSize bytes, which GetChannelElementCount lets a caller work out beforehand. Nothing
// is written when the channel has no data.
void Mesh::CopyChannel(int channel, size_t elementSize, void* destination) const
{
    const uint8_t* p = m_VertexData.GetChannelPointer(channel);
    if (p == nullptr)
        return;
    const ChannelInfo& info = m_VertexData.GetChannel(channel);
    auto* out = static_cast<uint8_t*>(destination);
    const uint32_t count = GetVertexCount();
    const uint32_t stride = m_VertexData.GetChannelStride(channel);
    if (info.format == kChannelFormatFloat || info.format == kChannelFormatColor)
    {
        // A channel narrower than the element leaves the element's rest zero, and never reads
        // past its own bytes.
        const size_t size = std::min<size_t>(elementSize, static_cast<size_t>(GetChannelByteSize(info)));
        // Packed on both sides and equal in size, so the whole channel is one copy.
        if (size == elementSize && stride == elementSize)
        {
            std::memcpy(out, p, size_t(count) * elementSize);
            return;
        }
        // Cleared up front because the loops below write just size bytes of each element.
        if (size < elementSize)
            std::memset(out, 0, size_t(count) * elementSize);
        // Interleaved streams: the usual element sizes copy with a fixed size the compiler inlines.
        switch (size)
        {
        case 8: CopyStrided<8>(out, elementSize, p, stride, count); break;
        case 12: CopyStrided<12>(out, elementSize, p, stride, count); break;
        case 16: CopyStrided<16>(out, elementSize, p, stride, count); break;
        default:
            for (uint32_t v = 0; v < count; ++v)
                std::memcpy(out + size_t(v) * elementSize, p + size_t(v) * stride, size);
        }
        return;
    }
    // Cleared first, so that whatever the conversion does not write reads as zero.
    std::memset(out, 0, size_t(count) * elementSize);
    // Half and byte formats are expanded to floats as the channel copy expands them.
    ChannelInfo from = info;
    // The pointer p already stands at the channel's first element, so stream and offset are reset
    // to describe a single stream beginning there. Keeping the offset would count it twice.
    from.stream = 0;
    from.offset = 0;
    StreamInfo fromStream;
    // The source keeps its real stride, since the elements are still spaced by the whole
    // interleaved vertex.
    fromStream.stride = static_cast<uint8_t>(stride);
    ChannelInfo fromChannels[kVertexChannelCount] = {};
    StreamInfo fromStreams[kMaxVertexStreams] = {};
    fromChannels[channel] = from;
    fromStreams[0] = fromStream;
    ChannelInfo toChannels[kVertexChannelCount] = {};
    StreamInfo toStreams[kMaxVertexStreams] = {};
    // The output is one packed float stream, its dimension taken from the element size: 12 bytes
    // give 12 / 4 = 3 components.
    toChannels[channel] = ChannelInfo {0, 0, kChannelFormatFloat, static_cast<uint8_t>(elementSize / 4)};
    toStreams[0].stride = static_cast<uint8_t>(elementSize);
    CopyVertexChannels(count, 1u << channel, fromChannels, fromStreams, p, toStreams, toChannels, out);
}

std::vector<Vector3f> Mesh::GetVertices() const
{
    // The byte count fixes the element count: 100 vertices give 1200 bytes and so 100 vectors. The
    // other typed getters work the same way.
    const std::vector<uint8_t> bytes = ChannelBytes(kVertexChannelPosition, sizeof(Vector3f));
    std::vector<Vector3f> out(bytes.size() / sizeof(Vector3f));
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

std::vector<Vector3f> Mesh::GetNormals() const
{
    const std::vector<uint8_t> bytes = ChannelBytes(kVertexChannelNormal, sizeof(Vector3f));
    std::vector<Vector3f> out(bytes.size() / sizeof(Vector3f));
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

std::vector<MeshTangent> Mesh::GetTangents() const
{
    const std::vector<uint8_t> bytes = ChannelBytes(kVertexChannelTangent, sizeof(MeshTangent));
    std::vector<MeshTangent> out(bytes.size() / sizeof(MeshTangent));
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

std::vector<Vector2f> Mesh::GetUV(int channel) const
{
    const std::vector<uint8_t> bytes = ChannelBytes(channel == 0 ? kVertexChannelTexCoord0 : kVertexChannelTexCoord1, sizeof(Vector2f));
    std::vector<Vector2f> out(bytes.size() / sizeof(Vector2f));
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

std::vector<ColorRGBA32> Mesh::GetColors32() const
{
    const std::vector<uint8_t> bytes = ChannelBytes(kVertexChannelColor, sizeof(ColorRGBA32));
    std::vector<ColorRGBA32> out(bytes.size() / sizeof(ColorRGBA32));
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

std::vector<ColorRGBAf> Mesh::GetColors() const
{
    // Goes through the stored bytes, so values set by SetColors return rounded: 0.5 is stored as
    // 128 and reads back as 128 / 255, about 0.502.
    const std::vector<ColorRGBA32> bytes = GetColors32();
    std::vector<ColorRGBAf> out(bytes.size());
    for (size_t v = 0; v < bytes.size(); ++v)
        out[v] = ColorRGBAf(bytes[v].r / 255.0f, bytes[v].g / 255.0f, bytes[v].b / 255.0f, bytes[v].a / 255.0f);
    return out;
}

// ---- Indices and sub-meshes -----------------------------------------------------------------------

size_t Mesh::GetSubMeshIndexRange(const SubMesh& subMesh, const uint16_t*& first) const
{
    // Set first, so a rejected range returns 0 together with a null pointer and callers that loop
    // or copy by count do nothing.
    first = nullptr;
    // Computed in 64 bits, as an index count of 0x80000000 doubled in 32 bits would wrap to 0 and
    // pass the size check.
    const uint64_t end = uint64_t(subMesh.firstByte) + 2 * uint64_t(subMesh.indexCount);
    // An empty range, one running past the buffer, or one at an odd byte, which cannot be read as
    // 16-bit indices, counts as having no indices.
    if (subMesh.indexCount == 0 || m_IndexBuffer.empty() || end > m_IndexBuffer.size() || (subMesh.firstByte & 1) != 0)
        return 0;
    first = reinterpret_cast<const uint16_t*>(m_IndexBuffer.data() + subMesh.firstByte);
    return subMesh.indexCount;
}

// Tests a whole request without changing the mesh, so the setters can refuse it with everything
// intact. SetTriangles passes checkSubMesh as false because it calls this before sub-mesh 0 is
// known to exist.
bool Mesh::CheckIndices(const void* indices, size_t count, int subMesh, int topology, int flags, bool checkSubMesh) const
{
    const bool dontWrite = (flags & kIndicesDontWrite) != 0;
    if (indices == nullptr && count != 0 && !dontWrite)
    {
        ORVEL_ERROR("failed setting triangles. triangles is NULL");
        return false;
    }
    if (checkSubMesh && (subMesh < 0 || static_cast<size_t>(subMesh) >= m_SubMeshes.size()))
    {
        ORVEL_ERROR("Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    // Only triangle lists have their length checked; other topologies are accepted with any count.
    if (topology == kMeshTopologyTriangles && count % 3 != 0)
    {
        ORVEL_ERROR("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    // With kIndicesDontWrite the caller only reserves space and may pass null, so this has to
    // return before the loop reads the array.
    if (dontWrite)
        return true;
    const uint32_t vertexCount = GetVertexCount();
    const bool input16 = (flags & kIndicesAre16Bit) != 0;
    for (size_t i = 0; i < count; ++i)
    {
        // A negative 32-bit index names no vertex either: compared unsigned, it is out of range.
        const uint32_t index = input16 ? static_cast<const uint16_t*>(indices)[i] : static_cast<uint32_t>(static_cast<const int32_t*>(indices)[i]);
        if (index >= vertexCount)
        {
            ORVEL_ERROR("Failed setting triangles. Some indices are referencing out of bounds vertices.");
            return false;
        }
    }
    return true;
}

// Replaces one sub-mesh's index list inside the shared buffer. It validates, resizes the region,
// refreshes the later offsets, writes the indices, then updates the sub-mesh's vertex range and
// box and announces the change. A request that fails the check leaves indices and sub-meshes
// alone.
bool Mesh::SetIndicesWithFlags(const void* indices, size_t count, int subMeshIndex, int topology, int flags)
{
    ReleaseDeviceDrawHandle();
    if (!CheckIndices(indices, count, subMeshIndex, topology, flags))
        return false;

    // The sub-mesh's region changes size in place; the later regions move with the rest of the
    // buffer, so that the ranges stay packed.
    SubMesh& subMesh = m_SubMeshes[subMeshIndex];
    const size_t bufferSize = m_IndexBuffer.size();
    // Region and old size are cut to the buffer, so a stored range reaching past its end cannot
    // push the moves below out of bounds.
    const size_t region = std::min<size_t>(subMesh.firstByte, bufferSize);
    const size_t oldBytes = std::min<size_t>(2 * size_t(subMesh.indexCount), bufferSize - region);
    const size_t newBytes = 2 * count;
    if (newBytes <= oldBytes)
    {
        // In a 36-byte buffer, 6 indices at byte 12 replaced by 3 leave a surplus of 12 - 6 = 6.
        // The 18 bytes from byte 18 move down to 12, so the next region, once at 24, starts at 18.
        // The move comes before the shrink, which would cut off the tail.
        const size_t surplus = oldBytes - newBytes;
        if (surplus != 0)
        {
            std::memmove(m_IndexBuffer.data() + region, m_IndexBuffer.data() + region + surplus, bufferSize - region - surplus);
            m_IndexBuffer.resize_uninitialized(bufferSize - surplus);
        }
    }
    else
    {
        // Growing is the reverse order: the buffer is enlarged first, then the tail moves up to
        // open a gap. The regions overlap, hence memmove. The gap is zeroed, so with
        // kIndicesDontWrite the added indices are 0 while the earlier ones keep their values.
        const size_t extra = newBytes - oldBytes;
        const size_t tail = region + oldBytes;
        m_IndexBuffer.resize_uninitialized(bufferSize + extra);
        std::memmove(m_IndexBuffer.data() + tail + extra, m_IndexBuffer.data() + tail, bufferSize - tail);
        std::memset(m_IndexBuffer.data() + tail, 0, extra);
    }
    subMesh.firstByte = static_cast<uint32_t>(region);
    subMesh.indexCount = static_cast<uint32_t>(count);
    subMesh.topology = topology;
    // Each start is rebuilt from the end of the sub-mesh before it, so the loop must run upwards.
    // In the example above the next one starts at 12 + 2 * 3 = 18.
    for (size_t i = static_cast<size_t>(subMeshIndex) + 1; i < m_SubMeshes.size(); ++i)
        m_SubMeshes[i].firstByte = m_SubMeshes[i - 1].firstByte + 2 * m_SubMeshes[i - 1].indexCount;

    if ((flags & kIndicesDontWrite) == 0 && count != 0)
    {
        uint8_t* destination = m_IndexBuffer.data() + region;
        if ((flags & kIndicesAre16Bit) != 0)
            std::memcpy(destination, indices, newBytes);
        else
            for (size_t i = 0; i < count; ++i)
            {
                // CheckIndices has already limited the value to existing vertices, so narrowing to
                // 16 bits loses nothing.
                const uint16_t index = static_cast<uint16_t>(static_cast<const int32_t*>(indices)[i]);
                std::memcpy(destination + 2 * i, &index, 2);
            }
    }

    // This flag saves the pass over the indices: the sub-mesh claims all vertices and the mesh's
    // whole box, which may be larger than what it uses.
    if ((flags & kIndicesWholeMeshRange) != 0)
    {
        subMesh.firstVertex = 0;
        subMesh.vertexCount = GetVertexCount();
        subMesh.localAABB = m_LocalAABB;
    }
    else
    {
        // Must follow the index write, since it reads the sub-mesh's indices back from the buffer.
        RecalculateSubMeshBounds(subMesh);
        NotifyBoundsChanged();
    }
    if ((flags & kIndicesDropPhysics) != 0)
        m_PhysicsCache.MarkStale();
    SetChannelsDirty(0, true);
    return true;
}

bool Mesh::SetTriangles(const std::vector<uint16_t>& indices)
{
    // Checked before the sub-mesh count changes, so that a refusal keeps every sub-mesh; the
    // sub-mesh itself always exists once the count is 1.
    const int flags = kIndicesAre16Bit | kIndicesDropPhysics;
    if (!CheckIndices(indices.data(), indices.size(), 0, kMeshTopologyTriangles, flags, false))
        return false;
    // Drops additional sub-meshes, or creates the first one, so that the call below finds sub-mesh
    // 0. That call repeats the index check, this time with the sub-mesh test.
    SetSubMeshCount(1);
    return SetIndicesWithFlags(indices.data(), indices.size(), 0, kMeshTopologyTriangles, flags);
}

bool Mesh::SetTriangles(const int32_t* indices, size_t count)
{
    // As above, for the 32-bit input of scripts: an index beyond 16 bits is refused by the range
    // check before anything changes.
    const int flags = kIndicesDropPhysics;
    if (!CheckIndices(indices, count, 0, kMeshTopologyTriangles, flags, false))
        return false;
    SetSubMeshCount(1);
    return SetIndicesWithFlags(indices, count, 0, kMeshTopologyTriangles, flags);
}

// Adds one sub-mesh's triangles to the end of the list, converting strips and quads and widening
// the indices to 32 bits. It does not clear the list, which lets GetTriangles gather every
// sub-mesh in order. A bad sub-mesh index, or lines or points, logs an error and adds nothing.
void Mesh::AppendTriangles(std::vector<int32_t>& out, int subMeshIndex) const
{
    if (subMeshIndex < 0 || static_cast<size_t>(subMeshIndex) >= m_SubMeshes.size())
    {
        ORVEL_ERROR("Failed getting triangles. Submesh index is out of bounds.");
        return;
    }
    const SubMesh& subMesh = m_SubMeshes[subMeshIndex];
    // A range test, so it relies on the line and point topologies having neighbouring values.
    if (subMesh.topology >= kMeshTopologyLines && subMesh.topology <= kMeshTopologyPoints)
    {
        ORVEL_ERROR("Failed getting triangles. Submesh topology is lines or points.");
        return;
    }
    const uint16_t* indices;
    const size_t count = GetSubMeshIndexRange(subMesh, indices);
    if (count == 0)
        return;
    const size_t start = out.size();
    switch (subMesh.topology)
    {
    case kMeshTopologyTriangles:
        out.insert(out.end(), indices, indices + count);
        break;
    case kMeshTopologyTriangleStrip:
        // The output is sized by the triangle count before the conversion, which writes straight
        // into the new part of the vector.
        out.resize(start + 3 * CountTrianglesInStrip(indices, count));
        ConvertStripToTriangles(indices, count, reinterpret_cast<uint32_t*>(out.data() + start));
        break;
    case kMeshTopologyQuads:
        // Quad 0,1,2,3 becomes 0,1,2 and 0,2,3, keeping its winding. Indices left over after the
        // last full quad are dropped: 10 indices give two quads.
        for (size_t q = 0; q + 4 <= count; q += 4)
        {
            const int32_t a = indices[q], b = indices[q + 1], c = indices[q + 2], d = indices[q + 3];
            out.insert(out.end(), {a, b, c, a, c, d});
        }
        break;
    default: break; // a topology no reader knows gives nothing
    }
}

void Mesh::GetTriangles(std::vector<int32_t>& out) const
{
    out.clear();
    for (size_t i = 0; i < m_SubMeshes.size(); ++i)
        AppendTriangles(out, static_cast<int>(i));
}

void Mesh::GetSubMeshTriangles(std::vector<int32_t>& out, int subMesh) const
{
    out.clear();
    AppendTriangles(out, subMesh);
}

// Returns the indices as stored, in the sub-mesh's own topology, so strips, lines and points are
// readable here, unlike through the triangle getters.
void Mesh::GetIndices(std::vector<int32_t>& out, int subMeshIndex) const
{
    out.clear();
    if (subMeshIndex < 0 || static_cast<size_t>(subMeshIndex) >= m_SubMeshes.size())
    {
        ORVEL_ERROR("Failed getting indices. Submesh index is out of bounds.");
        return;
    }
    const uint16_t* indices;
    const size_t count = GetSubMeshIndexRange(m_SubMeshes[subMeshIndex], indices);
    // For an empty or invalid range the pointer is null and the count 0, which leaves the list
    // empty.
    out.assign(indices, indices + count);
}

// Shrinking cuts the index buffer along with the dropped sub-meshes; growing adds empty ones at
// its end. Either way the ranges stay packed in order.
void Mesh::SetSubMeshCount(size_t count)
{
    ReleaseDeviceDrawHandle();
    const size_t old = m_SubMeshes.size();
    if (count < old)
    {
        if (count == 0)
        {
            m_IndexBuffer.clear();
            m_SubMeshes.clear();
        }
        else
        {
            // As ranges are packed, the first dropped sub-mesh begins where the kept indices end:
            // with starts 0, 12 and 30, a count of 2 cuts the buffer at byte 30. This is read
            // before the sub-mesh list shrinks.
            const uint32_t end = m_SubMeshes[count].firstByte;
            if (end <= m_IndexBuffer.size())
                m_IndexBuffer.resize_uninitialized(end);
            m_SubMeshes.resize_initialized(count);
        }
        // Nothing is sent, but the device must not keep drawing the dropped indices, and a
        // physics mesh of them no longer is this mesh's.
        m_IndicesDirty = true;
        m_PhysicsCache.MarkStale();
        return;
    }
    if (count == old)
        return;
    // New sub-meshes have no indices and start at the buffer's end. SetIndicesWithFlags takes its
    // insertion point from this, so their indices later land behind the existing ones.
    const uint32_t end = static_cast<uint32_t>(m_IndexBuffer.size());
    m_SubMeshes.resize_initialized(count);
    for (size_t i = old; i < count; ++i)
    {
        m_SubMeshes[i] = SubMesh();
        m_SubMeshes[i].firstByte = end;
    }
    RecalculateBoundsInternal();
    NotifyBoundsChanged();
}

// ---- Bounds ---------------------------------------------------------------------------------------

void Mesh::SetBounds(const AABB& bounds)
{
    // Changes the mesh's box alone; sub-mesh boxes keep their values until a recalculation or an
    // index change.
    m_LocalAABB = bounds;
    NotifyBoundsChanged();
}

void Mesh::RecalculateBounds()
{
    RecalculateBoundsInternal();
    NotifyBoundsChanged();
}

// Rebuilds the mesh box, then every sub-mesh's box and vertex range, without notifying; callers
// follow with NotifyBoundsChanged. The box covers all vertices, including those that no index
// uses. Positions that are missing or not stored as floats give the default box.
void Mesh::RecalculateBoundsInternal()
{
    const uint8_t* positions = m_VertexData.GetChannelPointer(kVertexChannelPosition);
    const uint32_t stride = m_VertexData.GetChannelStride(kVertexChannelPosition);
    const uint32_t count = GetVertexCount();
    MinMaxAABB all;
    if (positions != nullptr && m_VertexData.GetChannel(kVertexChannelPosition).format == kChannelFormatFloat)
    {
        for (uint32_t v = 0; v < count; ++v)
            all.Encapsulate(ReadVector3(positions, stride, v));
        // The box also takes in each vertex moved by each of its blend-shape deltas, one at a
        // time; sums of several shapes are not covered. Deltas naming no vertex are skipped. The
        // sub-mesh boxes below do not include these deltas.
        for (const BlendShapeVertex& delta : m_Shapes.vertices)
            if (delta.index < count)
                all.Encapsulate(ReadVector3(positions, stride, delta.index) + delta.vertex);
    }
    m_LocalAABB = BoundsOrZero(all);
    for (SubMesh& subMesh : m_SubMeshes)
        RecalculateSubMeshBounds(subMesh);
}

// Derives the sub-mesh's box and vertex range from its indices in one pass. The range needs just
// the indices, so it is set even when the positions cannot be read.
void Mesh::RecalculateSubMeshBounds(SubMesh& subMesh)
{
    const uint16_t* indices;
    const size_t n = GetSubMeshIndexRange(subMesh, indices);
    const uint8_t* positions = m_VertexData.GetChannelPointer(kVertexChannelPosition);
    const uint32_t stride = m_VertexData.GetChannelStride(kVertexChannelPosition);
    const uint32_t vertexCount = GetVertexCount();
    const bool floats = positions != nullptr && m_VertexData.GetChannel(kVertexChannelPosition).format == kChannelFormatFloat;
    MinMaxAABB box;
    uint32_t lo = UINT32_MAX;
    uint32_t hi = 0;
    for (size_t i = 0; i < n; ++i)
    {
        uint16_t index;
        std::memcpy(&index, indices + i, 2);
        lo = std::min<uint32_t>(lo, index);
        hi = std::max<uint32_t>(hi, index);
        // An index past the vertices still widens the range above, but there is no position to add
        // to the box.
        if (floats && index < vertexCount)
            box.Encapsulate(ReadVector3(positions, stride, index));
    }
    subMesh.localAABB = BoundsOrZero(box);
    // Indices 4, 7, 5 give firstVertex 4 and vertexCount 7 - 4 + 1 = 4. Without indices, lo is
    // still UINT32_MAX and the subtraction would wrap to a count of 2, so that case is set to 0.
    subMesh.firstVertex = n == 0 ? 0 : lo;
    subMesh.vertexCount = n == 0 ? 0 : hi - lo + 1;
}

// ---- Skin -----------------------------------------------------------------------------------------

bool Mesh::SetBoneWeights(const BoneInfluence* influences, size_t count)
{
    // Replaces or removes the skin. The draw handle and skin caches are dropped before the count
    // check, so they go even when the array is refused; the old skin itself stays then.
    ReleaseDeviceDrawHandle();
    ClearSkinCaches();
    // No array is no skin, whatever count came with it.
    if (influences == nullptr)
        count = 0;
    if (count != 0 && count != GetVertexCount())
    {
        ORVEL_ERROR(kBoneWeightsOutOfBounds);
        return false;
    }
    if (count != 0)
    {
        m_Skin.assign(influences, influences + count);
        SendMessageToUsers(kDidModifyMesh);
    }
    else
        m_Skin.clear();
    // Having a skin or not affects the streams layout, so the vertex data is laid out again once
    // the skin is set.
    ApplyVertexLayout();
    return true;
}

void Mesh::SetBindposes(const Matrix4x4f* matrices, size_t count)
{
    // With a null array the count is forced to 0, so the assignment gets an empty range and clears
    // the bind poses.
    if (matrices == nullptr)
        count = 0;
    m_BindPose.assign(matrices, matrices + count);
}

void Mesh::SetBoneNameHashes(const std::vector<uint32_t>& hashes, uint32_t rootHash)
{
    m_BoneNameHashes.assign(hashes.begin(), hashes.end());
    m_RootBoneNameHash = rootHash;
}

void Mesh::SetBlendShapes(const BlendShapeData& shapes)
{
    m_Shapes.vertices = shapes.vertices;
    m_Shapes.shapes = shapes.shapes;
    m_Shapes.channels = shapes.channels;
    m_Shapes.fullWeights = shapes.fullWeights;
    // The cached bone bounds were made with the previous shapes, so they are discarded.
    m_BoneBounds.clear();
    // Blend-shape channels decide the streams layout.
    ApplyVertexLayout();
}

// ---- Whole mesh -----------------------------------------------------------------------------------

void Mesh::Clear(bool keepVertexLayout)
{
    ReleaseDeviceDrawHandle();
    // Read before the vertex data is emptied, since the final SetChannelsDirty needs the mask of
    // what the mesh used to have.
    const uint32_t oldChannels = GetAvailableChannels();
    m_SubMeshes.clear();
    // A cleared mesh keeps one empty sub-mesh, so sub-mesh 0 remains a valid target for
    // SetIndicesWithFlags.
    m_SubMeshes.resize_initialized(1);
    m_Shapes.Clear();
    m_IndexBuffer.clear();
    // The skin goes before the vertex data is laid out again, whose streams layout follows it.
    m_Skin.clear();
    if (GetVertexCount() != 0)
    {
        // Keeping the layout resizes to zero vertices with the same channels, so the next
        // SetVertices brings those channels back; otherwise the channels go with the data.
        if (keepVertexLayout)
            ResizeVertices(0, oldChannels);
        else
            m_VertexData.Clear();
    }
    m_ColorsInDeviceOrder = false;
    ClearSkinCaches();
    // Comes last so that users notified here see the mesh already empty. Reporting indices as
    // changed also drops the physics meshes and bone bounds.
    SetChannelsDirty(oldChannels, true);
}
