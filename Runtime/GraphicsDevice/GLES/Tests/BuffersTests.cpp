// The OpenGL ES vertex and index buffers on the real Mesa devices, headless.
#include "Runtime/GraphicsDevice/GLES/VBOGLES.h"

#include <gtest/gtest.h>

#include "Runtime/GraphicsDevice/GLES/DataBufferGLES30.h"
#include "Runtime/GraphicsDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GraphicsDevice/GLES/Tests/BuffersTestSupport.h"
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"

#include <memory>
#include <type_traits>

using namespace bufferstest;

namespace
{
// Left half red, right half green: two rectangles, 8 vertices.
ColoredMesh TwoHalves()
{
    ColoredMesh mesh;
    AppendRect(mesh.vertices, -1, -1, 0, 1, PackColor(255, 0, 0));
    AppendRect(mesh.vertices, 0, -1, 1, 1, PackColor(0, 255, 0));
    mesh.Finish();
    return mesh;
}

struct VBODeleter
{
    void operator()(VBO* vbo) const { GetGfxDevice().DeleteVBO(vbo); }
};
using VBOPtr = std::unique_ptr<VBO, VBODeleter>;

VBOPtr MakeVBO(GfxDeviceGLES& device, const ColoredMesh& mesh, const std::vector<uint16_t>& indices,
               int streamMode = kStreamModeStatic)
{
    VBOPtr vbo(device.CreateVBO());
    vbo->SetVertexStreamMode(0, streamMode);
    vbo->UpdateVertexData(mesh.data);
    IndexBufferData indexData;
    indexData.indices = indices.data();
    indexData.count = static_cast<int>(indices.size());
    vbo->UpdateIndexData(indexData);
    return vbo;
}
} // namespace

template <class Version>
class BuffersTest : public GLESDeviceTest<Version::value>
{
};
using BufferVersions = ::testing::Types<std::integral_constant<int, 2>, std::integral_constant<int, 3>>;
TYPED_TEST_SUITE(BuffersTest, BufferVersions);

TYPED_TEST(BuffersTest, DrawsFromTheFirstIndexByteAndCountsTheDraw)
{
    GfxDeviceGLES& device = this->Device();
    CapturedReports reports;
    const ColoredMesh mesh = TwoHalves();
    VBOPtr vbo = MakeVBO(device, mesh, RectTriangles(2));
    EXPECT_TRUE(device.GetVBOList().IsInList());

    BeginFlatFrame(device);
    vbo->DrawVBO(PositionColorBindings(), 0, 12, kPrimitiveTriangles, 0, 8);
    EXPECT_TRUE(IsColor(ReadLeft(), 255, 0, 0));
    EXPECT_TRUE(IsColor(ReadRight(), 0, 255, 0));
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(stats.drawCalls, 1);
    EXPECT_EQ(stats.triangles, 4);
    EXPECT_EQ(stats.primitives, 4);
    EXPECT_EQ(stats.vertices, 8);

    // The second rectangle alone: indices from byte 12.
    BeginFlatFrame(device);
    vbo->DrawVBO(PositionColorBindings(), 12, 6, kPrimitiveTriangles, 4, 4);
    EXPECT_TRUE(IsColor(ReadLeft(), 0, 0, 0));
    EXPECT_TRUE(IsColor(ReadRight(), 0, 255, 0));
    EXPECT_EQ(device.GetFrameStats().triangles, 2);
    device.EndFrame();
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TYPED_TEST(BuffersTest, QuadsDrawTheCompleteQuadsFromTheBuffersOwnIndices)
{
    GfxDeviceGLES& device = this->Device();
    const ColoredMesh mesh = TwoHalves();
    // One whole quad and the start of a second; the caller's array is freed after the upload.
    auto indices = std::make_unique<std::vector<uint16_t>>(std::vector<uint16_t> {0, 1, 2, 3, 4, 5});
    VBOPtr vbo = MakeVBO(device, mesh, *indices);
    std::fill(indices->begin(), indices->end(), uint16_t(0x7777));
    indices.reset();

    BeginFlatFrame(device);
    vbo->DrawVBO(PositionColorBindings(), 0, 6, kPrimitiveQuads, 0, 8);
    EXPECT_TRUE(IsColor(ReadLeft(), 255, 0, 0));
    EXPECT_TRUE(IsColor(ReadRight(), 0, 0, 0));
    EXPECT_EQ(device.GetFrameStats().triangles, 2);
    EXPECT_EQ(device.GetFrameStats().drawCalls, 1);
    device.EndFrame();
}

TYPED_TEST(BuffersTest, RewritingAStreamThroughTheMapShowsInTheNextDraw)
{
    GfxDeviceGLES& device = this->Device();
    enum Mapping
    {
        kDriverMapping, // as the driver offers (range mapping on Mesa)
        kWholeBufferMapping, // ES 2.0: glMapBufferOES of the whole buffer only
        kNoMapping,     // the CPU-copy path
    };
    const struct
    {
        int mode;
        Mapping mapping;
        bool clientMemory; // ES 2.0: small dynamic data in client memory
    } cases[] = {{kStreamModeWritable, kDriverMapping, false}, {kStreamModeWritable, kWholeBufferMapping, false},
                 {kStreamModeWritable, kNoMapping, false},     {kStreamModeDynamic, kDriverMapping, false},
                 {kStreamModeDynamic, kNoMapping, false},      {kStreamModeDynamic, kNoMapping, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " mapping " << c.mapping << " client " << c.clientMemory);
        const GraphicsCaps saved = gGraphicsCaps;
        if (c.mapping == kWholeBufferMapping)
            gGraphicsCaps.bufferRangeMapping = false;
        if (c.mapping == kNoMapping)
            gGraphicsCaps.bufferMapping = gGraphicsCaps.bufferRangeMapping = gGraphicsCaps.invalidatingBufferMaps = false;
        gGraphicsCaps.clientMemoryForSmallDynamicData = c.clientMemory;

        const ColoredMesh mesh = TwoHalves();
        VBOPtr vbo = MakeVBO(device, mesh, RectTriangles(2), c.mode);
        for (unsigned blue : {200u, 100u})
        {
            VertexStreamData stream;
            ASSERT_TRUE(vbo->MapVertexStream(stream, 0));
            EXPECT_TRUE(vbo->IsVertexStreamMapped(0));
            if (!device.IsOpenGLES3())
            {
                // A mapped GL buffer replaces the CPU copy; the copy is what the other paths hand out.
                EXPECT_EQ(static_cast<const GLES2VBO&>(*vbo).GetCopyData() == nullptr, c.mapping != kNoMapping);
            }
            ASSERT_EQ(stream.stride, 16u);
            ASSERT_EQ(stream.vertexCount, 8u);
            std::vector<ColoredVertex> vertices = mesh.vertices;
            for (ColoredVertex& v : vertices)
                v.color = PackColor(0, 0, blue);
            std::memcpy(stream.buffer, vertices.data(), vertices.size() * sizeof(ColoredVertex));
            vbo->UnmapVertexStream(0);
            EXPECT_FALSE(vbo->IsVertexStreamMapped(0));

            BeginFlatFrame(device);
            vbo->DrawVBO(PositionColorBindings(), 0, 12, kPrimitiveTriangles, 0, 8);
            EXPECT_TRUE(IsColor(ReadLeft(), 0, 0, blue)) << ReadLeft()[2];
            EXPECT_TRUE(IsColor(ReadRight(), 0, 0, blue));
            device.EndFrame();
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        vbo.reset();
        gGraphicsCaps = saved;
    }
}

TYPED_TEST(BuffersTest, NullIndicesGiveAnEmptyIndexBuffer)
{
    GfxDeviceGLES& device = this->Device();
    const ColoredMesh mesh = TwoHalves();
    VBOPtr vbo(device.CreateVBO());
    vbo->UpdateVertexData(mesh.data);
    IndexBufferData none;
    none.count = 12;
    vbo->UpdateIndexData(none);
    if (device.IsOpenGLES3())
    {
        const GLES3VBO& buffer = static_cast<const GLES3VBO&>(*vbo);
        ASSERT_NE(buffer.GetIndexDataBuffer(), nullptr);
        EXPECT_EQ(buffer.GetIndexDataBuffer()->GetSize(), 0);
        // ES 3.0 draws quads from its own index copy, so meshes keep their arrays.
        EXPECT_TRUE(vbo->IsUsingSourceIndices());
    }
    else
    {
        const GLES2VBO& buffer = static_cast<const GLES2VBO&>(*vbo);
        EXPECT_NE(buffer.GetIndexBuffer(), 0u);
        EXPECT_EQ(buffer.GetIndexBufferSize(), 0);
    }
    // Nothing to draw from: refused, not read past.
    CapturedReports reports;
    BeginFlatFrame(device);
    vbo->DrawVBO(PositionColorBindings(), 0, 12, kPrimitiveTriangles, 0, 8);
    EXPECT_EQ(device.GetFrameStats().drawCalls, 0);
    EXPECT_TRUE(reports.Contains("DrawVBO: index range outside the buffer's indices"));
    device.EndFrame();
}

TYPED_TEST(BuffersTest, BuffersDrawAgainAfterALostContext)
{
    GfxDeviceGLES& device = this->Device();
    const ColoredMesh mesh = TwoHalves();
    const std::vector<uint16_t> indices = RectTriangles(2);
    VBOPtr vbo = MakeVBO(device, mesh, indices);
    if (device.IsOpenGLES3())
    {
        ForEachVBORecreate(device);
    }
    else
    {
        ForEachVBOMarkLost(device);
        EXPECT_TRUE(vbo->IsVertexBufferLost());
        EXPECT_TRUE(vbo->IsIndexBufferLost());
        // The owner sees the loss and uploads once more.
        vbo->UpdateVertexData(mesh.data);
        IndexBufferData indexData {indices.data(), static_cast<int>(indices.size())};
        vbo->UpdateIndexData(indexData);
    }
    EXPECT_FALSE(vbo->IsVertexBufferLost());
    EXPECT_FALSE(vbo->IsIndexBufferLost());
    BeginFlatFrame(device);
    vbo->DrawVBO(PositionColorBindings(), 0, 12, kPrimitiveTriangles, 0, 8);
    EXPECT_TRUE(IsColor(ReadLeft(), 255, 0, 0));
    EXPECT_TRUE(IsColor(ReadRight(), 0, 255, 0));
    device.EndFrame();
}

TEST_F(GLES20DeviceTest, StaticOnlyBufferDropsItsCopyAndCannotBeMapped)
{
    gGraphicsCaps.bufferMapping = gGraphicsCaps.bufferRangeMapping = false;
    const ColoredMesh mesh = TwoHalves();
    VBOPtr vbo = MakeVBO(Device(), mesh, RectTriangles(2));
    const GLES2VBO& buffer = static_cast<const GLES2VBO&>(*vbo);
    EXPECT_EQ(buffer.GetCopyData(), nullptr);
    EXPECT_FALSE(vbo->IsUsingSourceVertices());
    VertexStreamData stream;
    EXPECT_FALSE(vbo->MapVertexStream(stream, 0));
    EXPECT_FALSE(vbo->IsVertexStreamMapped(0));

    // A copy kept for rewriting survives a re-creation; a static buffer without one stays lost
    // so that its owner uploads again rather than draw undefined vertices.
    vbo->Recreate();
    EXPECT_TRUE(vbo->IsVertexBufferLost());
    VBOPtr writable = MakeVBO(Device(), mesh, RectTriangles(2), kStreamModeWritable);
    // The owner may unload its own vertices; the copy that later rewrites and re-creation use stays.
    writable->UnloadSourceVertices();
    EXPECT_NE(static_cast<const GLES2VBO&>(*writable).GetCopyData(), nullptr);
    writable->Recreate();
    EXPECT_FALSE(writable->IsVertexBufferLost());
    BeginFlatFrame(Device());
    writable->DrawVBO(PositionColorBindings(), 0, 12, kPrimitiveTriangles, 0, 8);
    EXPECT_TRUE(IsColor(ReadRight(), 0, 255, 0));
    Device().EndFrame();
}

TEST_F(GLES20DeviceTest, InvalidChannelFormatIsReportedAndTheDrawGoesOn)
{
    ColoredMesh mesh = TwoHalves();
    mesh.data.channels[kVertexChannelColor].format = 7;
    VBOPtr vbo = MakeVBO(Device(), mesh, RectTriangles(2));
    CapturedReports reports;
    BeginFlatFrame(Device());
    vbo->DrawVBO(PositionColorBindings(), 0, 12, kPrimitiveTriangles, 0, 8);
    EXPECT_TRUE(reports.Contains("Vertex channel has invalid type for GLES"));
    EXPECT_EQ(Device().GetFrameStats().drawCalls, 1);
    Device().EndFrame();
}

TEST_F(GLES20DeviceTest, UnsignedBytesAreNormalisedOnlyOnTheColourAttribute)
{
    // Colour bytes feed the colour input and, as a byte texture coordinate, texture unit 0.
    ColoredMesh mesh = TwoHalves();
    mesh.data.channels[kVertexChannelTexCoord0] = mesh.data.channels[kVertexChannelColor];
    mesh.data.streams[0].channelMask |= kVertexMaskTexCoord0;
    VBOPtr vbo = MakeVBO(Device(), mesh, RectTriangles(2));
    VertexChannelBindings bindings = PositionColorBindings();
    bindings.Bind(kShaderChannelTexCoord0, kVertexInputTexCoord0);
    BeginFlatFrame(Device());
    vbo->DrawVBO(bindings, 0, 12, kPrimitiveTriangles, 0, 8);
    GLint colour = -1, texCoord = -1, position = -1;
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &colour);
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &texCoord);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &position);
    EXPECT_EQ(colour, GL_TRUE);
    EXPECT_EQ(texCoord, GL_FALSE);
    EXPECT_EQ(position, GL_FALSE);
    EXPECT_EQ(GetEnabledVertexAttribMaskGLES(), 0b1011u);
    DisableAllVertexAttribArraysGLES2();
    EXPECT_EQ(GetEnabledVertexAttribMaskGLES(), 0u);
    Device().EndFrame();
}

TEST_F(GLES30DeviceTest, UnsignedBytesAreNormalisedOnEveryAttributeButThePosition)
{
    VertexAttributeRecordGLES3 record;
    static const uint8_t bytes[64] = {};
    for (int a : {0, 1, 3})
    {
        record.enabledMask |= 1u << a;
        record.attributes[a].format = kChannelFormatColor;
        record.attributes[a].components = 4;
        record.attributes[a].stride = 4;
        record.attributes[a].offset = reinterpret_cast<uintptr_t>(bytes);
    }
    ApplyAttributeRecordGLES3(record);
    for (const auto& [attribute, expected] : {std::pair {0, GL_FALSE}, std::pair {1, GL_TRUE}, std::pair {3, GL_TRUE}})
    {
        GLint normalized = -1;
        glGetVertexAttribiv(static_cast<GLuint>(attribute), GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        EXPECT_EQ(normalized, expected) << "attribute " << attribute;
    }
    DisableAllVertexAttribArraysGLES3();
}

TEST_F(GLES30DeviceTest, AStreamRewrittenEachFrameKeepsOneVertexArrayPerRingBuffer)
{
    // Rewritten through the map (skinning, cloth) or by new vertex data of the same layout (a
    // mesh changed every frame): each frame's colour goes into the next buffer of the ring while
    // the GPU may still read the last two, and the draw must show it, through the vertex array
    // made for that buffer when the ring first reached it.
    for (const bool mapped : {true, false})
    {
        SCOPED_TRACE(mapped ? "mapped" : "new vertex data");
        ColoredMesh mesh = TwoHalves();
        VBOPtr vbo = MakeVBO(Device(), mesh, RectTriangles(2), kStreamModeDynamic);
        const GLES3VBO& buffers = static_cast<const GLES3VBO&>(*vbo);
        for (unsigned frame = 0; frame < 7; ++frame)
        {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            const unsigned blue = 40u + 30u * frame;
            for (ColoredVertex& v : mesh.vertices)
                v.color = PackColor(0, 0, blue);
            if (mapped)
            {
                VertexStreamData stream;
                ASSERT_TRUE(vbo->MapVertexStream(stream, 0));
                std::memcpy(stream.buffer, mesh.vertices.data(), mesh.vertices.size() * sizeof(ColoredVertex));
                vbo->UnmapVertexStream(0);
            }
            else
                vbo->UpdateVertexData(mesh.data);
            BeginFlatFrame(Device());
            vbo->DrawVBO(PositionColorBindings(), 0, 12, kPrimitiveTriangles, 0, 8);
            EXPECT_TRUE(IsColor(ReadLeft(), 0, 0, blue)) << ReadLeft()[2];
            EXPECT_TRUE(IsColor(ReadRight(), 0, 0, blue));
            Device().EndFrame();
        }
        // The first frames each bring a new buffer into the ring (which starts the vertex arrays
        // afresh); after that the ring's three buffers come round again, each with its own.
        EXPECT_EQ(buffers.GetVertexArrayCount(), 3) << "one vertex array per buffer of the ring, kept once made";
        // Another layout (more vertices) starts afresh and draws the new data.
        ColoredMesh wider;
        AppendRect(wider.vertices, -1, -1, 0, 1, PackColor(255, 255, 0));
        AppendRect(wider.vertices, 0, -1, 1, 1, PackColor(0, 255, 255));
        AppendRect(wider.vertices, 5, 5, 6, 6, PackColor(9, 9, 9));
        wider.Finish();
        vbo->UpdateVertexData(wider.data);
        BeginFlatFrame(Device());
        vbo->DrawVBO(PositionColorBindings(), 0, 12, kPrimitiveTriangles, 0, 12);
        EXPECT_TRUE(IsColor(ReadLeft(), 255, 255, 0));
        EXPECT_TRUE(IsColor(ReadRight(), 0, 255, 255));
        Device().EndFrame();
        EXPECT_EQ(buffers.GetVertexCount(), 12u);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLES30DeviceTest, VertexArrayCacheHoldsEightAndLaterBindingsStillDraw)
{
    const ColoredMesh mesh = TwoHalves();
    VBOPtr vbo = MakeVBO(Device(), mesh, RectTriangles(2));
    BeginFlatFrame(Device());
    // Nine distinct bindings: the plain pair, then the (absent) normal on one more input each.
    for (int i = 0; i < 9; ++i)
    {
        VertexChannelBindings bindings = PositionColorBindings();
        if (i > 0)
            bindings.Bind(kShaderChannelNormal, kVertexInputTexCoord0 + i - 1);
        vbo->DrawVBO(bindings, 0, 12, kPrimitiveTriangles, 0, 8);
    }
    EXPECT_EQ(static_cast<const GLES3VBO&>(*vbo).GetVertexArrayCount(), GLES3VBO::kVertexArrayCacheSize);
    EXPECT_EQ(Device().GetFrameStats().drawCalls, 9);
    EXPECT_TRUE(IsColor(ReadLeft(), 255, 0, 0));
    EXPECT_TRUE(IsColor(ReadRight(), 0, 255, 0));
    Device().EndFrame();
}
