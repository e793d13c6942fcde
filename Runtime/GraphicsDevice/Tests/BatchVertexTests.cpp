// The vertices of a dynamic batch: the same mesh data gives the same batch vertices whether its
// channels are interleaved in one stream (the fast path through the core's transform kernels) or
// spread over several streams (the channel-by-channel path).
#include "Runtime/GraphicsDevice/GfxDeviceBatching.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/Meshes/VertexData/VertexData.h"

namespace
{
// Channel values of vertex v: distinct per channel, component and vertex.
void FillChannels(VertexBufferData& data, std::vector<uint8_t>& bytes, uint32_t mask)
{
    bytes.assign(data.dataSize, 0);
    data.data = bytes.data();
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        const uint32_t stride = data.streams[data.channels[c].stream].stride;
        uint8_t* base = GetChannelDataPointer(data, c);
        for (uint32_t v = 0; v < data.vertexCount; ++v)
        {
            uint8_t* at = base + size_t(v) * stride;
            if (c == kVertexChannelColor)
            {
                const uint32_t color = 0x10203040u + v;
                std::memcpy(at, &color, 4);
                continue;
            }
            for (int k = 0; k < data.channels[c].dimension; ++k)
            {
                const float value = float(c) + 0.25f * float(k) + 0.01f * float(v);
                std::memcpy(at + 4 * k, &value, 4);
            }
        }
    }
}

std::vector<uint8_t> Transformed(uint32_t layoutMask, const uint8_t* streamOfChannel, uint32_t batchMask)
{
    VertexBufferData data;
    BuildVertexLayout(data, layoutMask, 8, streamOfChannel);
    std::vector<uint8_t> bytes;
    FillChannels(data, bytes, layoutMask);
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(1, -2, 3), Quaternionf(0.2f, 0.3f, 0.1f, 0.927f), Vector3f(2, 2, 2));
    std::vector<uint8_t> out(size_t(GetDefaultVertexStride(batchMask)) * 5, 0xCD);
    EXPECT_EQ(TransformBatchVertices(out.data(), data, matrix.GetPtr(), 2, 5, batchMask), 5u);
    return out;
}
} // namespace

TEST(BatchVertices, InterleavedAndSplitStreamsGiveTheSameBatchVertices)
{
    const uint8_t split[kVertexChannelCount] = {0, 1, 2, 3, 3, 2};
    const uint32_t all = kVertexMaskAll;
    const struct
    {
        const char* what;
        uint32_t layout, batch;
    } cases[] = {
        {"position", all, kVertexMaskPosition},
        {"position and normal", all, kVertexMaskPosition | kVertexMaskNormal},
        {"everything", all, all},
        {"normal, colour and first texture coordinate", all,
         kVertexMaskPosition | kVertexMaskNormal | kVertexMaskColor | kVertexMaskTexCoord0},
        // Not contiguous in the source: the second texture coordinate without the first.
        {"a gap between copied channels", all, kVertexMaskPosition | kVertexMaskColor | kVertexMaskTexCoord1},
        // Channels the mesh lacks are zero-filled in both.
        {"a normal the mesh lacks", kVertexMaskPosition | kVertexMaskTexCoord0,
         kVertexMaskPosition | kVertexMaskNormal | kVertexMaskTexCoord0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transformed(c.layout, nullptr, c.batch), Transformed(c.layout, split, c.batch)) << c.what;

    // And the fast path's position is the matrix applied to the source position.
    const std::vector<uint8_t> out = Transformed(all, nullptr, kVertexMaskPosition);
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(1, -2, 3), Quaternionf(0.2f, 0.3f, 0.1f, 0.927f), Vector3f(2, 2, 2));
    const Vector3f expected = matrix.MultiplyPoint3(Vector3f(0.02f, 0.27f, 0.52f));
    float position[3];
    std::memcpy(position, out.data(), 12);
    EXPECT_NEAR(position[0], expected.x, 1e-5f);
    EXPECT_NEAR(position[1], expected.y, 1e-5f);
    EXPECT_NEAR(position[2], expected.z, 1e-5f);
}
