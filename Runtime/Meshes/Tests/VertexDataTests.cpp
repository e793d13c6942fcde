// Vertex data: stream layouts, resizes that keep values, the half and byte conversions, equal-format
// copies between dimensions, and the stored record's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

namespace
{
// Drives VertexData through layout, resizing, format conversion and its stored form, comparing the
// results with hand-computed numbers. The layout and resize tests go through Resize, then inspect
// the stream and channel records or the values found through channel pointers and strides. The
// conversion tests call the free functions directly on raw channel and stream records, without a
// VertexData. The record tests write a VertexData into a byte array, overwrite fields at fixed
// offsets and read the array into a new object. Where a refusal is expected, a CapturedReports is
// created before the call so that the reported text can be checked.
constexpr uint32_t kPosNormalUV = kVertexMaskPosition | kVertexMaskNormal | kVertexMaskTexCoord0;

// One requested layout with the records it has to produce. Strides and stream offsets are indexed
// by stream, and streams that hold no channel are expected to be zero in both.
struct LayoutCase
{
    const char* name;
    uint32_t channels;
    uint32_t vertexCount;
    const VertexStreamsLayout* streams;
    const VertexChannelsLayout* channelsLayout;
    uint8_t strides[4];
    uint32_t streamOffsets[4];
    // Counted from the start of the vertex within the channel's own stream, not from the start of
    // the block: in the skinned layout the texture coordinate is at 0 because it opens the second
    // stream.
    uint8_t channelOffsets[6]; // 0xFF: absent
    uint32_t dataSize;
};

TEST(VertexDataLayout, FixedLayoutsGiveTheseStreams)
{
    // Data size is the last used stream's offset plus its stride times the vertex count. With 3
    // skinned vertices the first stream takes 3 * 24 = 72 bytes, the second starts at 80 and adds
    // 3 * 8 = 24, giving 104. With 10 vertices the first stream ends at 240, already a multiple of
    // 16, so there is no gap.
    const LayoutCase cases[] = {
        {"default float", kPosNormalUV, 10, &kDefaultStreamsLayout, &kFloatChannelsLayout, {32, 0, 0, 0}, {0, 0, 0, 0}, {0, 12, 0xFF, 24, 0xFF, 0xFF}, 320},
        {"skinned float", kPosNormalUV, 10, &kSkinnedStreamsLayout, &kFloatChannelsLayout, {24, 8, 0, 0}, {0, 240, 0, 0}, {0, 12, 0xFF, 0, 0xFF, 0xFF}, 320},
        // The second stream starts on the next multiple of 16 after the first.
        {"skinned odd count", kPosNormalUV, 3, &kSkinnedStreamsLayout, &kFloatChannelsLayout, {24, 8, 0, 0}, {0, 80, 0, 0}, {0, 12, 0xFF, 0, 0xFF, 0xFF}, 104},
        {"all six float", kVertexMaskAll, 2, &kDefaultStreamsLayout, &kFloatChannelsLayout, {60, 0, 0, 0}, {0, 0, 0, 0}, {0, 12, 24, 28, 36, 44}, 120},
        {"all six half", kVertexMaskAll, 2, &kDefaultStreamsLayout, &kHalfChannelsLayout, {40, 0, 0, 0}, {0, 0, 0, 0}, {0, 12, 20, 24, 28, 32}, 80},
        {"all six byte normals", kVertexMaskAll, 2, &kDefaultStreamsLayout, &kByteNormalChannelsLayout, {32, 0, 0, 0}, {0, 0, 0, 0}, {0, 12, 16, 20, 24, 28}, 64},
        // No vertices: no bytes, yet the records still describe the channels.
        {"zero vertices", kPosNormalUV, 0, &kDefaultStreamsLayout, &kFloatChannelsLayout, {32, 0, 0, 0}, {0, 0, 0, 0}, {0, 12, 0xFF, 24, 0xFF, 0xFF}, 0},
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexData data;
        ASSERT_TRUE(data.Resize(c.vertexCount, c.channels, *c.streams, *c.channelsLayout));
        EXPECT_EQ(data.GetDataSize(), c.dataSize);
        EXPECT_EQ(data.GetChannelMask(), c.channels);
        ASSERT_NE(data.GetDataPtr(), nullptr) << "a block of m_DataSize + 16 bytes, even for no vertices";
        // The block itself has to start on a 32-byte boundary; the stream offsets below are
        // multiples of 16 relative to it.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data.GetDataPtr()) % 32, 0u);
        uint32_t vertexSize = 0;
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            EXPECT_EQ(data.GetStream(s).stride, c.strides[s]) << "stream " << s;
            EXPECT_EQ(data.GetStream(s).offset, c.streamOffsets[s]) << "stream " << s;
            EXPECT_EQ(data.GetStream(s).offset % 16, 0u);
            // A stream's mask keeps just the channels that were both assigned to it by the layout
            // and requested, so one layout serves many channel sets.
            EXPECT_EQ(data.GetStream(s).channelMask, c.streams->channelMasks[s] & c.channels);
            vertexSize += c.strides[s];
        }
        EXPECT_EQ(data.GetVertexSize(), vertexSize);
        for (int ch = 0; ch < kVertexChannelCount; ++ch)
        {
            EXPECT_EQ(data.HasChannel(ch), c.channelOffsets[ch] != 0xFF) << "channel " << ch;
            // The offset of an absent channel is not compared, since 0xFF is a marker of this
            // table and not a value the record holds.
            if (c.channelOffsets[ch] != 0xFF)
                EXPECT_EQ(data.GetChannel(ch).offset, c.channelOffsets[ch]) << "channel " << ch;
        }
    }
}

TEST(VertexDataLayout, AChannelNoStreamTakesIsDroppedAndAStrideAbove255IsRefused)
{
    VertexData data;
    // Position and normal go to the first stream and the first texture coordinate to the second.
    // No stream names the second texture coordinate, although the Resize below requests it.
    const VertexStreamsLayout noUV2 = {{kVertexMaskPosition | kVertexMaskNormal, kVertexMaskTexCoord0, 0, 0}};
    ASSERT_TRUE(data.Resize(4, kPosNormalUV | kVertexMaskTexCoord1, noUV2, kFloatChannelsLayout));
    EXPECT_FALSE(data.HasChannel(kVertexChannelTexCoord1));
    EXPECT_EQ(data.GetChannelMask() & kVertexMaskTexCoord1, 0u);
    // The dropped channel's record has to equal a default one, with no offset or dimension left in
    // it.
    EXPECT_EQ(data.GetChannel(kVertexChannelTexCoord1), ChannelInfo());

    // 3 + 3 + 1 + 2 + 2 + 246 floats: 1028 bytes a vertex would wrap the 8-bit stride.
    VertexChannelsLayout wide = kFloatChannelsLayout;
    // The other five channels take 44 bytes and this one 246 * 4 = 984. The sum of 1028 would
    // become 4 in eight bits, a stride that looks valid but is far too small.
    wide.channels[kVertexChannelTangent].dimension = 246;
    CapturedReports reports;
    EXPECT_FALSE(data.Resize(8, kVertexMaskAll, kDefaultStreamsLayout, wide));
    EXPECT_TRUE(reports.Contains("Vertex layout refused")) << reports.Text();
    // The object still holds the 4 vertices of the first Resize, which shows that the refusal
    // comes before any record is altered.
    EXPECT_EQ(data.GetVertexCount(), 4u) << "a refused resize changes nothing";
    EXPECT_TRUE(data.HasChannel(kVertexChannelTexCoord0));
}

// Gives each vertex three values derived from its index, so a copy that mixes up vertices or
// components shows up. The position channel must already exist as three floats, because 12 bytes
// are written per vertex whatever its format.
void FillPositions(VertexData& data)
{
    uint8_t* p = data.GetChannelPointer(kVertexChannelPosition);
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
    {
        const float xyz[3] = {float(v), float(v) + 0.5f, -float(v)};
        std::memcpy(p + v * data.GetChannelStride(kVertexChannelPosition), xyz, 12);
    }
}

// Reads component k (0 to 2) of a float position through the current pointer and stride, so the
// same call works before and after a layout change. The memcpy avoids reading a float through a
// byte pointer.
float PositionComponent(const VertexData& data, uint32_t v, int k)
{
    float value;
    std::memcpy(&value, data.GetChannelPointer(kVertexChannelPosition) + v * data.GetChannelStride(kVertexChannelPosition) + 4 * k, 4);
    return value;
}

// Runs one object through a chain of resizes, each starting from the values the previous one left,
// so the order of the steps matters. Each step checks a different component of the position.
TEST(VertexDataResize, KeepsTheValuesThatSurvive)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(10, kVertexMaskPosition | kVertexMaskNormal, kDefaultStreamsLayout, kFloatChannelsLayout));
    FillPositions(data);
    // Only the count changes: the block grows in place.
    ASSERT_TRUE(data.Resize(20, kVertexMaskPosition | kVertexMaskNormal, kDefaultStreamsLayout, kFloatChannelsLayout));
    // Only the first 10 vertices were filled, so the comparison stops there although the block now
    // holds 20.
    for (uint32_t v = 0; v < 10; ++v)
        EXPECT_EQ(PositionComponent(data, v, 1), float(v) + 0.5f);
    // A new channel moves every offset after it; the old values are copied over.
    ASSERT_TRUE(data.Resize(20, kVertexMaskAll, kDefaultStreamsLayout, kFloatChannelsLayout));
    EXPECT_EQ(data.GetStream(0).stride, 60);
    for (uint32_t v = 0; v < 10; ++v)
        EXPECT_EQ(PositionComponent(data, v, 2), -float(v));
    // Into two streams and down to 5 vertices.
    ASSERT_TRUE(data.Resize(5, kVertexMaskAll, kSkinnedStreamsLayout, kFloatChannelsLayout));
    for (uint32_t v = 0; v < 5; ++v)
        EXPECT_EQ(PositionComponent(data, v, 0), float(v));

    // The copy must own a separate block with equal bytes. It is compared before Deallocate, which
    // takes away the source's block.
    VertexData copy = data;
    EXPECT_NE(copy.GetDataPtr(), data.GetDataPtr());
    EXPECT_EQ(std::memcmp(copy.GetDataPtr(), data.GetDataPtr(), data.GetDataSize()), 0);
    data.Deallocate();
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    EXPECT_EQ(data.GetVertexCount(), 5u) << "records and counts stay";
}

TEST(VertexDataResize, BytesNobodyWroteAreZeros)
{
    const uint32_t channels = kVertexMaskPosition | kVertexMaskNormal;
    // Scans from a byte offset up to the data size; bytes allocated beyond that size are not
    // examined.
    const auto allZero = [](const VertexData& data, size_t from) {
        for (size_t i = from; i < data.GetDataSize(); ++i)
            if (data.GetDataPtr()[i] != 0)
                return false;
        return true;
    };
    // Blocks of the heap that held other bytes before: a new block must not carry them.
    for (int round = 0; round < 4; ++round)
    {
        // Each round's block is released at the end of the loop body with 0xAB in it, which makes
        // it likely, though not certain, that the next allocation gets used memory.
        VertexData dirty;
        ASSERT_TRUE(dirty.Resize(64, channels, kDefaultStreamsLayout, kFloatChannelsLayout));
        std::memset(dirty.GetDataPtr(), 0xAB, dirty.GetDataSize());
    }
    VertexData data;
    ASSERT_TRUE(data.Resize(64, channels, kDefaultStreamsLayout, kFloatChannelsLayout));
    EXPECT_TRUE(allZero(data, 0)) << "a new block";
    // Grown in place: the kept vertices keep their bytes, the new ones are zeros.
    std::memset(data.GetDataPtr(), 0xAB, data.GetDataSize());
    // Taken before the resize, which changes the data size. Both channels share one stream, so the
    // old vertices stay a prefix of the block: 64 * 24 = 1536 bytes, with the new vertices
    // following.
    const size_t kept = data.GetDataSize();
    ASSERT_TRUE(data.Resize(200, channels, kDefaultStreamsLayout, kFloatChannelsLayout));
    EXPECT_EQ(data.GetDataPtr()[kept - 1], 0xAB);
    EXPECT_TRUE(allZero(data, kept)) << "the grown vertices";
}

TEST(VertexDataConversion, HalfAndByteValuesExpandExactly)
{
    // The rows cover normal values, both ends of the subnormal range, the largest finite half and
    // the infinities. For example, 0x3555 has exponent 13 - 15 = -2 and fraction 341 / 1024, so it
    // is 1.3330078125 / 4 = 0.333251953125. Every half fits a float exactly, hence the comparison
    // without tolerance.
    const struct
    {
        uint16_t half;
        float value;
    } halves[] = {
        {0x3C00, 1.0f}, {0xC000, -2.0f}, {0x3555, 0.333251953125f}, {0x0001, std::ldexp(1.0f, -24)}, {0x03FF, std::ldexp(1023.0f, -24)},
        {0x7BFF, 65504.0f}, {0x7C00, std::numeric_limits<float>::infinity()}, {0xFC00, -std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : halves)
        EXPECT_EQ(HalfToVertexFloat(c.half), c.value) << std::hex << c.half;
    // Negative zero compares equal to 0.0f, so the sign bit has to be tested separately. NaN needs
    // its own check too, as it is unequal even to itself.
    EXPECT_TRUE(std::signbit(HalfToVertexFloat(0x8000)) && HalfToVertexFloat(0x8000) == 0.0f) << "negative zero keeps its sign";
    EXPECT_TRUE(std::isnan(HalfToVertexFloat(0x7E00)));
    EXPECT_EQ(ByteToNormalFloat(0), -1.0f);
    EXPECT_EQ(ByteToNormalFloat(255), 1.0f);
    // The range 0 to 255 is spread over -1 to 1, so no byte gives exactly zero: 128 becomes 2 *
    // 128 / 255 - 1, about 0.0039.
    EXPECT_NEAR(ByteToNormalFloat(128), 0.00392f, 1e-4f);
}

// One channel of one vertex, copied from a source element into a destination element.
struct CopyCase
{
    const char* name;
    ChannelInfo from;
    ChannelInfo to;
    // Raw bytes in little-endian order: {0x00, 0x3C} is the half 0x3C00, or 1.0, and {0, 0, 0x80,
    // 0x3F} is the float 1.0.
    uint8_t source[16];
    float expected[5]; // the destination floats after the copy (its element and the guard after it)
};

TEST(VertexDataConversion, ChannelCopiesBetweenFormatsAndDimensions)
{
    // No row converts to this value, so a slot that still holds it was not written. In the byte
    // row the fourth source byte would give 1 and must not reach the fourth float.
    const float kGuard = 7.0f;
    const CopyCase cases[] = {
        {"byte normal 4 -> float 3", {0, 0, kChannelFormatByte, 4}, {0, 0, kChannelFormatFloat, 3}, {0, 255, 0, 255}, {-1, 1, -1, kGuard, kGuard}},
        {"half 2 -> float 3 zero-fills", {0, 0, kChannelFormatFloat16, 2}, {0, 0, kChannelFormatFloat, 3}, {0x00, 0x3C, 0x00, 0xC0}, {1, -2, 0, kGuard, kGuard}},
        // Equal formats: never past the destination element, and its further components zeroed.
        {"float 4 -> float 3", {0, 0, kChannelFormatFloat, 4}, {0, 0, kChannelFormatFloat, 3}, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40}, {1, 2, 3, kGuard, kGuard}},
        {"float 2 -> float 4", {0, 0, kChannelFormatFloat, 2}, {0, 0, kChannelFormatFloat, 4}, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}, {1, 2, 0, 0, kGuard}},
    };
    for (const CopyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChannelInfo fromChannels[kVertexChannelCount] = {};
        ChannelInfo toChannels[kVertexChannelCount] = {};
        StreamInfo fromStreams[kMaxVertexStreams] = {};
        StreamInfo toStreams[kMaxVertexStreams] = {};
        fromChannels[kVertexChannelNormal] = c.from;
        toChannels[kVertexChannelNormal] = c.to;
        // The strides match the buffers of one vertex: 16 source bytes and five destination floats
        // of 20 bytes.
        fromStreams[0].stride = 16;
        toStreams[0].stride = 20;
        float destination[5];
        for (float& f : destination)
            f = kGuard;
        CopyVertexChannels(1, kVertexMaskNormal, fromChannels, fromStreams, c.source, toStreams, toChannels,
                           reinterpret_cast<uint8_t*>(destination));
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(destination[k], c.expected[k]) << "component " << k;
    }

    // Compressing is not this routine's business: reported, that channel left, the rest copied.
    ChannelInfo fromChannels[kVertexChannelCount] = {{0, 0, kChannelFormatFloat, 3}, {0, 12, kChannelFormatFloat, 3}};
    // The normal would have to shrink from float to half. Position has the same format on both
    // sides, so one call exercises a channel that is copied and one that is refused. Both sides
    // use a stride of 24 and can share the stream records.
    ChannelInfo toChannels[kVertexChannelCount] = {{0, 0, kChannelFormatFloat, 3}, {0, 12, kChannelFormatFloat16, 4}};
    StreamInfo streams[kMaxVertexStreams] = {};
    streams[0].stride = 24;
    const float source[6] = {1, 2, 3, 4, 5, 6};
    float destination[6] = {9, 9, 9, 9, 9, 9};
    CapturedReports reports;
    CopyVertexChannels(1, kVertexMaskPosition | kVertexMaskNormal, fromChannels, streams, reinterpret_cast<const uint8_t*>(source),
                       streams, toChannels, reinterpret_cast<uint8_t*>(destination));
    EXPECT_TRUE(reports.Contains("Unsupported conversion of vertex formats")) << reports.Text();
    // The last position component arrived, while the first float of the normal's slot keeps its
    // initial 9.
    EXPECT_EQ(destination[2], 3.0f);
    EXPECT_EQ(destination[3], 9.0f);
}

// ---- The stored record ----------------------------------------------------------------------------

dynamic_array<uint8_t> WriteRecord(VertexData& data)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    data.Transfer(transfer);
    // The cached writer stands between the transfer and the array, so writing is completed before
    // the bytes are returned.
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

// Reads the whole array as one record, from 0 to its size. A refused record is not signalled here;
// callers ask the object through ReadFailed.
void ReadRecord(VertexData& data, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    data.Transfer(transfer);
    transfer.GetCachedReader().End();
}

// Stored record offsets: channels 4, vertex count 4, 6 channel records (4 + 24), 4 stream records
// (4 + 48), then the byte count.
constexpr size_t kVertexCountOffset = 4;
constexpr size_t kStreamsOffset = 8 + 4 + 24;
// Comes to 88, so the vertex bytes start at 92, after the 4-byte count. Any change to the stored
// fields has to be followed in these constants, or the tests below overwrite the wrong field.
constexpr size_t kByteCountOffset = kStreamsOffset + 4 + 48;

TEST(VertexDataRecord, WritesReadsAndRefusesASizeThatDoesNotCoverItsStreams)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(6, kPosNormalUV, kSkinnedStreamsLayout, kFloatChannelsLayout));
    FillPositions(data);
    const dynamic_array<uint8_t> bytes = WriteRecord(data);
    // Six vertices need 6 * 24 = 144 bytes and then 6 * 8 = 48, so the data is 192 bytes and the
    // record 284.
    ASSERT_EQ(bytes.size(), kByteCountOffset + 4 + data.GetDataSize());

    VertexData read;
    ReadRecord(read, bytes);
    EXPECT_FALSE(read.ReadFailed());
    EXPECT_EQ(read.GetDataSize(), data.GetDataSize());
    EXPECT_EQ(read.GetStream(1).offset, data.GetStream(1).offset);
    EXPECT_EQ(std::memcmp(read.GetDataPtr(), data.GetDataPtr(), data.GetDataSize()), 0);
    const dynamic_array<uint8_t> again = WriteRecord(read);
    EXPECT_TRUE(again.size() == bytes.size() && std::memcmp(again.data(), bytes.data(), bytes.size()) == 0);

    // One more vertex than stored, or a byte count below what the streams need: refused, empty.
    const struct
    {
        const char* name;
        size_t offset;
        // Against the 192 stored bytes, 7 vertices need 176 + 56 = 232, a count of 184 is too
        // small for 6 vertices, and a count of 256 runs past the end of the array. The stride is
        // the byte at offset 8 of the first stream record, after its mask and offset.
        uint32_t value;
    } damages[] = {
        {"vertex count raised", kVertexCountOffset, 7},
        {"byte count lowered", kByteCountOffset, data.GetDataSize() - 8},
        {"byte count past the end", kByteCountOffset, data.GetDataSize() + 64},
        {"stride above what the mask needs", kStreamsOffset + 4 + 8, 200},
    };
    for (const auto& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        dynamic_array<uint8_t> damaged = bytes;
        // The row's name selects both how the field is patched and which outcome is expected, so
        // renaming a row can change what it tests. The stride is a single byte; a 4-byte copy
        // would also overwrite the bytes after it.
        if (std::string(damage.name).find("stride") != std::string::npos)
            damaged[damage.offset] = static_cast<uint8_t>(damage.value); // the recomputed layout ignores it
        else
            std::memcpy(damaged.data() + damage.offset, &damage.value, 4);
        VertexData refused;
        CapturedReports reports;
        ReadRecord(refused, damaged);
        if (std::string(damage.name).find("stride") != std::string::npos)
        {
            EXPECT_FALSE(refused.ReadFailed()) << "strides are computed from the masks and formats, not trusted";
            // Position and normal at 12 bytes each, in place of the stored 200.
            EXPECT_EQ(refused.GetStream(0).stride, 24);
            continue;
        }
        EXPECT_TRUE(refused.ReadFailed());
        EXPECT_TRUE(reports.Contains("Vertex data refused")) << reports.Text();
        // A refusal leaves no block, vertices or channels behind, so no record describes data that
        // was not loaded.
        EXPECT_EQ(refused.GetDataPtr(), nullptr);
        EXPECT_EQ(refused.GetVertexCount(), 0u);
        EXPECT_EQ(refused.GetChannelMask(), 0u);
    }
}

// Clears the masks in a record written with two streams and expects a single interleaved stream on
// reading, rather than a refusal.
TEST(VertexDataRecord, AllStreamMasksZeroLaysOutTheDefaultFromTheChannels)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(4, kPosNormalUV, kSkinnedStreamsLayout, kFloatChannelsLayout));
    dynamic_array<uint8_t> bytes = WriteRecord(data);
    // The four stream masks cleared: the channels and count alone lay it out, in one stream.
    for (int s = 0; s < 4; ++s)
        std::memset(bytes.data() + kStreamsOffset + 4 + 12 * s, 0, 4);
    VertexData read;
    ReadRecord(read, bytes);
    EXPECT_FALSE(read.ReadFailed());
    EXPECT_EQ(read.GetStream(0).channelMask, kPosNormalUV);
    // All three channels now share the vertex, 12 + 12 + 8 bytes, instead of the 24 and 8 that
    // were written.
    EXPECT_EQ(read.GetStream(0).stride, 32);
    EXPECT_EQ(read.GetStream(1).channelMask, 0u);
    // For 4 vertices both layouts need 128 bytes, 96 + 32 in two streams or 4 * 32 in one, so the
    // unchanged byte count still covers the new layout.
    EXPECT_EQ(read.GetDataSize(), data.GetDataSize()) << "the stored count wins";
}
} // namespace
