#pragma once
// VertexData: the layout and bytes of a mesh's vertices as the graphics device's buffers read
// them: up to six channels (position, normal, colour, two texture coordinates, tangent) spread
// over up to four interleaved streams. This is the lowest layer of the mesh folder, on the core
// only, so that the device (which sits beneath the mesh asset) can take mesh vertices.
//
// A stream's bytes start at data + stream offset and hold vertex count × stride bytes; a channel
// lives in the stream its record names, at its offset within that stream's vertex. A channel
// with dimension 0 is absent. A channel mask has bit (1 << channel index).
//
// VertexData is a view: it does not own the bytes its data pointer names.

#include <cstddef>
#include <cstdint>

inline constexpr int kVertexChannelCount = 6;
inline constexpr int kMaxVertexStreams = 4;

enum VertexChannelIndex : int
{
    kVertexChannelPosition = 0,
    kVertexChannelNormal = 1,
    kVertexChannelColor = 2,
    kVertexChannelTexCoord0 = 3,
    kVertexChannelTexCoord1 = 4,
    kVertexChannelTangent = 5,
};

enum VertexChannelMask : uint32_t
{
    kVertexMaskPosition = 1u << kVertexChannelPosition,
    kVertexMaskNormal = 1u << kVertexChannelNormal,
    kVertexMaskColor = 1u << kVertexChannelColor,
    kVertexMaskTexCoord0 = 1u << kVertexChannelTexCoord0,
    kVertexMaskTexCoord1 = 1u << kVertexChannelTexCoord1,
    kVertexMaskTangent = 1u << kVertexChannelTangent,
    kVertexMaskAll = (1u << kVertexChannelCount) - 1,
};

// Storage of one channel component.
enum VertexChannelFormat : uint8_t
{
    kChannelFormatFloat = 0,   // 32-bit float
    kChannelFormatFloat16 = 1, // 16-bit float
    kChannelFormatColor = 2,   // four unsigned bytes (dimension 1 stands for the packed colour)
    kChannelFormatByte = 3,    // signed byte
};

struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    bool IsValid() const { return dimension != 0; }
    bool operator==(const ChannelInfo&) const = default;
};

struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint16_t frequency = 0;
    uint8_t stride = 0;
    uint8_t dividerOp = 0;

    bool operator==(const StreamInfo&) const = default;
};

struct VertexData
{
    ChannelInfo channels[kVertexChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    uint8_t* data = nullptr;
    uint32_t currentChannels = 0;
    uint32_t vertexCount = 0;
    size_t dataSize = 0;
};

// Per-vertex skin record with 4 bones: the weights, then the bone indices (the core's skinning
// kernels take the same record).
struct BoneInfluence
{
    float weight[4];
    int32_t boneIndex[4];
};
static_assert(sizeof(BoneInfluence) == 32, "a 4-bone influence record is 32 bytes");

// Bytes of one component of a format: 4, 2, 1, 1 (0 for a value outside the four).
int GetVertexFormatComponentSize(int format);
// Bytes a channel takes in its stream's vertex: a colour is 4 bytes whatever its dimension.
int GetChannelByteSize(const ChannelInfo& channel);

// Fills data's channel and stream records for an interleaved layout: the channels of channelMask
// in channel order, packed into one stream per entry of streamOfChannel (the stream a channel
// goes to, 0 to 3), each channel with its default format and dimension (float3 position and
// normal, colour as 4 bytes, float2 texture coordinates, float4 tangent), streams laid out one
// after another from offset 0 (each rounded up to 16 bytes). Sets currentChannels, vertexCount
// and dataSize; leaves the data pointer alone. A null streamOfChannel puts every channel into
// stream 0. Returns dataSize.
size_t BuildVertexLayout(VertexData& data, uint32_t channelMask, uint32_t vertexCount,
                         const uint8_t* streamOfChannel = nullptr);

// Start of a channel's bytes for vertex 0 (null when absent or without data).
uint8_t* GetChannelDataPointer(const VertexData& data, int channel);
