#include "Runtime/Meshes/VertexData/VertexData.h"

namespace
{
struct DefaultChannel
{
    uint8_t format;
    uint8_t dimension;
};
constexpr DefaultChannel kDefaultChannels[kVertexChannelCount] = {
    {kChannelFormatFloat, 3}, {kChannelFormatFloat, 3}, {kChannelFormatColor, 1},
    {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 4},
};
} // namespace

int GetVertexFormatComponentSize(int format)
{
    switch (format)
    {
    case kChannelFormatFloat:
        return 4;
    case kChannelFormatFloat16:
        return 2;
    case kChannelFormatColor:
    case kChannelFormatByte:
        return 1;
    default:
        return 0;
    }
}

int GetChannelByteSize(const ChannelInfo& channel)
{
    if (!channel.IsValid())
        return 0;
    if (channel.format == kChannelFormatColor)
        return 4;
    return GetVertexFormatComponentSize(channel.format) * channel.dimension;
}

size_t BuildVertexLayout(VertexData& data, uint32_t channelMask, uint32_t vertexCount, const uint8_t* streamOfChannel)
{
    for (ChannelInfo& channel : data.channels)
        channel = ChannelInfo();
    for (StreamInfo& stream : data.streams)
        stream = StreamInfo();

    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const int s = streamOfChannel != nullptr ? (streamOfChannel[c] & (kMaxVertexStreams - 1)) : 0;
        ChannelInfo& channel = data.channels[c];
        channel.stream = static_cast<uint8_t>(s);
        channel.format = kDefaultChannels[c].format;
        channel.dimension = kDefaultChannels[c].dimension;
        StreamInfo& stream = data.streams[s];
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
        offset += (static_cast<size_t>(stream.stride) * vertexCount + 15) & ~size_t(15);
    }
    data.currentChannels = channelMask & kVertexMaskAll;
    data.vertexCount = vertexCount;
    data.dataSize = offset;
    return offset;
}

uint8_t* GetChannelDataPointer(const VertexData& data, int channel)
{
    if (channel < 0 || channel >= kVertexChannelCount || data.data == nullptr)
        return nullptr;
    const ChannelInfo& info = data.channels[channel];
    if (!info.IsValid())
        return nullptr;
    return data.data + data.streams[info.stream].offset + info.offset;
}
