#pragma once
// Vertex data: the per-vertex attributes of a mesh (and of every temporary vertex buffer the mesh
// code builds: skinning targets, baked and combined meshes) as the graphics device reads them: up
// to six channels (position, normal, colour, two texture coordinates, tangent) interleaved in up
// to four streams that lie one after another in one memory block. This is the lowest layer of the
// mesh folder, on the core and the transfer streams only, so that the device (which sits beneath
// the mesh asset) can take mesh vertices.
//
// A stream's bytes start at block + stream offset and hold vertex count × stride bytes; a channel
// lives in the stream its record names, at its offset within that stream's vertex. A channel
// with dimension 0 is absent. A channel mask has bit (1 << channel index).
//
// Two types:
//  - VertexBufferData: a description (records, a block pointer, sizes) that owns nothing: what a
//    VBO is handed, and what tests and transient buffers lay out by hand.
//  - VertexData: the owning store, laid out by a streams layout (which channels go to which
//    stream) and a channels layout (the format and dimension of each channel). Its block holds
//    m_DataSize + 16 bytes, 32-byte aligned, so that vector code may read a little past the last
//    vertex.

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

// The channel's name in messages: "vertices", "normals", "colors", "uv", "uv2", "tangents".
const char* GetVertexChannelName(int channel);

// Storage of one channel component.
enum VertexChannelFormat : uint8_t
{
    kChannelFormatFloat = 0,   // IEEE 754 single
    kChannelFormatFloat16 = 1, // IEEE 754 half
    kChannelFormatColor = 2,   // four unsigned bytes taken as one component (dimension 1)
    kChannelFormatByte = 3,    // unsigned byte b standing for b / 255 × 2 − 1
};
inline constexpr int kChannelFormatCount = 4;

struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    bool IsValid() const { return dimension != 0; }
    bool operator==(const ChannelInfo&) const = default;

    static const char* GetTypeString() { return "ChannelInfo"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stream, "stream");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(format, "format");
        transfer.Transfer(dimension, "dimension");
    }
};

struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint16_t frequency = 0;
    uint8_t stride = 0;
    uint8_t dividerOp = 0;

    bool operator==(const StreamInfo&) const = default;

    static const char* GetTypeString() { return "StreamInfo"; }
    static constexpr bool kMightContainPPtr = false;
    // Stored order differs from the memory order: mask, offset, stride, divider, frequency.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(channelMask, "channelMask");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(stride, "stride");
        transfer.Transfer(dividerOp, "dividerOp");
        transfer.Transfer(frequency, "frequency");
    }
};

// A description of vertices that someone else owns: what a VBO is handed (VBO::UpdateVertexData).
struct VertexBufferData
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
    float weight[4] = {};
    int32_t boneIndex[4] = {};

    bool operator==(const BoneInfluence&) const = default;
    static const char* GetTypeString() { return "BoneInfluence"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight[0], "weight[0]");
        transfer.Transfer(weight[1], "weight[1]");
        transfer.Transfer(weight[2], "weight[2]");
        transfer.Transfer(weight[3], "weight[3]");
        transfer.Transfer(boneIndex[0], "boneIndex[0]");
        transfer.Transfer(boneIndex[1], "boneIndex[1]");
        transfer.Transfer(boneIndex[2], "boneIndex[2]");
        transfer.Transfer(boneIndex[3], "boneIndex[3]");
    }
};
static_assert(sizeof(BoneInfluence) == 32, "a 4-bone influence record is 32 bytes");

// Bytes of one component of a format: 4, 2, 4, 1 (0 for a value outside the four).
int GetChannelFormatSize(int format);
// Bytes a channel takes in its stream's vertex (format size × dimension; 0 when absent).
int GetChannelByteSize(const ChannelInfo& channel);

// The channels that go to each stream when present.
struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams];
};

// The format and dimension of each channel.
struct VertexChannelsLayout
{
    struct Channel
    {
        uint8_t format;
        uint8_t dimension;
    };
    Channel channels[kVertexChannelCount];
};

inline constexpr VertexStreamsLayout kDefaultStreamsLayout = {{kVertexMaskAll, 0, 0, 0}};
// Position, normal and tangent (what skinning rewrites) apart from colour and texture coordinates.
inline constexpr VertexStreamsLayout kSkinnedStreamsLayout = {
    {kVertexMaskPosition | kVertexMaskNormal | kVertexMaskTangent, kVertexMaskColor | kVertexMaskTexCoord0 | kVertexMaskTexCoord1, 0, 0}};

inline constexpr VertexChannelsLayout kFloatChannelsLayout = {{{kChannelFormatFloat, 3},
                                                               {kChannelFormatFloat, 3},
                                                               {kChannelFormatColor, 1},
                                                               {kChannelFormatFloat, 2},
                                                               {kChannelFormatFloat, 2},
                                                               {kChannelFormatFloat, 4}}};
inline constexpr VertexChannelsLayout kHalfChannelsLayout = {{{kChannelFormatFloat, 3},
                                                              {kChannelFormatFloat16, 4},
                                                              {kChannelFormatColor, 1},
                                                              {kChannelFormatFloat16, 2},
                                                              {kChannelFormatFloat16, 2},
                                                              {kChannelFormatFloat16, 4}}};
inline constexpr VertexChannelsLayout kByteNormalChannelsLayout = {{{kChannelFormatFloat, 3},
                                                                    {kChannelFormatByte, 4},
                                                                    {kChannelFormatColor, 1},
                                                                    {kChannelFormatFloat16, 2},
                                                                    {kChannelFormatFloat16, 2},
                                                                    {kChannelFormatByte, 4}}};

// The largest stride a stream record can hold.
inline constexpr uint32_t kMaxVertexStride = 255;

class VertexData
{
public:
    VertexData() = default;
    ~VertexData() { Deallocate(); }
    VertexData(const VertexData& other);
    VertexData& operator=(const VertexData& other);

    // Computes the records, the present channels, the vertex count, the vertex size and the data
    // size for the layouts; does not touch the block. A requested channel that no stream of the
    // layout takes is dropped. A stream whose stride would pass 255 bytes is refused: reported,
    // and false with every record, count and size 0.
    bool UpdateStreams(uint32_t channels, uint32_t vertexCount, const VertexStreamsLayout& streams,
                       const VertexChannelsLayout& channelsLayout);
    // Changes count, channels and layout, keeping the values of the vertices and channels that
    // survive; new vertices and channels are left uninitialised. A refused layout (see
    // UpdateStreams) changes nothing and answers false.
    bool Resize(uint32_t vertexCount, uint32_t channels, const VertexStreamsLayout& streams,
                const VertexChannelsLayout& channelsLayout);
    // Frees the block; records and counts stay (a mesh that released its CPU copy after upload).
    void Deallocate();
    // Every record, count and the block back to the empty state.
    void Clear();
    void Swap(VertexData& other);

    // block + stream offset + channel offset, and the stream's stride; null when the channel is
    // absent or there is no block.
    uint8_t* GetChannelPointer(int channel) const;
    uint32_t GetChannelStride(int channel) const;
    VertexStreamsLayout GetStreamsLayout() const;
    VertexChannelsLayout GetChannelsLayout() const;
    // What the device is handed: the records, the block, the sizes.
    VertexBufferData GetBufferDescription() const;

    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    bool HasChannel(int channel) const { return (m_CurrentChannels & (1u << channel)) != 0 && m_Channels[channel].dimension != 0; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetDataPtr() const { return m_Data; }

    static const char* GetTypeString() { return "VertexData"; }
    static constexpr bool kMightContainPPtr = false;
    // The stored record: m_CurrentChannels, m_VertexCount, m_Channels (6), m_Streams (4), then the
    // block as "TypelessData" (m_DataSize bytes). Reading checks the stored size against the
    // layout: a size smaller than a stream's offset + count × stride, a stride above 255 or bytes
    // the stream does not hold are reported and leave the vertex data empty (ReadFailed true).
    // Defined for the four transfer passes.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The last read was refused (see Transfer).
    bool ReadFailed() const { return m_ReadFailed; }

private:
    void AllocateBlock();

    ChannelInfo m_Channels[kVertexChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize = 0;
    uint8_t* m_Data = nullptr;
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_DataSize = 0;
    bool m_ReadFailed = false;
};

// A stream holds no channel outside the layout's mask for it.
bool StreamsLayoutConforms(const VertexData& data, const VertexStreamsLayout& layout);
// Every present channel has exactly the layout's format and dimension.
bool ChannelsLayoutConforms(const VertexData& data, const VertexChannelsLayout& layout);

// Copies or converts the listed channels of vertexCount vertices between two layouts:
//  - equal formats copy min(source, destination) dimensions and zero the further destination
//    components;
//  - Float16 and Byte expand to Float (min of the dimensions converted, the rest zeroed);
//  - any other pair reports "Unsupported conversion of vertex formats" and leaves that channel
//    unwritten (the others are still copied).
// Channels absent on either side are skipped.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channels, const ChannelInfo* sourceChannels, const StreamInfo* sourceStreams,
                        const uint8_t* sourceBlock, const StreamInfo* destinationStreams, const ChannelInfo* destinationChannels,
                        uint8_t* destinationBlock);
void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channels, const VertexData& source, VertexData& destination);

// IEEE 754 half to single, exact (signed zeros, subnormals, infinities and NaNs kept).
float HalfToVertexFloat(uint16_t half);
// The byte b of the byte-normal format as a float: b / 255 × 2 − 1.
inline float ByteToNormalFloat(uint8_t b) { return static_cast<float>(b) / 255.0f * 2.0f - 1.0f; }

// A source channel for TransformVertices: null when not wanted.
struct StridedChannel
{
    const void* data = nullptr;
    uint32_t stride = 0;
};
// Writes vertexCount packed vertices: position' = M × (p, 1); normal' = N × n; the 4 colour bytes;
// uv; uv2; tangent' = N × t.xyz with t.w; only the parts whose source is given. N is the upper
// 3 × 3 of M divided by the length of its first column (the plain 3 × 3 when that length is not
// above 1e-6); normals and tangents are not renormalised. matrix is column-major (16 floats).
// Returns the bytes written per vertex.
uint32_t TransformVertices(const StridedChannel& positions, const StridedChannel& normals, const StridedChannel& colors,
                           const StridedChannel& uv, const StridedChannel& uv2, const StridedChannel& tangents, void* destination,
                           const float matrix[16], uint32_t vertexCount, bool multiStream);
// Sprite vertex records (position x, y, z, then u, v; 20 bytes) through the core's sprite kernels:
// positions, positions and normals, or positions, normals and tangents, with the colour word.
void TransformVerticesStrided(void* destination, const void* source, size_t byteCount, const float matrix[16], bool hasNormals,
                              bool hasTangents, uint32_t color);

// Fills a description's records for an interleaved float layout: the channels of channelMask in
// channel order, packed into one stream per entry of streamOfChannel (the stream a channel goes
// to, 0 to 3; null puts every channel into stream 0), each with its float-layout format and
// dimension, streams laid out one after another from offset 0 (each rounded up to 16 bytes). Sets
// currentChannels, vertexCount and dataSize; leaves the data pointer alone. Returns dataSize.
size_t BuildVertexLayout(VertexBufferData& data, uint32_t channelMask, uint32_t vertexCount,
                         const uint8_t* streamOfChannel = nullptr);

// Start of a channel's bytes for vertex 0 (null when absent or without data).
uint8_t* GetChannelDataPointer(const VertexBufferData& data, int channel);
