/*
 * Keeps a mesh's interleaved vertex block together with the channel and stream records that say
 * where each attribute lies in it. UpdateStreams derives these records and the block size from
 * requested masks and formats; Resize and the reading half of Transfer both go through it before
 * they touch memory. When a resize changes the records, CopyVertexChannels carries the attributes
 * both layouts share into a new block, widening formats where needed. Separate helpers write
 * transformed vertices to a caller's buffer, or lay out a plain VertexBufferData that owns no
 * memory.
 */
#include "Runtime/Meshes/VertexData/VertexData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/SkinningKernels.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"

namespace
{
// Added on top of m_DataSize wherever the block is allocated, reallocated or zeroed. m_DataSize
// itself leaves it out, so the padding is neither stored nor copied.
constexpr size_t kBlockPadding = 16;
// Used for the first allocation and for the reallocation in Resize, so a block that grows keeps
// its alignment. Stream offsets are multiples of 16, so each stream starts on a 16-byte boundary
// in memory too.
constexpr int kBlockAlignment = 32;
} // namespace

// The position of a name is the channel number, which is also its bit in every channel mask. An
// unknown channel gives an empty string rather than null.
const char* GetVertexChannelName(int channel)
{
    static const char* const kNames[kVertexChannelCount] = {"vertices", "normals", "colors", "uv", "uv2", "tangents"};
    return channel >= 0 && channel < kVertexChannelCount ? kNames[channel] : "";
}

// Bytes of one component. A colour counts as a single component of four bytes, so a colour channel
// of dimension 1 takes 4 bytes. An unknown format gives 0 and would take no room in a stride,
// which is why Transfer checks stored formats before it lays them out.
int GetChannelFormatSize(int format)
{
    switch (format)
    {
    case kChannelFormatFloat: return 4;
    case kChannelFormatFloat16: return 2;
    case kChannelFormatColor: return 4;
    case kChannelFormatByte: return 1;
    default: return 0;
    }
}

// No rounding is applied: three half floats take 6 bytes, and the next channel in the stream
// starts right behind them.
int GetChannelByteSize(const ChannelInfo& channel)
{
    if (!channel.IsValid())
        return 0;
    return GetChannelFormatSize(channel.format) * channel.dimension;
}

// ---- VertexData ---------------------------------------------------------------------------------

VertexData::VertexData(const VertexData& other) { *this = other; }

// Deep copy: the records come first because AllocateBlock takes its size from m_DataSize. A source
// without a block passes on its records and counts and leaves m_Data null.
VertexData& VertexData::operator=(const VertexData& other)
{
    // Without this test Deallocate would free the very block that is about to be copied.
    if (this == &other)
        return *this;
    Deallocate();
    std::copy(std::begin(other.m_Channels), std::end(other.m_Channels), std::begin(m_Channels));
    std::copy(std::begin(other.m_Streams), std::end(other.m_Streams), std::begin(m_Streams));
    m_VertexSize = other.m_VertexSize;
    m_CurrentChannels = other.m_CurrentChannels;
    m_VertexCount = other.m_VertexCount;
    m_DataSize = other.m_DataSize;
    if (other.m_Data != nullptr)
    {
        AllocateBlock();
        std::memcpy(m_Data, other.m_Data, m_DataSize);
    }
    return *this;
}

// Needs m_DataSize to be set, and overwrites m_Data without freeing it, so the old block must
// already be released or handed over. The size is widened before the padding is added, since a
// data size just below 4 GB would wrap in 32 bits.
void VertexData::AllocateBlock()
{
    m_Data = static_cast<uint8_t*>(MallocWithLabel(size_t(m_DataSize) + kBlockPadding, kBlockAlignment, kMemVertexData));
    // A new block holds zeros: channels and stream gaps nobody writes must not carry the heap's old
    // bytes into a stored mesh (or make two builds of the same data differ), and the spare bytes
    // past the last vertex are read by vector code.
    std::memset(m_Data, 0, size_t(m_DataSize) + kBlockPadding);
}

// Frees only the block; records, counts and m_DataSize stay as they were. The null pointer makes a
// second call harmless and tells the other methods that there is no data.
void VertexData::Deallocate()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemVertexData);
    m_Data = nullptr;
}

// Unlike Deallocate, this also takes the records and counts back to those of a default-constructed
// object.
void VertexData::Clear()
{
    Deallocate();
    *this = VertexData();
}

// Exchanges ownership of the blocks without copying vertex bytes. Resize uses it to set the old
// state aside and to put it back on failure, so a field added to the class has to be exchanged
// here as well.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_ReadFailed, other.m_ReadFailed);
}

// Computes records and sizes only and never touches m_Data; the caller must then make the block
// fit. With five vertices, three-float positions and normals in stream 0 and two-float uv in
// stream 1, stream 0 has stride 24 and ends at 120, stream 1 starts at 128 with stride 8, and
// m_DataSize is 168.
bool VertexData::UpdateStreams(uint32_t channels, uint32_t vertexCount, const VertexStreamsLayout& streams,
                               const VertexChannelsLayout& channelsLayout)
{
    m_CurrentChannels = 0;
    m_VertexCount = vertexCount;
    m_VertexSize = 0;
    uint64_t running = 0;
    for (ChannelInfo& channel : m_Channels)
        channel = ChannelInfo();
    bool strideTooLarge = false;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo();
        // A channel is laid out only if it is both requested and named by a stream, so
        // m_CurrentChannels can end up smaller than the request. Stream masks should not overlap:
        // a channel named twice would widen both strides, while its record remembers only the
        // later stream.
        const uint32_t mask = streams.channelMasks[s] & channels & kVertexMaskAll;
        stream.channelMask = mask;
        if (mask == 0)
            continue;
        m_CurrentChannels |= mask;
        uint32_t stride = 0;
        // Channels are packed in the order of their numbers, whatever order the caller thinks of
        // them in; the running stride is the offset of the next one.
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            ChannelInfo& channel = m_Channels[c];
            channel.stream = static_cast<uint8_t>(s);
            // The clamp alters an offset only when the stride has already outgrown 8 bits, and
            // such a layout is refused below.
            channel.offset = static_cast<uint8_t>(std::min<uint32_t>(stride, 255));
            channel.format = channelsLayout.channels[c].format;
            channel.dimension = channelsLayout.channels[c].dimension;
            stride += static_cast<uint32_t>(GetChannelByteSize(channel));
        }
        // The record holds 8 bits: a larger stride would wrap and make every offset lie.
        if (stride > kMaxVertexStride)
            strideTooLarge = true;
        stream.stride = static_cast<uint8_t>(std::min(stride, kMaxVertexStride));
        // Rounds up to the next multiple of 16: 120 becomes 128, while 96 stays 96.
        stream.offset = static_cast<uint32_t>((running + 15) & ~uint64_t(15));
        running = stream.offset + uint64_t(vertexCount) * stride;
        // Sums the strides of all used streams; the alignment gaps between streams are not part of
        // it.
        m_VertexSize += stride;
    }
    if (strideTooLarge || running > UINT32_MAX)
    {
        ORVEL_ERROR("Vertex layout refused: a stream would take more than %u bytes per vertex or the data more than 4 GB",
                    kMaxVertexStride);
        // A refused layout leaves empty records and zero counts instead of half-computed ones.
        // Resize then swaps the previous state back in, and Transfer reports the data as refused.
        for (ChannelInfo& channel : m_Channels)
            channel = ChannelInfo();
        for (StreamInfo& stream : m_Streams)
            stream = StreamInfo();
        m_CurrentChannels = m_VertexCount = m_VertexSize = m_DataSize = 0;
        return false;
    }
    for (int c = 0; c < kVertexChannelCount; ++c)
        if ((m_CurrentChannels & (1u << c)) == 0)
            m_Channels[c] = ChannelInfo();
    // Ends right behind the last vertex of the last used stream, without rounding.
    // BuildVertexLayout does round there, so the two sizes can differ for the same channels.
    m_DataSize = static_cast<uint32_t>(running);
    return true;
}

// Either changes layout and block together or, when UpdateStreams refuses, returns false with the
// previous vertices intact. Pointers taken from GetChannelPointer before a successful call must be
// fetched again.
bool VertexData::Resize(uint32_t vertexCount, uint32_t channels, const VertexStreamsLayout& streams,
                        const VertexChannelsLayout& channelsLayout)
{
    VertexData old;
    // From here old holds the previous block and records, and this object starts out empty.
    old.Swap(*this);
    if (!UpdateStreams(channels, vertexCount, streams, channelsLayout))
    {
        Swap(old);
        return false;
    }
    m_ReadFailed = false;
    // Equality includes the stream offsets. With a single stream a new vertex count leaves the
    // records alone, but with several it can move the later streams; their bytes would then be
    // looked up in the wrong place, so that case takes the copying path.
    const bool sameRecords = std::equal(std::begin(m_Channels), std::end(m_Channels), std::begin(old.m_Channels)) &&
                             std::equal(std::begin(m_Streams), std::end(m_Streams), std::begin(old.m_Streams));
    if (old.m_Data != nullptr && sameRecords)
    {
        // Every old vertex keeps its bytes: grow or shrink the block in place; the new vertices start
        // as zeros.
        m_Data = static_cast<uint8_t*>(ReallocWithLabel(old.m_Data, size_t(m_DataSize) + kBlockPadding, kBlockAlignment, kMemVertexData));
        // When growing from 120 to 168 bytes, this clears bytes 120 to 183, the new vertices and
        // the padding. When shrinking, kept equals the new size and only the padding is cleared,
        // which until then held vertex bytes.
        const size_t kept = std::min<size_t>(old.m_DataSize, m_DataSize);
        std::memset(m_Data + kept, 0, size_t(m_DataSize) + kBlockPadding - kept);
        // The reallocation has taken over this block, so old must not free it when it goes out of
        // scope.
        old.m_Data = nullptr;
        return true;
    }
    AllocateBlock();
    // Only vertices and channels present on both sides are carried over. Whatever is new keeps the
    // zeros from AllocateBlock.
    if (old.m_Data != nullptr)
        CopyVertexChannels(std::min(vertexCount, old.m_VertexCount), m_CurrentChannels & old.m_CurrentChannels, old.m_Channels,
                           old.m_Streams, old.m_Data, m_Streams, m_Channels, m_Data);
    return true;
}

// Address of the channel in vertex 0; vertex v lies v times GetChannelStride bytes further on. The
// result is null for a channel number out of range, an absent channel or a missing block.
uint8_t* VertexData::GetChannelPointer(int channel) const
{
    if (channel < 0 || channel >= kVertexChannelCount || m_Data == nullptr || !m_Channels[channel].IsValid())
        return nullptr;
    const ChannelInfo& info = m_Channels[channel];
    return m_Data + m_Streams[info.stream].offset + info.offset;
}

// Depends on the records alone, so a channel can report a stride while GetChannelPointer is still
// null because nothing is allocated.
uint32_t VertexData::GetChannelStride(int channel) const
{
    if (channel < 0 || channel >= kVertexChannelCount || !m_Channels[channel].IsValid())
        return 0;
    return m_Streams[m_Channels[channel].stream].stride;
}

// Together with GetChannelsLayout this turns the records back into the input of UpdateStreams,
// which is how Transfer recomputes a layout from stored records.
VertexStreamsLayout VertexData::GetStreamsLayout() const
{
    VertexStreamsLayout layout {};
    for (int s = 0; s < kMaxVertexStreams; ++s)
        layout.channelMasks[s] = m_Streams[s].channelMask;
    return layout;
}

VertexChannelsLayout VertexData::GetChannelsLayout() const
{
    VertexChannelsLayout layout {};
    for (int c = 0; c < kVertexChannelCount; ++c)
        layout.channels[c] = {m_Channels[c].format, m_Channels[c].dimension};
    return layout;
}

// The description borrows m_Data instead of copying it, so it must not be used once this object
// frees or resizes its block.
VertexBufferData VertexData::GetBufferDescription() const
{
    VertexBufferData out;
    std::copy(std::begin(m_Channels), std::end(m_Channels), std::begin(out.channels));
    std::copy(std::begin(m_Streams), std::end(m_Streams), std::begin(out.streams));
    out.data = m_Data;
    out.currentChannels = m_CurrentChannels;
    out.vertexCount = m_VertexCount;
    out.dataSize = m_DataSize;
    return out;
}

// A subset test per stream: with a layout mask of 0b0111, a stream holding 0b0011 conforms and one
// holding 0b1001 does not. Channels the layout allows but the data lacks are no obstacle.
bool StreamsLayoutConforms(const VertexData& data, const VertexStreamsLayout& layout)
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if ((data.GetStream(s).channelMask & ~layout.channelMasks[s]) != 0)
            return false;
    return true;
}

// Absent channels are passed over, so data with fewer channels than the layout still conforms.
bool ChannelsLayoutConforms(const VertexData& data, const VertexChannelsLayout& layout)
{
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& channel = data.GetChannel(c);
        if (channel.IsValid() && (channel.format != layout.channels[c].format || channel.dimension != layout.channels[c].dimension))
            return false;
    }
    return true;
}

// ---- Conversions ----------------------------------------------------------------------------------

float HalfToVertexFloat(uint16_t half) { return HalfToFloat(half); }

// Copies channel by channel between two layouts and skips channels missing on either side. It does
// not check counts: both blocks must hold at least vertexCount vertices, which Resize and
// CopyVertexDataChannels ensure by taking the smaller count.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channels, const ChannelInfo* sourceChannels, const StreamInfo* sourceStreams,
                        const uint8_t* sourceBlock, const StreamInfo* destinationStreams, const ChannelInfo* destinationChannels,
                        uint8_t* destinationBlock)
{
    if (sourceBlock == nullptr || destinationBlock == nullptr)
        return;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((channels & (1u << c)) == 0)
            continue;
        const ChannelInfo& from = sourceChannels[c];
        const ChannelInfo& to = destinationChannels[c];
        if (!from.IsValid() || !to.IsValid())
            continue;
        // The mask keeps the stream number of a record within the four stream records.
        const uint32_t fromStride = sourceStreams[from.stream & 3].stride;
        const uint32_t toStride = destinationStreams[to.stream & 3].stride;
        const uint8_t* src = sourceBlock + sourceStreams[from.stream & 3].offset + from.offset;
        uint8_t* dst = destinationBlock + destinationStreams[to.stream & 3].offset + to.offset;
        const int dimensions = std::min(from.dimension, to.dimension);
        if (from.format == to.format)
        {
            // Never more than the destination element holds; its further components are zero.
            const size_t componentSize = static_cast<size_t>(GetChannelFormatSize(from.format));
            // Three floats into four copies 12 bytes and zeroes 4; four floats into three copies
            // 12 and zeroes none, dropping the last component.
            const size_t copied = componentSize * dimensions;
            const size_t filled = componentSize * to.dimension - copied;
            // The common sizes get loops with a constant memcpy size, which compilers turn into
            // plain moves. The general loop at the end gives the same result for them, only with
            // variable sizes.
            if (copied == 4 && filled == 0)
            {
                for (uint32_t v = 0; v < vertexCount; ++v, src += fromStride, dst += toStride)
                    std::memcpy(dst, src, 4);
            }
            else if (copied == 8 && filled == 0)
            {
                for (uint32_t v = 0; v < vertexCount; ++v, src += fromStride, dst += toStride)
                    std::memcpy(dst, src, 8);
            }
            else if (copied == 12 && filled == 0)
            {
                for (uint32_t v = 0; v < vertexCount; ++v, src += fromStride, dst += toStride)
                    std::memcpy(dst, src, 12);
            }
            else
            {
                for (uint32_t v = 0; v < vertexCount; ++v, src += fromStride, dst += toStride)
                {
                    std::memcpy(dst, src, copied);
                    std::memset(dst + copied, 0, filled);
                }
            }
            continue;
        }
        // Besides equal formats, only half floats and bytes widened to float are handled. Any
        // other pair is reported once for the channel, its destination bytes stay as they are, and
        // the remaining channels still get copied.
        if (to.format != kChannelFormatFloat || (from.format != kChannelFormatFloat16 && from.format != kChannelFormatByte))
        {
            ORVEL_ERROR("Unsupported conversion of vertex formats");
            continue;
        }
        for (uint32_t v = 0; v < vertexCount; ++v, src += fromStride, dst += toStride)
        {
            // Starts as zeros so that components the source lacks come out as 0: two half floats
            // written to a three-float channel give x, y, 0.
            float out[4] = {};
            for (int k = 0; k < dimensions; ++k)
            {
                if (from.format == kChannelFormatFloat16)
                {
                    uint16_t half;
                    // Strides and offsets are not rounded, so a half that follows byte channels
                    // may lie at an odd address; memcpy reads it from there.
                    std::memcpy(&half, src + 2 * k, 2);
                    out[k] = HalfToVertexFloat(half);
                }
                else
                {
                    out[k] = ByteToNormalFloat(src[k]);
                }
            }
            std::memcpy(dst, out, sizeof(float) * std::min<int>(to.dimension, 4));
            if (to.dimension > 4)
                std::memset(dst + 16, 0, sizeof(float) * (to.dimension - 4));
        }
    }
}

// The destination keeps its own layout and size; values are converted into it where formats
// differ. The count is cut to the smaller of the two vertex counts, so a request that is too large
// stays inside both blocks.
void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channels, const VertexData& source, VertexData& destination)
{
    ChannelInfo fromChannels[kVertexChannelCount];
    StreamInfo fromStreams[kMaxVertexStreams];
    ChannelInfo toChannels[kVertexChannelCount];
    StreamInfo toStreams[kMaxVertexStreams];
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        fromChannels[c] = source.GetChannel(c);
        toChannels[c] = destination.GetChannel(c);
    }
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        fromStreams[s] = source.GetStream(s);
        toStreams[s] = destination.GetStream(s);
    }
    vertexCount = std::min({vertexCount, source.GetVertexCount(), destination.GetVertexCount()});
    CopyVertexChannels(vertexCount, channels, fromChannels, fromStreams, source.GetDataPtr(), toStreams, toChannels,
                       destination.GetDataPtr());
}

// ---- Transforms -----------------------------------------------------------------------------------

uint32_t TransformVertices(const StridedChannel& positions, const StridedChannel& normals, const StridedChannel& colors,
                           const StridedChannel& uv, const StridedChannel& uv2, const StridedChannel& tangents, void* destination,
                           const float m[16], uint32_t vertexCount, bool /*multiStream*/)
{
    // N: the upper 3 × 3 divided by the length of its first column, so that a uniform scale leaves
    // unit normals unit.
    float n[9];
    // The matrix is stored column by column, so these three values are its first column. A uniform
    // scale by 2 gives length 2 and inverse 0.5, which leaves only the rotation in n.
    const float length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    // A first column near zero length cannot be divided by; the upper 3 × 3 is then used unscaled.
    const float inverse = length > 1e-6f ? 1.0f / length : 1.0f;
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            n[col * 3 + row] = m[col * 4 + row] * inverse;
    // Positions take the full matrix, including the translation in m[12] to m[14].
    auto point = [&](const float* p, float* out) {
        for (int r = 0; r < 3; ++r)
            out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    };
    // Directions use n and no translation, since moving a mesh does not turn its normals.
    auto vector = [&](const float* p, float* out) {
        for (int r = 0; r < 3; ++r)
            out[r] = n[r] * p[0] + n[3 + r] * p[1] + n[6 + r] * p[2];
    };
    // Output vertices are packed without gaps in the fixed order position, normal, colour, uv,
    // uv2, tangent. A null source pointer leaves its attribute out of every vertex, so the
    // destination must be sized for exactly the attributes passed in.
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* start = out;
    const auto* pos = static_cast<const uint8_t*>(positions.data);
    const auto* nor = static_cast<const uint8_t*>(normals.data);
    const auto* col = static_cast<const uint8_t*>(colors.data);
    const auto* tc0 = static_cast<const uint8_t*>(uv.data);
    const auto* tc1 = static_cast<const uint8_t*>(uv2.data);
    const auto* tan = static_cast<const uint8_t*>(tangents.data);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        float in[4];
        float result[4];
        if (pos != nullptr)
        {
            std::memcpy(in, pos, 12);
            point(in, result);
            std::memcpy(out, result, 12);
            out += 12;
            pos += positions.stride;
        }
        if (nor != nullptr)
        {
            std::memcpy(in, nor, 12);
            vector(in, result);
            std::memcpy(out, result, 12);
            out += 12;
            nor += normals.stride;
        }
        if (col != nullptr)
        {
            std::memcpy(out, col, 4);
            out += 4;
            col += colors.stride;
        }
        if (tc0 != nullptr)
        {
            std::memcpy(out, tc0, 8);
            out += 8;
            tc0 += uv.stride;
        }
        if (tc1 != nullptr)
        {
            std::memcpy(out, tc1, 8);
            out += 8;
            tc1 += uv2.stride;
        }
        if (tan != nullptr)
        {
            std::memcpy(in, tan, 16);
            vector(in, result);
            // The lambda fills only three components. The fourth, by convention the sign of the
            // bitangent, is not a direction and passes through unchanged.
            result[3] = in[3];
            std::memcpy(out, result, 16);
            out += 16;
            tan += tangents.stride;
        }
    }
    // Returns the bytes written per vertex: position, colour and one uv set make 12 + 4 + 8 = 24.
    // Zero vertices give 0, which also avoids dividing by zero.
    return vertexCount == 0 ? 0 : static_cast<uint32_t>((out - start) / vertexCount);
}

void TransformVerticesStrided(void* destination, const void* source, size_t byteCount, const float matrix[16], bool hasNormals,
                              bool hasTangents, uint32_t color)
{
    // Picks the kernel: 0 for neither, 1 for normals, 2 for normals and tangents. Tangents count
    // only together with normals.
    const int set = hasNormals ? (hasTangents ? 2 : 1) : 0;
    Matrix4x4f m;
    std::memcpy(m.GetPtr(), matrix, sizeof(float) * 16);
    // Cuts the range to whole source vertices, so the end pointer falls on a vertex boundary and a
    // trailing partial vertex is left out.
    const size_t whole = byteCount - byteCount % kSpriteSourceStride;
    const auto* begin = static_cast<const uint8_t*>(source);
    kTransformSpriteVertices[set](begin, begin + whole, &m, destination, color);
}

// ---- The plain description ----------------------------------------------------------------------------

size_t BuildVertexLayout(VertexBufferData& data, uint32_t channelMask, uint32_t vertexCount, const uint8_t* streamOfChannel)
{
    // Strides and masks are accumulated below, so they have to start from cleared records.
    for (ChannelInfo& channel : data.channels)
        channel = ChannelInfo();
    for (StreamInfo& stream : data.streams)
        stream = StreamInfo();
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        // Without a table all channels share stream 0. The mask wraps stream numbers into range:
        // with four streams, 5 becomes 1.
        const int s = streamOfChannel != nullptr ? (streamOfChannel[c] & (kMaxVertexStreams - 1)) : 0;
        ChannelInfo& channel = data.channels[c];
        channel.stream = static_cast<uint8_t>(s);
        channel.format = kFloatChannelsLayout.channels[c].format;
        channel.dimension = kFloatChannelsLayout.channels[c].dimension;
        StreamInfo& stream = data.streams[s];
        // The stride so far is the offset of this channel: a 12-byte channel followed by an 8-byte
        // one gives offsets 0 and 12 and stride 20.
        channel.offset = stream.stride;
        stream.stride = static_cast<uint8_t>(stream.stride + GetChannelByteSize(channel));
        stream.channelMask |= 1u << c;
    }
    size_t offset = 0;
    for (StreamInfo& stream : data.streams)
    {
        if (stream.channelMask == 0)
            continue;
        stream.offset = static_cast<uint32_t>(offset);
        // Every stream size is rounded up to 16, the last one included. Five vertices with strides
        // 24 and 8 take 128 + 48 = 176 bytes.
        offset += (static_cast<size_t>(stream.stride) * vertexCount + 15) & ~size_t(15);
    }
    data.currentChannels = channelMask & kVertexMaskAll;
    data.vertexCount = vertexCount;
    data.dataSize = offset;
    // The data pointer is left alone: the caller provides a block of the returned size and sets it
    // before asking GetChannelDataPointer for addresses.
    return offset;
}

// The counterpart of GetChannelPointer for the plain description, with the same address sum and
// the same cases that give null.
uint8_t* GetChannelDataPointer(const VertexBufferData& data, int channel)
{
    if (channel < 0 || channel >= kVertexChannelCount || data.data == nullptr)
        return nullptr;
    const ChannelInfo& info = data.channels[channel];
    if (!info.IsValid())
        return nullptr;
    return data.data + data.streams[info.stream].offset + info.offset;
}

// ---- The stored record ----------------------------------------------------------------------------------

template <class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    // Plain values and bytes only: the remap pass has nothing to visit.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // The order of the fields is the stored format: channel mask, vertex count, channel records,
    // stream records, byte count, bytes. The reading and writing branches must keep the same names
    // and order.
    transfer.Transfer(m_CurrentChannels, "m_CurrentChannels", kMetaHideInEditor);
    transfer.Transfer(m_VertexCount, "m_VertexCount", kMetaHideInEditor);
    if constexpr (TransferFunction::IsReading())
    {
        dynamic_array<ChannelInfo> channels(kMemTempAlloc);
        dynamic_array<StreamInfo> streams(kMemTempAlloc);
        CachedReader& reader = transfer.GetCachedReader();
        // With an active resource image the elements are copied out of the image's memory;
        // otherwise the array is read in the ordinary way. A null image pointer gives an empty
        // array, which the size tests below then reject.
        const auto readArray = [&](auto& array, const char* name) {
            using Element = typename std::remove_reference_t<decltype(array)>::value_type;
            if (reader.GetActiveResourceImage() != nullptr)
            {
                uint32_t count = 0;
                const uint8_t* bytes = reader.ReadResourceImageArray(sizeof(Element), count);
                array.resize_initialized(bytes != nullptr ? count : 0);
                if (bytes != nullptr && count != 0)
                    std::memcpy(array.data(), bytes, size_t(count) * sizeof(Element));
                return;
            }
            transfer.Transfer(array, name, kMetaHideInEditor);
        };
        readArray(channels, "m_Channels");
        readArray(streams, "m_Streams");
        if (channels.size() == kVertexChannelCount)
            std::copy(channels.begin(), channels.end(), std::begin(m_Channels));
        // A stream table of any other length is not used at all. The cleared records lead to the
        // default layout below.
        if (streams.size() == kMaxVertexStreams)
            std::copy(streams.begin(), streams.end(), std::begin(m_Streams));
        else
            for (StreamInfo& stream : m_Streams)
                stream = StreamInfo();

        const uint32_t storedChannels = m_CurrentChannels;
        VertexStreamsLayout streamsLayout = GetStreamsLayout();
        const uint32_t used = streamsLayout.channelMasks[0] | streamsLayout.channelMasks[1] | streamsLayout.channelMasks[2] |
                              streamsLayout.channelMasks[3];
        // The stored records are outside input: the layout is computed again from them, and the
        // stored bytes must cover it.
        bool laidOut = false;
        // Stream masks, where present, decide which channels exist, and the stored channel mask is
        // ignored. Without them the data is taken to be float channels in the default streams,
        // chosen by that stored mask.
        if (used != 0)
        {
            VertexChannelsLayout channelsLayout = GetChannelsLayout();
            // UpdateStreams would give an unknown format a width of 0 and accept it, so such
            // formats have to be caught first.
            bool formatsKnown = true;
            for (int c = 0; c < kVertexChannelCount; ++c)
                if ((used & (1u << c)) != 0 && channelsLayout.channels[c].format >= kChannelFormatCount)
                    formatsKnown = false;
            laidOut = formatsKnown && UpdateStreams(used, m_VertexCount, streamsLayout, channelsLayout);
        }
        else
        {
            laidOut = UpdateStreams(storedChannels, m_VertexCount, kDefaultStreamsLayout, kFloatChannelsLayout);
        }
        const uint32_t neededSize = m_DataSize;

        uint32_t byteCount = 0;
        transfer.TransferTypeless(&byteCount, "m_DataSize", kMetaHideInEditor);
        // The old block no longer matches the recomputed records, and AllocateBlock would
        // overwrite its pointer without freeing it.
        Deallocate();
        const size_t left = reader.GetBytesLeftInRange();
        m_ReadFailed = false;
        const char* problem = nullptr;
        // All tests come before the allocation, so a false byte count cannot cause a huge one.
        if (!laidOut)
            problem = "its channel and stream records describe no valid layout";
        else if (byteCount < neededSize)
            problem = "it holds fewer bytes than its streams need";
        else if (byteCount > left)
            problem = "it claims more bytes than are left in the file";
        if (problem != nullptr)
        {
            ORVEL_ERROR("Vertex data refused: %s (%u vertices, %u bytes stored, %u needed); the vertex data is left empty",
                        problem, m_VertexCount, byteCount, neededSize);
            // Steps over the refused bytes, but never past the end of the range, so that reading
            // can go on with what follows.
            reader.Skip(std::min<size_t>(byteCount, left));
            reader.Align();
            Clear();
            m_ReadFailed = true;
            return;
        }
        // The stored size may exceed what the streams need; the surplus is kept and written out
        // again on the next save.
        m_DataSize = byteCount;
        AllocateBlock();
        transfer.TransferTypelessData(byteCount, m_Data);
    }
    else
    {
        // The fixed tables go through arrays so that they are stored with an element count, which
        // the reading side compares with its own table sizes.
        dynamic_array<ChannelInfo> channels(kMemTempAlloc);
        dynamic_array<StreamInfo> streams(kMemTempAlloc);
        channels.assign(std::begin(m_Channels), std::end(m_Channels));
        streams.assign(std::begin(m_Streams), std::end(m_Streams));
        transfer.Transfer(channels, "m_Channels", kMetaHideInEditor);
        transfer.Transfer(streams, "m_Streams", kMetaHideInEditor);
        // Without a block the size is written as 0, so a null pointer is never paired with bytes
        // to write.
        uint32_t byteCount = m_Data != nullptr ? m_DataSize : 0;
        transfer.TransferTypeless(&byteCount, "m_DataSize", kMetaHideInEditor);
        transfer.TransferTypelessData(byteCount, m_Data);
    }
}

// The template body exists only here, so each transfer type used elsewhere needs its line in this
// list or the program fails to link.
template void VertexData::Transfer(BinaryReadTransfer&);
template void VertexData::Transfer(BinaryWriteTransfer&);
template void VertexData::Transfer(PPtrRemapTransfer&);
template void VertexData::Transfer(TypeTreeBuildTransfer&);
