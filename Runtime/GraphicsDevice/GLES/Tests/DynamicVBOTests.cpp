// The dynamic streaming buffers of both devices on the real Mesa drivers, headless.
#include "Runtime/GraphicsDevice/GLES/DynamicVBOGLES.h"

#include <gtest/gtest.h>

#include "Runtime/GraphicsDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GraphicsDevice/GLES/VBOGLES.h"
#include "Runtime/GraphicsDevice/GLES/Tests/BuffersTestSupport.h"
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"

#include <memory>
#include <type_traits>

using namespace bufferstest;

namespace
{
constexpr uint32_t kPositionColor = kVertexMaskPosition | kVertexMaskColor;

// Writes rectangles side by side across the back buffer (rect i of n covers the i-th column) as
// quads (4 vertices each) or, when indices is not null, as indexed triangles.
void WriteColumns(void* vertexMemory, uint16_t* indices, int count, uint32_t color)
{
    std::vector<ColoredVertex> vertices;
    for (int i = 0; i < count; ++i)
    {
        const float x0 = -1.0f + 2.0f * i / count;
        const float x1 = -1.0f + 2.0f * (i + 1) / count;
        AppendRect(vertices, x0, -1, x1, 1, color);
    }
    std::memcpy(vertexMemory, vertices.data(), vertices.size() * sizeof(ColoredVertex));
    if (indices != nullptr)
    {
        const std::vector<uint16_t> triangles = RectTriangles(count);
        std::memcpy(indices, triangles.data(), triangles.size() * 2);
    }
}

// The device's dynamic buffer draws count rectangles of one colour; the frame's statistics stay
// for the caller to check.
void DrawColumns(GfxDeviceGLES& device, DynamicVBO& vbo, int type, int count, uint32_t color)
{
    const bool indexed = type != kDrawQuads;
    void* vertices = nullptr;
    void* indices = nullptr;
    ASSERT_TRUE(vbo.GetChunk(kPositionColor, 4 * count, indexed ? 6 * count : 0, type, &vertices, &indices));
    ASSERT_NE(vertices, nullptr);
    if (indexed)
        ASSERT_NE(indices, nullptr);
    else
        EXPECT_EQ(indices, nullptr);
    WriteColumns(vertices, static_cast<uint16_t*>(indices), count, color);
    vbo.ReleaseChunk(4 * count, indexed ? 6 * count : 0);
    vbo.DrawChunk(PositionColorBindings());
}
} // namespace

template <class Version>
class DynamicVBOTest : public GLESDeviceTest<Version::value>
{
};
using DynamicVersions = ::testing::Types<std::integral_constant<int, 2>, std::integral_constant<int, 3>>;
TYPED_TEST_SUITE(DynamicVBOTest, DynamicVersions);

TYPED_TEST(DynamicVBOTest, QuadAndTriangleChunksDrawAndCount)
{
    GfxDeviceGLES& device = this->Device();
    DynamicVBO& vbo = device.GetDynamicVBO();
    EXPECT_EQ(&vbo, &device.GetDynamicVBO()) << "one instance per device";
    CapturedReports reports;
    const struct
    {
        int type;
        int rects;
        int triangles;
    } cases[] = {
        {kDrawQuads, 5, 10},            // 30 indices from the shared quad indices
        {kDrawIndexedTriangles, 3, 6},
        {kDrawIndexedQuadsAsTriangles, 2, 4},
        {kDrawQuads, 200, 400},         // 12,800 bytes: buffered (ES 3.0) / large chunk (ES 2.0 rings)
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " rects " << c.rects);
        BeginFlatFrame(device);
        DrawColumns(device, vbo, c.type, c.rects, PackColor(0, 0, 255));
        EXPECT_TRUE(IsColor(ReadLeft(), 0, 0, 255));
        EXPECT_TRUE(IsColor(ReadRight(), 0, 0, 255));
        EXPECT_EQ(device.GetFrameStats().drawCalls, 1);
        EXPECT_EQ(device.GetFrameStats().triangles, c.triangles);
        EXPECT_EQ(device.GetFrameStats().vertices, 4 * c.rects);
        EXPECT_FALSE(vbo.IsLocked());
        device.EndFrame();
    }
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TYPED_TEST(DynamicVBOTest, EmptyChunksAreNotDrawn)
{
    GfxDeviceGLES& device = this->Device();
    DynamicVBO& vbo = device.GetDynamicVBO();
    BeginFlatFrame(device);
    void* vertices = nullptr;
    void* indices = nullptr;
    // Triangles released without indices, then a strip without vertices.
    ASSERT_TRUE(vbo.GetChunk(kPositionColor, 4, 6, kDrawIndexedTriangles, &vertices, &indices));
    WriteColumns(vertices, nullptr, 1, PackColor(255, 0, 0));
    vbo.ReleaseChunk(4, 0);
    vbo.DrawChunk(PositionColorBindings());
    ASSERT_TRUE(vbo.GetChunk(kPositionColor, 4, 0, kDrawTriangleStrip, &vertices, &indices));
    vbo.ReleaseChunk(0, 0);
    vbo.DrawChunk(PositionColorBindings());
    EXPECT_EQ(device.GetFrameStats().drawCalls, 0);
    EXPECT_TRUE(IsColor(ReadCentre(), 0, 0, 0));
    device.EndFrame();
}

TYPED_TEST(DynamicVBOTest, OversizedChunksAreRefused)
{
    DynamicVBO& vbo = this->Device().GetDynamicVBO();
    const struct
    {
        uint32_t vertices;
        int type;
        bool accepted;
    } cases[] = {
        {65520, kDrawQuads, true},  {65524, kDrawQuads, false}, {65536, kDrawIndexedTriangles, true},
        {65537, kDrawIndexedTriangles, false}, {65537, kDrawTriangleStrip, false},
    };
    for (const auto& c : cases)
    {
        CapturedReports reports;
        void* vertices = nullptr;
        void* indices = nullptr;
        const bool accepted = vbo.GetChunk(kPositionColor, c.vertices, 0, c.type, &vertices, &indices);
        EXPECT_EQ(accepted, c.accepted) << c.vertices << " vertices, type " << c.type;
        if (accepted)
            vbo.ReleaseChunk(0, 0);
        else
        {
            EXPECT_EQ(vertices, nullptr);
            EXPECT_TRUE(reports.Contains("exceeds the limit")) << reports.Text();
        }
        EXPECT_FALSE(vbo.IsLocked());
    }
}

// A release that names more than the chunk asked for is cut to what was asked: the device never
// draws vertices or indices the caller was not given (the ES 2.0 rings round their reserve up,
// which must not widen the chunk: a quad chunk of 65,520 vertices released as 65,536 would draw
// past the shared quad indices).
TYPED_TEST(DynamicVBOTest, ReleasesBeyondWhatWasAskedAreCutToIt)
{
    DynamicVBO& vbo = this->Device().GetDynamicVBO();
    const struct
    {
        uint32_t askedVertices, askedIndices;
        int type;
        uint32_t releasedVertices, releasedIndices;
    } cases[] = {
        {65520, 0, kDrawQuads, 65536, 0},
        {4, 6, kDrawIndexedTriangles, 100, 600},
        {3, 0, kDrawTriangleStrip, 64, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.askedVertices << " vertices asked, " << c.releasedVertices << " released");
        CapturedReports reports;
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(vbo.GetChunk(kPositionColor, c.askedVertices, c.askedIndices, c.type, &vertices, &indices));
        vbo.ReleaseChunk(c.releasedVertices, c.releasedIndices);
        EXPECT_EQ(vbo.GetChunkVertexCount(), c.askedVertices);
        EXPECT_LE(vbo.GetChunkIndexCount(), c.askedIndices);
        EXPECT_TRUE(reports.Contains("written into room for")) << reports.Text();
        EXPECT_FALSE(vbo.IsLocked());
    }
}

TEST_F(GLES20DeviceTest, ChunkOfNoVerticesReservesEight)
{
    DynamicVBO& vbo = Device().GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    CapturedReports reports;
    ASSERT_TRUE(vbo.GetChunk(kPositionColor, 0, 0, kDrawTriangleStrip, &vertices, &indices));
    ASSERT_NE(vertices, nullptr);
    std::memset(vertices, 0, 8 * 16);
    vbo.ReleaseChunk(8, 0);
    EXPECT_EQ(vbo.GetChunkVertexCount(), 8u);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TEST_F(GLES30DeviceTest, ChunkOfNoVerticesHasNoVertexPointerAndSmallChunksStayInClientMemory)
{
    DynamicGLES3VBO& vbo = static_cast<DynamicGLES3VBO&>(Device().GetDynamicVBO());
    void* vertices = reinterpret_cast<void*>(1);
    void* indices = nullptr;
    ASSERT_TRUE(vbo.GetChunk(kPositionColor, 0, 0, kDrawTriangleStrip, &vertices, &indices));
    EXPECT_EQ(vertices, nullptr);
    vbo.ReleaseChunk(0, 0);

    // Below 1024 bytes the chunk is drawn from client memory; from 1024 bytes on from a mapped
    // (or, without mapping, uploaded) pooled buffer.
    ASSERT_TRUE(vbo.GetChunk(kPositionColor, 4, 6, kDrawIndexedTriangles, &vertices, &indices));
    WriteColumns(vertices, static_cast<uint16_t*>(indices), 1, PackColor(0, 255, 0));
    vbo.ReleaseChunk(4, 6);
    EXPECT_EQ(vbo.GetChunkVertexBuffer(), nullptr);
    EXPECT_EQ(vbo.GetChunkIndexBuffer(), nullptr);
    vbo.DrawChunk(PositionColorBindings());

    ASSERT_TRUE(vbo.GetChunk(kPositionColor, 400, 600, kDrawIndexedTriangles, &vertices, &indices));
    WriteColumns(vertices, static_cast<uint16_t*>(indices), 100, PackColor(0, 255, 0));
    vbo.ReleaseChunk(400, 600);
    EXPECT_NE(vbo.GetChunkVertexBuffer(), nullptr);
    EXPECT_NE(vbo.GetChunkIndexBuffer(), nullptr);
    BeginFlatFrame(Device());
    vbo.DrawChunk(PositionColorBindings());
    EXPECT_TRUE(IsColor(ReadCentre(), 0, 255, 0));
    Device().EndFrame();
}

TEST(DynamicGLES2VBORings, RequestsUpToTwiceTheSmallBufferGoToTheSmallRing)
{
    std::string error;
    ASSERT_NE(gfxtest::AcquireSurface(2, &error), nullptr) << error;
    BufferRingGLES small(GL_ARRAY_BUFFER, 8096, 2, false);
    BufferRingGLES large(GL_ARRAY_BUFFER, 32768, 2, false);
    for (const auto& [bytes, chooseLarge] : {std::pair {1, false}, std::pair {16192, false}, std::pair {16193, true}})
        EXPECT_EQ(DynamicGLES2VBO::ChooseRing(&small, &large, bytes), chooseLarge ? &large : &small) << bytes;
    EXPECT_EQ(DynamicGLES2VBO::ChooseRing(&small, nullptr, 100000), &small);
    // A large ring whose next buffer is at most four times the small one takes every request.
    BufferRingGLES largeButClose(GL_ARRAY_BUFFER, 16384, 2, false);
    EXPECT_EQ(DynamicGLES2VBO::ChooseRing(&small, &largeButClose, 1), &largeButClose);
}

namespace
{
void* NullMapBuffer(GLenum, GLenum)
{
    return nullptr;
}
} // namespace

// The ES 2.0 buffer's other configurations than Mesa's own (client memory for small data): the
// ordinary rings, and mapped rings, whose mapping may fail.
TEST_F(GLES20DeviceTest, RingsStreamChunksAndTemporaryIndicesAndAFailedMapSkipsTheDraw)
{
    const GraphicsCaps saved = gGraphicsCaps;
    const auto savedMap = g_glMapBufferOES;
    gGraphicsCaps.clientMemoryForSmallDynamicData = false;
    gGraphicsCaps.clientMemoryIndices = false;
    {
        DynamicGLES2VBO rings;
        ASSERT_NE(rings.GetVertexRing(true), nullptr);
        BeginFlatFrame(Device());
        DrawColumns(Device(), rings, kDrawIndexedTriangles, 2, PackColor(255, 0, 255));
        EXPECT_TRUE(IsColor(ReadLeft(), 255, 0, 255));
        EXPECT_EQ(rings.GetChunkVertexRing(), rings.GetVertexRing(false));
        EXPECT_NE(rings.GetChunkVertexRing()->GetLastWrittenBuffer(), 0u);
        // Temporary memory from the rings yields the buffer written.
        void* memory = rings.GetTemporaryMemory(GL_ELEMENT_ARRAY_BUFFER, 64, false);
        ASSERT_NE(memory, nullptr);
        EXPECT_NE(rings.FinishTemporaryMemory(64, false), 0u);
        Device().EndFrame();
    }

    // The device's own dynamic buffer (made now, with these capabilities) lends mesh quads their
    // temporary indices; a mapping that fails skips the draw and says so once.
    gGraphicsCaps.mappedDynamicRings = true;
    gGraphicsCaps.bufferMapping = true;
    g_glMapBufferOES = &NullMapBuffer;
    ColoredMesh mesh;
    AppendRect(mesh.vertices, -1, -1, 1, 1, PackColor(255, 255, 0));
    mesh.Finish();
    VBO* vbo = Device().CreateVBO();
    vbo->UpdateVertexData(mesh.data);
    const uint16_t quad[4] = {0, 1, 2, 3};
    vbo->UpdateIndexData(IndexBufferData {quad, 4});
    {
        CapturedReports reports;
        BeginFlatFrame(Device());
        vbo->DrawVBO(PositionColorBindings(), 0, 4, kPrimitiveQuads, 0, 4);
        vbo->DrawVBO(PositionColorBindings(), 0, 4, kPrimitiveQuads, 0, 4);
        EXPECT_EQ(Device().GetFrameStats().drawCalls, 0);
        const std::string text = reports.Text();
        const std::string message = "no temporary index memory available";
        ASSERT_NE(text.find(message), std::string::npos) << text;
        EXPECT_EQ(text.find(message, text.find(message) + 1), std::string::npos) << "reported once";
        // Chunks fail the same way, and nothing is left locked.
        void* vertices = nullptr;
        void* indices = nullptr;
        EXPECT_FALSE(Device().GetDynamicVBO().GetChunk(kPositionColor, 4, 6, kDrawIndexedTriangles, &vertices, &indices));
        EXPECT_FALSE(Device().GetDynamicVBO().IsLocked());
        Device().EndFrame();
    }
    // With a working mapping the same draw goes through the mapped index ring.
    g_glMapBufferOES = savedMap;
    if (savedMap != nullptr)
    {
        BeginFlatFrame(Device());
        vbo->DrawVBO(PositionColorBindings(), 0, 4, kPrimitiveQuads, 0, 4);
        EXPECT_EQ(Device().GetFrameStats().drawCalls, 1);
        EXPECT_TRUE(IsColor(ReadCentre(), 255, 255, 0));
        Device().EndFrame();
    }
    Device().DeleteVBO(vbo);
    gGraphicsCaps = saved;
}
