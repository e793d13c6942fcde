// Device batching (static and dynamic) and the immediate debug shapes.
#include "Runtime/GraphicsDevice/GfxDeviceBatching.h"

#include <gtest/gtest.h>

#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GLES/Tests/BuffersTestSupport.h"
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"
#include "Runtime/GraphicsDevice/Tests/GfxTestDevice.h"
#include "Runtime/GraphicsDevice/VBO.h"

#include <cmath>
#include <type_traits>

using namespace bufferstest;

// Checks how runs are merged into one index list. Two strips are joined by repeating the last
// index written and the first index of the next run, which yields only zero-area triangles. In the
// first row 3 and 4 are doubled, making 4 + 2 + 4 = 10 indices. Plain triangle lists need no
// joining and are simply concatenated. In the last row the empty run writes nothing, so the
// following strip still counts as the first and gets no join, only its odd-length repeat.
TEST(BatchIndices, StripsJoinWithDegenerateIndicesAndKeepTheirWinding)
{
    const struct
    {
        std::vector<std::vector<uint16_t>> runs;
        bool strip;
        std::vector<uint16_t> expected;
    } cases[] = {
        {{{0, 1, 2, 3}, {4, 5, 6, 7}}, true, {0, 1, 2, 3, 3, 4, 4, 5, 6, 7}},
        // An odd strip gets its last index repeated, so the next starts on an even position.
        {{{0, 1, 2}, {3, 4, 5}}, true, {0, 1, 2, 2, 2, 3, 3, 4, 5, 5}},
        // A 5-index strip after a non-empty batch: 2 joins, the 5 indices, 1 repeat.
        {{{0, 1, 2, 3}, {4, 5, 6, 7, 8}}, true, {0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 8, 8}},
        {{{0, 1, 2}, {3, 4, 5}}, false, {0, 1, 2, 3, 4, 5}},
        {{{}, {3, 4, 5}}, true, {3, 4, 5, 5}},
    };
    for (const auto& c : cases)
    {
        // The filler value occurs in no expected list, so a slot that is counted but never written
        // shows up as a mismatch.
        std::vector<uint16_t> buffer(32, 0xFFFF);
        uint32_t counter = 0;
        // The counter carries over from run to run; whether it is still 0 decides if a strip has
        // to be joined.
        for (const auto& run : c.runs)
            AppendBatchIndices(buffer.data(), counter, run.data(), static_cast<uint32_t>(run.size()), c.strip);
        EXPECT_EQ(std::vector<uint16_t>(buffer.begin(), buffer.begin() + counter), c.expected);
    }
}

TEST(BatchIndices, BaseVertexMovesEveryIndexAndLineStripsBecomeSegments)
{
    // Indices 10..12 of a mesh range starting at vertex 10, appended after 4 written vertices.
    const uint16_t source[] = {99, 10, 11, 12};
    uint16_t out[16] = {};
    // The offset is in bytes: 2 skips the 99. Each index then becomes index - 10 + 4, so 10, 11,
    // 12 turn into 4, 5, 6. The result is the number of indices appended, not the new total, as
    // the next call shows by returning 6 while 9 are in the buffer.
    EXPECT_EQ(AppendBatchIndicesWithBase(out, 0, source, 2, 3, 10, 4, false), 3u);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t> {4, 5, 6}));
    // A strip after 4, 5, 6: join, the moved run, then its last index again (odd count).
    EXPECT_EQ(AppendBatchIndicesWithBase(out, 3, source, 2, 3, 10, 7, true), 6u);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 9), (std::vector<uint16_t> {4, 5, 6, 6, 7, 7, 8, 9, 9}));
    // Without vertices written the strip is not joined.
    EXPECT_EQ(AppendBatchIndicesWithBase(out, 0, source, 4, 2, 11, 0, true), 2u);
    // A line strip of n points becomes n - 1 separate segments, so 3 points give 2 × 2 = 4
    // indices, with the middle point used twice.
    EXPECT_EQ(AppendLineStripAsLines(out, source, 2, 3, 10, 0), 4u);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 4), (std::vector<uint16_t> {0, 1, 1, 2}));
}

template <class Version>
class BatchingTest : public GLESDeviceTest<Version::value>
{
};
using BatchingVersions = ::testing::Types<std::integral_constant<int, 2>, std::integral_constant<int, 3>>;
// Runs every test body below once with version 2 and once with version 3, so both device versions
// must give the same pixels and statistics.
TYPED_TEST_SUITE(BatchingTest, BatchingVersions);

// Two rectangles share one vertex buffer, red on the left and blue on the right. Each is added as
// its own mesh, and both must come out of a single draw.
TYPED_TEST(BatchingTest, StaticBatchDrawsTheMergedIndicesOnce)
{
    GfxDeviceGLES& device = this->Device();
    ColoredMesh mesh;
    AppendRect(mesh.vertices, -1, -1, 0, 1, PackColor(255, 0, 0));
    AppendRect(mesh.vertices, 0, -1, 1, 1, PackColor(0, 0, 255));
    mesh.Finish();
    VBO* vbo = device.CreateVBO();
    vbo->UpdateVertexData(mesh.data);
    const std::vector<uint16_t> indices = RectTriangles(2);
    vbo->UpdateIndexData(IndexBufferData {indices.data(), 12});

    BeginFlatFrame(device);
    const void* source = indices.data();
    ASSERT_TRUE(device.BeginStaticBatching(PositionColorBindings(), kPrimitiveTriangles));
    EXPECT_EQ(device.StaticBatchMesh(0, 4, &source, 0, 6), 1);
    // The second rectangle starts at vertex 4, and its indices start at byte 12, after six 2-byte
    // indices. The return value is the number of meshes in the batch so far.
    EXPECT_EQ(device.StaticBatchMesh(4, 4, &source, 12, 6), 2);
    const Matrix4x4f identity = Matrix4x4f::identity();
    device.EndStaticBatching(*vbo, identity.m_Data, 0);

    EXPECT_TRUE(IsColor(ReadLeft(), 255, 0, 0));
    EXPECT_TRUE(IsColor(ReadRight(), 0, 0, 255));
    // Statistics are read before EndFrame, while they still describe this frame. The batched
    // figures count what was merged: 2 meshes, 4 triangles and 8 vertices in 1 draw call.
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(stats.drawCalls, 1);
    EXPECT_EQ(stats.batches, 1);
    EXPECT_EQ(stats.batchedDrawCalls, 2);
    EXPECT_EQ(stats.batchedTriangles, 4);
    EXPECT_EQ(stats.batchedVertices, 8);
    device.EndFrame();
    device.DeleteVBO(vbo);
}

// Fills a dynamic batch exactly, then offers one object too many. Each object has its own matrix
// but all end in one draw, so the transform has to be applied to the vertices as they are written.
TYPED_TEST(BatchingTest, DynamicQuadBatchTransformsObjectsIntoOneChunk)
{
    GfxDeviceGLES& device = this->Device();
    // One quad an eighth of the screen wide at the left edge, moved into column i by its matrix.
    ColoredMesh quad;
    AppendRect(quad.vertices, -1, -1, -0.75f, 1, PackColor(0, 255, 0));
    quad.Finish();
    const uint16_t quadIndices[4] = {0, 1, 2, 3};
    const void* source = quadIndices;
    BatchMeshSource mesh;
    mesh.vertexData = &quad.data;

    BeginFlatFrame(device);
    CapturedReports reports;
    // Room for 32 vertices is exactly 8 quads of 4. The index limit is given in quad indices, also
    // 4 per quad.
    ASSERT_TRUE(device.BeginDynamicBatching(PositionColorBindings(), kVertexMaskPosition | kVertexMaskColor, 32, 32, kPrimitiveQuads));
    for (int i = 0; i < 8; ++i)
    {
        Matrix4x4f matrix = Matrix4x4f::identity();
        // Element 12 is the x translation of a column-major matrix. Clip space is 2 wide, so steps
        // of 0.25 place the eight quads side by side across it.
        matrix.m_Data[12] = 0.25f * i;
        EXPECT_EQ(device.DynamicBatchMesh(mesh, matrix.m_Data, 0, 4, &source, 0, 4), i + 1);
    }
    // A ninth does not fit in the 32 vertices asked for: left out, said so.
    const Matrix4x4f identity = Matrix4x4f::identity();
    // The return value stays at 8, so a caller can tell from the unchanged count that the object
    // was not added.
    EXPECT_EQ(device.DynamicBatchMesh(mesh, identity.m_Data, 0, 4, &source, 0, 4), 8);
    EXPECT_TRUE(reports.Contains("Dynamic batch is full"));
    device.EndDynamicBatching(0);

    // Quads are drawn as triangles: the 4 indices of each become 6, and 8 × 6 = 48.
    EXPECT_EQ(device.GetDynamicVBO().GetChunkIndexCount(), 48u) << "8 quads asked for 48 indices and wrote 48";
    // With columns 8 pixels wide, these are the centres of columns 0, 2, 4 and 7, so both the
    // first and the last quad are covered.
    for (int x : {4, 20, 36, 60})
        EXPECT_TRUE(IsColor(ReadPixel(x, 32), 0, 255, 0)) << x;
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(stats.drawCalls, 1);
    EXPECT_EQ(stats.batches, 1);
    EXPECT_EQ(stats.batchedDrawCalls, 8);
    // 8 quads of 2 triangles and 4 vertices each. The rejected ninth adds to none of these
    // counters.
    EXPECT_EQ(stats.batchedTriangles, 16);
    EXPECT_EQ(stats.batchedVertices, 32);
    device.EndFrame();
}

TYPED_TEST(BatchingTest, DynamicSpriteBatchWritesTheColourAndMovedPositions)
{
    GfxDeviceGLES& device = this->Device();
    // A sprite over the right half (position and texture coordinate per vertex).
    const float sprite[4][5] = {{0, -1, 0, 0, 0}, {1, -1, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    BatchSpriteSource source;
    source.vertices = sprite;
    const uint32_t mask = kVertexMaskPosition | kVertexMaskColor | kVertexMaskTexCoord0;
    BeginFlatFrame(device);
    // Asks for 8 vertices and 12 indices, but only 4 and 6 are used: a batch may end partly
    // filled.
    ASSERT_TRUE(device.BeginDynamicBatching(PositionColorBindings(), mask, 8, 12, kPrimitiveTriangles));
    Matrix4x4f left = Matrix4x4f::identity();
    // Moves x from 0..1 to -1..0. The left half must then show the colour and the right half stay
    // black, which fails if the positions are copied without the matrix.
    left.m_Data[12] = -1.0f;
    EXPECT_EQ(device.DynamicBatchSprite(source, left.m_Data, 4, indices, 6, PackColor(255, 128, 0)), 1);
    device.EndDynamicBatching(0);
    EXPECT_TRUE(IsColor(ReadLeft(), 255, 128, 0));
    EXPECT_TRUE(IsColor(ReadRight(), 0, 0, 0));
    EXPECT_EQ(device.GetFrameStats().batchedTriangles, 2);
    device.EndFrame();
}

namespace
{
// Records the immediate-mode calls the shapes make.
class ShapeRecorder : public GfxTestDevice
{
public:
    // Keeps the topology of each begin, so comparing with a one-element list checks both the
    // primitive type and that there was just one begin.
    std::vector<int> begins;
    std::vector<std::array<float, 3>> vertices;
    int ends = 0;
    int normals = 0;

    void ImmediateBegin(int topology) override { begins.push_back(topology); }
    void ImmediateVertex(float x, float y, float z) override { vertices.push_back({x, y, z}); }
    void ImmediateNormal(float, float, float) override { ++normals; }
    void ImmediateEnd() override { ++ends; }
};
} // namespace

TEST(ImmediateShapes, BoxAndSphereAreDrawnThroughImmediateMode)
{
    // The box has 6 faces of 4 corners, 24 vertices. Its first corner is the centre plus (2, -2,
    // -2), so size is half the edge length. The sphere has 36 triangles, 108 vertices, and its
    // first corner works out at about (2.528, 2, 5.001).
    const struct
    {
        int shape;
        int topology;
        size_t vertices;
        std::array<float, 3> first; // for centre (1, 2, 3), size 2
    } cases[] = {
        {0, kPrimitiveQuads, 24, {3, 0, 1}},
        {1, kPrimitiveTriangles, 108, {1 + 2 * 1.258408f * 0.607f, 2, 3 + 2 * 1.258408f * 0.795f}},
    };
    for (const auto& c : cases)
    {
        ShapeRecorder device;
        DrawImmediateShape(device, 1, 2, 3, 2, c.shape);
        ASSERT_EQ(device.begins, std::vector<int> {c.topology});
        EXPECT_EQ(device.normals, 1);
        EXPECT_EQ(device.ends, 1);
        // Stops the test on a wrong count, since the loop below reads the first vertex.
        ASSERT_EQ(device.vertices.size(), c.vertices);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(device.vertices[0][i], c.first[i], 1e-5f) << "shape " << c.shape;
    }
    // Every sphere corner lies on the sphere of radius size × 1.258408 (the directions are unit
    // to three decimals).
    ShapeRecorder sphere;
    DrawImmediateShape(sphere, 0, 0, 0, 1, 1);
    // Rounding each direction component to three decimals shifts the length by at most about
    // 0.0009, or 0.0011 after scaling by the radius, which fits inside the tolerance of 0.002.
    for (const auto& v : sphere.vertices)
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.258408f, 2e-3f);

    ShapeRecorder unknown;
    CapturedReports reports;
    // Shape 2 is neither box nor sphere. It must be reported before anything is drawn, leaving no
    // begin without an end.
    DrawImmediateShape(unknown, 0, 0, 0, 1, 2);
    EXPECT_TRUE(reports.Contains("Unknown ImmediateShape"));
    EXPECT_TRUE(unknown.begins.empty());
    EXPECT_TRUE(unknown.vertices.empty());
    EXPECT_EQ(unknown.ends, 0);
}
