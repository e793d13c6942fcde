// Particle geometry, sorting, drawing through the dynamic buffer and batching across renderers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/Rendering/BatchRenderer.h"

namespace
{
// Fixture for tests that draw through the device's dynamic buffer. AddDrawnSystem fills a system
// with particles, DrawTogether submits the renderers of several systems as one run, and
// DrawnVertexCounts reads back what the test device recorded. A billboard takes four vertices, so
// the expected counts are four times the particle counts.
class ParticleRendererTest : public ParticleTest
{
protected:
    // count particles along -z in front of a camera at the origin looking down +z (world), sizes 0.1.
    ParticleSystem& AddDrawnSystem(size_t count, const char* name = "Drawn")
    {
        ParticleSystem& system = AddSystem(name);
        // The maximum is raised before Emit because an emission is cut at maxNumParticles. The
        // tests below ask for up to 6000 particles in one system.
        system.GetInitialModule().maxNumParticles = 100000;
        system.Emit(static_cast<int>(count));
        return system;
    }

    std::vector<uint32_t> DrawnVertexCounts() const
    {
        std::vector<uint32_t> counts;
        // One entry per recorded draw, in drawing order, so a test sees both how many draws were
        // made and where one was split from the next.
        for (const auto& drawn : m_Device.dynamicVBO.drawn)
            counts.push_back(drawn.vertexCount);
        return counts;
    }

    // The renderers as consecutive draws of one pass, through the render loops' batch renderer.
    void DrawTogether(std::vector<ParticleSystem*> systems)
    {
        // The bindings go to the batch by address, so they are kept in a local that lives until
        // after the Flush.
        const VertexChannelBindings bindings = QuadBindings();
        BatchRenderer batch;
        for (ParticleSystem* system : systems)
            batch.Add(system->GetRenderer(), 0, &bindings, Matrix4x4f::identity(), 0);
        // The tests read the recorded draws as soon as this helper returns, so anything the batch
        // still holds has to be flushed here.
        batch.Flush();
    }

    static void OneParticle(ParticleBuffer& ps, ParticleRenderData& rd, ColorRGBA32& color, float& size, const Vector3f& position,
                            float particleSize)
    {
        ps.SetCount(1);
        ps.position[0] = position;
        ps.velocity[0] = Vector3f(0, 0, 0);
        ps.animatedVelocity[0] = Vector3f(0, 0, 0);
        ps.rotation[0] = 0.0f;
        size = particleSize;
        color = ColorRGBA32(10, 20, 30, 40);
        rd.colors = &color;
        rd.sizes = &size;
        rd.count = 1;
    }
};

// Filled by RecordError while it is installed as the print callback. It is shared by the whole
// file, so a test clears it before installing the callback.
std::vector<std::string> g_Errors;
int RecordError(int, const char* format, va_list args)
{
    // vsnprintf cuts a formatted message at 511 characters and terminates it, so a long message is
    // shortened instead of running past the buffer.
    char text[512];
    vsnprintf(text, sizeof(text), format, args);
    g_Errors.push_back(text);
    return 1;
}
} // namespace

// A particle of size 2 at (0, 0, -5) reaches 1 unit to either side of its centre. The corners run
// from top left clockwise to bottom left, and the texture coordinates must follow the same order.
// The later parts rebuild the parameters to change the normal direction and then the size limit.
TEST(ParticleGeometryTest, ABillboardWritesItsFourCornersInOrderWithTheirTextureCoordinates)
{
    ParticleBuffer ps;
    ParticleRenderData rd;
    ColorRGBA32 color;
    float size = 0.0f;
    ps.SetCount(1);
    ps.position[0] = Vector3f(0, 0, -5);
    ps.velocity[0] = ps.animatedVelocity[0] = Vector3f(0, 0, 0);
    ps.rotation[0] = 0.0f;
    size = 2.0f;
    color = ColorRGBA32(10, 20, 30, 40);
    // The render data only points at the colour and size, which are kept outside the particle
    // buffer. Both locals therefore have to outlive the geometry calls below.
    rd.colors = &color;
    rd.sizes = &size;
    rd.count = 1;
    ParticleCameraInfo camera;
    camera.farPlaneWorldWidth = 1000.0f;
    camera.farClip = 100.0f;
    ParticleRenderParams params;
    Matrix4x4f invView;
    // This call fills invView as well as params, and the geometry call reads both. Any change of
    // size limit, normal direction or mode needs a new build before the vertices are generated
    // again.
    BuildParticleRenderParams(params, Matrix4x4f::identity(), camera, 0.5f, 1.0f, kParticleRenderBillboard, 1, 1, false, invView);
    ParticleVertex v[4];
    GenerateParticleGeometry(params, ParticleRendererScales(), Matrix4x4f::identity(), invView, ps, rd, v, 0, 1, kParticleRenderBillboard);
    const Vector3f corners[4] = {{-1, 1, -5}, {1, 1, -5}, {1, -1, -5}, {-1, -1, -5}};
    const Vector2f uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(v[k].position.x, corners[k].x, 1e-5f) << k;
        EXPECT_NEAR(v[k].position.y, corners[k].y, 1e-5f) << k;
        EXPECT_NEAR(v[k].position.z, corners[k].z, 1e-5f) << k;
        EXPECT_EQ(v[k].uv.x, uvs[k].x);
        EXPECT_EQ(v[k].uv.y, uvs[k].y);
        // Without sheet animation there is no second frame to blend to: the tangent's first two
        // values repeat the texture coordinates and the blend value in the third is 0.
        EXPECT_EQ(v[k].tangent[0], uvs[k].x);
        EXPECT_EQ(v[k].tangent[1], uvs[k].y);
        EXPECT_EQ(v[k].tangent[2], 0.0f);
        EXPECT_EQ(v[k].color, color);
        // Normal direction 1: every corner faces the camera (its backward axis).
        EXPECT_NEAR(v[k].normal.z, 1.0f, 1e-5f);
        EXPECT_NEAR(v[k].normal.x, 0.0f, 1e-5f);
    }
    // Normal direction 0: the corners point outwards in the view plane.
    BuildParticleRenderParams(params, Matrix4x4f::identity(), camera, 0.5f, 0.0f, kParticleRenderBillboard, 1, 1, false, invView);
    GenerateParticleGeometry(params, ParticleRendererScales(), Matrix4x4f::identity(), invView, ps, rd, v, 0, 1, kParticleRenderBillboard);
    // Corner 0 is the upper left one, so its outward direction is (-1, 1) divided by the square
    // root of 2, which gives -0.7071 and 0.7071.
    EXPECT_NEAR(v[0].normal.x, -0.70710677f, 1e-5f);
    EXPECT_NEAR(v[0].normal.y, 0.70710677f, 1e-5f);
    // Perspective size limit: 0.5 x 1000 x 5 / 100 = 25 here (not limiting); at 0.001 it is.
    BuildParticleRenderParams(params, Matrix4x4f::identity(), camera, 0.001f, 1.0f, kParticleRenderBillboard, 1, 1, false, invView);
    GenerateParticleGeometry(params, ParticleRendererScales(), Matrix4x4f::identity(), invView, ps, rd, v, 0, 1, kParticleRenderBillboard);
    // The distance from corner 0 to corner 1 is the quad's width. The limit allows 0.001 x 50 =
    // 0.05 units at this depth, so the size of 2 is cut down to that.
    EXPECT_NEAR(v[1].position.x - v[0].position.x, 0.001f * 1000.0f * 5.0f / 100.0f, 1e-5f);
}

// The sheet value times the frame count gives the frame, and its fraction gives the blend to the
// next one. On the 2 x 2 grid 0.6 x 4 = 2.4, so frame 2 is shown with blend 0.4. Rows count from
// the top while v grows upwards, so row 1 has its lower edge at v = 1 - 2 x 0.5 = 0.
TEST(ParticleGeometryTest, SheetFramesAreTakenFromTheSheetValueAndClampedToTheLast)
{
    ParticleBuffer ps;
    ps.SetCount(1);
    ps.position[0] = Vector3f(0, 0, -5);
    ps.rotation[0] = 0.0f;
    float size = 1.0f;
    ColorRGBA32 color(255, 255, 255, 255);
    ParticleRenderParams params;
    Matrix4x4f invView;
    ParticleCameraInfo camera;
    camera.farPlaneWorldWidth = 1000.0f;
    BuildParticleRenderParams(params, Matrix4x4f::identity(), camera, 0.5f, 1.0f, kParticleRenderBillboard, 2, 2, true, invView);
    struct Case
    {
        float sheet;
        // uL and vB are the left and bottom edges of the shown frame, and nextUL and nextVB those
        // of the following one. For 0.9 the next frame is 4, in column 0 of row 2, so its bottom
        // edge is 1 - 3 x 0.5 = -0.5.
        float uL, vB, blend, nextUL, nextVB;
    } cases[] = {
        {0.6f, 0.0f, 0.0f, 0.4f, 0.5f, 0.0f},   // frame 2 (column 0, row 1), next frame 3
        {0.9f, 0.5f, 0.0f, 0.6f, 0.0f, -0.5f},  // frame 3; its next frame 4 lies past the grid
        {1.0f, 0.5f, 0.0f, 1.0f, 0.0f, -0.5f},  // at the end: the last frame, not frame 4
        {7.0f, 0.5f, 0.0f, 1.0f, 0.0f, -0.5f},  // damaged values stay on the last frame
        {-1.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f},  // negative: frame 0
    };
    for (const Case& c : cases)
    {
        float sheet = c.sheet;
        // The fields are colours, sizes, sheet values and count. The data is rebuilt for every
        // case because it points at that case's own sheet value.
        ParticleRenderData rd {&color, &size, &sheet, 1};
        ParticleVertex v[4];
        GenerateParticleGeometry(params, ParticleRendererScales(), Matrix4x4f::identity(), invView, ps, rd, v, 0, 1, kParticleRenderBillboard);
        // Vertex 3 is the bottom left corner, so its texture coordinates are the frame's left and
        // bottom edges, and its tangent holds the same edges of the next frame.
        EXPECT_NEAR(v[3].uv.x, c.uL, 1e-5f) << c.sheet;
        EXPECT_NEAR(v[3].uv.y, c.vB, 1e-5f) << c.sheet;
        EXPECT_NEAR(v[0].tangent[2], c.blend, 1e-5f) << c.sheet;
        EXPECT_NEAR(v[3].tangent[0], c.nextUL, 1e-5f) << c.sheet;
        EXPECT_NEAR(v[3].tangent[1], c.nextVB, 1e-5f) << c.sheet;
    }
}

// The three modes share one particle and one vertex array. Since the render data points at size,
// and the buffer is passed in again with every call, changing size or velocity between calls is
// enough to alter the next quad.
TEST(ParticleGeometryTest, StretchedAndSpanBillboards)
{
    ParticleBuffer ps;
    ps.SetCount(1);
    ps.position[0] = Vector3f(0, 0, -5);
    // The velocity points along +x, so a quad trailing behind the particle must extend towards -x.
    ps.velocity[0] = Vector3f(3, 0, 0);
    ps.animatedVelocity[0] = Vector3f(0, 0, 0);
    ps.rotation[0] = 0.0f;
    float size = 1.0f;
    ColorRGBA32 color(255, 255, 255, 255);
    // A null sheet pointer goes with the parameters built below, which have a 1 x 1 grid and sheet
    // animation off.
    ParticleRenderData rd {&color, &size, nullptr, 1};
    ParticleCameraInfo camera;
    camera.farPlaneWorldWidth = 1000.0f;
    ParticleRenderParams params;
    Matrix4x4f invView;
    ParticleVertex v[4];
    // Velocity scale 0, length scale 2, size 1: two units long behind the particle, whatever the speed.
    BuildParticleRenderParams(params, Matrix4x4f::identity(), camera, 0.5f, 1.0f, kParticleRenderStretched, 1, 1, false, invView);
    GenerateParticleGeometry(params, ParticleRendererScales(), Matrix4x4f::identity(), invView, ps, rd, v, 0, 1, kParticleRenderStretched);
    EXPECT_NEAR(v[0].position.x, 0.0f, 1e-5f);
    // The length is 0 x speed 3 + 2 x size 1 = 2, laid out against the velocity: corner 0 stays at
    // the particle and corner 1 lies at -2.
    EXPECT_NEAR(v[1].position.x, -2.0f, 1e-5f);
    // The side from corner 0 to corner 3 runs across the velocity and keeps the particle's size of
    // 1. Only its length is tested, not which corner is on top.
    EXPECT_NEAR(std::fabs(v[0].position.y - v[3].position.y), 1.0f, 1e-5f);
    // Without relative velocity the quad is a line across x.
    ps.velocity[0] = Vector3f(0, 0, 0);
    GenerateParticleGeometry(params, ParticleRendererScales(), Matrix4x4f::identity(), invView, ps, rd, v, 0, 1, kParticleRenderStretched);
    // With no direction to stretch along, corners 0 and 3 are half the size to either side of the
    // centre, and corners 0 and 1 end up at the same height.
    EXPECT_NEAR(v[0].position.x, 0.5f, 1e-5f);
    EXPECT_NEAR(v[3].position.x, -0.5f, 1e-5f);
    EXPECT_NEAR(v[0].position.y, v[1].position.y, 1e-5f);
    // Horizontal billboard at rotation 0 and size 2: corner 0 at (-0.707, 0, 0.707) from the centre.
    size = 2.0f;
    BuildParticleRenderParams(params, Matrix4x4f::identity(), camera, 0.5f, 1.0f, kParticleRenderHorizontal, 1, 1, false, invView);
    GenerateParticleGeometry(params, ParticleRendererScales(), Matrix4x4f::identity(), invView, ps, rd, v, 0, 1, kParticleRenderHorizontal);
    // This corner is 1 unit from the centre, since 0.707 squared twice makes 1. Here the size of 2
    // measures the diagonal, whereas the camera-facing billboard had a side of 2.
    EXPECT_NEAR(v[0].position.x, -0.70710677f, 1e-5f);
    EXPECT_NEAR(v[0].position.z, -5.0f + 0.70710677f, 1e-5f);
    EXPECT_NEAR(v[0].position.y, 0.0f, 1e-5f);
    // Other modes write nothing.
    v[0].position = Vector3f(9, 9, 9);
    // Only the mode argument is unknown here; the parameters are still those of the horizontal
    // billboard. The 9 stored beforehand shows whether the vertex was touched.
    GenerateParticleGeometry(params, ParticleRendererScales(), Matrix4x4f::identity(), invView, ps, rd, v, 0, 1, 7);
    EXPECT_EQ(v[0].position.x, 9.0f);
}

TEST(ParticleGeometryTest, MeshVerticesMultiplyTheColoursAndRefuseUnknownMasks)
{
    // Channels are multiplied as fractions of 255: 128 x 200 / 255 is 100.4, stored as 100, while
    // 255 leaves the other factor as it is and 0 gives 0.
    EXPECT_EQ(MultiplyParticleColor(ColorRGBA32(128, 255, 0, 255), ColorRGBA32(200, 200, 200, 100)), ColorRGBA32(100, 200, 0, 100));
    const Vector3f positions[1] = {{1, 0, 0}};
    const Vector3f normals[1] = {{0, 1, 0}};
    MeshParticleSource mesh;
    mesh.positions = positions;
    mesh.normals = normals;
    mesh.vertexCount = 1;
    Matrix4x4f S = Matrix4x4f::identity();
    // Element 0 is the x scale, so the vertex at (1, 0, 0) must come out at x = 2.
    S.GetPtr()[0] = 2.0f;
    uint8_t out[52] = {};
    // With mask 0x02 a vertex takes 36 bytes, with the position at byte 0 and the normal at byte
    // 12. The result points just past the last vertex written, which for one vertex is out + 36.
    EXPECT_EQ(GenerateMeshParticleVertices(mesh, ColorRGBA32(255, 255, 255, 255), S, Matrix4x4f::identity(), 0x02, out), out + 36);
    float written[3];
    // The output is a plain byte array, so the floats are copied out with memcpy instead of being
    // read through a cast pointer.
    std::memcpy(written, out, 12);
    EXPECT_EQ(written[0], 2.0f);
    std::memcpy(written, out + 12, 12);
    EXPECT_EQ(written[1], 1.0f);
    g_Errors.clear();
    SetConsolePrintCallback(&RecordError);
    EXPECT_EQ(GenerateMeshParticleVertices(mesh, ColorRGBA32(), S, S, 0x20, out), nullptr);
    // The callback is removed before the assertions because a failing ASSERT leaves the test at
    // once and would otherwise keep RecordError installed for later tests.
    SetConsolePrintCallback(nullptr);
    ASSERT_FALSE(g_Errors.empty());
    EXPECT_NE(g_Errors[0].find("Invalid normalTangentMask"), std::string::npos);
}

// The sorts work in place, and each one starts from the order the previous one left. The depths 3,
// 9, 1, 5 and the ages 0.5, 0.1, 0.9, 0.3 both rank the particles 1, 3, 0, 2, so the
// youngest-first sort must keep the distance order and the oldest-first sort must reverse it.
TEST_F(ParticleRendererTest, SortingPutsTheFarthestFirstOrTheYoungestOrTheOldest)
{
    ParticleBuffer ps;
    ps.SetCount(4);
    const float depths[4] = {-3, -9, -1, -5};
    const float ages[4] = {0.5f, 0.1f, 0.9f, 0.3f};
    for (size_t i = 0; i < 4; ++i)
    {
        ps.position[i] = Vector3f(0, 0, depths[i]);
        ps.startLifetime[i] = 1.0f;
        // lifetime is the time left, so with a start lifetime of 1 the normalized age comes out as
        // ages[i].
        ps.lifetime[i] = 1.0f - ages[i];
        // The seed carries the particle's original index. Reading the seeds after a sort therefore
        // gives the permutation, and shows that the seed moved along with its particle.
        ps.randomSeed[i] = static_cast<uint32_t>(i);
    }
    auto order = [&ps] {
        std::vector<uint32_t> seeds(ps.randomSeed.begin(), ps.randomSeed.end());
        return seeds;
    };
    ParticleSystemRenderer::SortParticles(Matrix4x4f::identity(), ps, kParticleSortByDistance, nullptr);
    EXPECT_EQ(order(), (std::vector<uint32_t> {1, 3, 0, 2}));
    ParticleSystemRenderer::SortParticles(Matrix4x4f::identity(), ps, kParticleSortYoungestFirst, nullptr);
    EXPECT_EQ(order(), (std::vector<uint32_t> {1, 3, 0, 2}));
    ParticleSystemRenderer::SortParticles(Matrix4x4f::identity(), ps, kParticleSortOldestFirst, nullptr);
    EXPECT_EQ(order(), (std::vector<uint32_t> {2, 0, 3, 1}));
    // Out of range: no sorting.
    ParticleSystemRenderer::SortParticles(Matrix4x4f::identity(), ps, 4, nullptr);
    EXPECT_EQ(order(), (std::vector<uint32_t> {2, 0, 3, 1}));
}

TEST_F(ParticleRendererTest, ThreeRenderersOfAThousandMakeOneDynamicBatch)
{
    AddCamera(Vector3f(0, 0, -10));
    ParticleSystem& a = AddDrawnSystem(1000, "A");
    ParticleSystem& b = AddDrawnSystem(1000, "B");
    ParticleSystem& c = AddDrawnSystem(1000, "C");
    // The counters are reset after the set-up, so the figures below belong to this one
    // DrawTogether call.
    m_Device.GetFrameStats() = GfxDeviceStats();
    DrawTogether({&a, &b, &c});
    // 3 x 1000 particles x 4 vertices fit in one chunk, so there is a single draw. Two triangles a
    // quad give the 6000 triangles expected below.
    EXPECT_EQ(DrawnVertexCounts(), (std::vector<uint32_t> {12000}));
    EXPECT_EQ(m_Device.dynamicVBO.drawn[0].primitiveType, kDrawQuads);
    const GfxDeviceStats& stats = m_Device.GetFrameStats();
    EXPECT_EQ(stats.batches, 1);
    // The draw calls saved are counted per renderer: three went in, although only one batch
    // reached the device.
    EXPECT_EQ(stats.batchedDrawCalls, 3);
    EXPECT_EQ(stats.batchedTriangles, 6000);
    EXPECT_EQ(stats.batchedVertices, 12000);
    for (ParticleSystem* s : {&a, &b, &c})
        s->Clear();
    // A system that is not playing and has no particles leaves the update list during a frame, so
    // the test does not end with its systems still registered.
    Frame();
}

// A full chunk is 5333 x 4 = 21332 vertices. Renderers are joined only while their sum fits, and a
// renderer too large for one chunk is split on its own.
TEST_F(ParticleRendererTest, ChunksHoldAtMost5333Particles)
{
    AddCamera(Vector3f(0, 0, -10));
    struct Case
    {
        std::vector<size_t> counts;
        std::vector<uint32_t> drawnVertices;
    } cases[] = {
        {{5333}, {21332}},
        {{5334}, {21332, 4}},
        {{3000, 3000}, {12000, 12000}},
        {{100, 6000, 200}, {400, 21332, 2668, 800}},
    };
    for (const Case& c : cases)
    {
        std::vector<ParticleSystem*> systems;
        for (size_t count : c.counts)
            systems.push_back(&AddDrawnSystem(count));
        // The device is shared by the cases, so the draws of the previous one are dropped before
        // counting.
        m_Device.dynamicVBO.drawn.clear();
        DrawTogether(systems);
        EXPECT_EQ(DrawnVertexCounts(), c.drawnVertices) << c.counts.size() << " renderers, the first of " << c.counts[0];
        for (ParticleSystem* s : systems)
            s->Clear();
        Frame();
    }
}

TEST_F(ParticleRendererTest, ARefusedChunkOrABadModeDrawsNothing)
{
    AddCamera(Vector3f(0, 0, -10));
    ParticleSystem& system = AddDrawnSystem(10);
    ParticleSystemRenderer& renderer = RendererOf(system);
    const VertexChannelBindings bindings = QuadBindings();
    m_Device.dynamicVBO.failChunks = true;
    renderer.Render(0, bindings);
    // Passing the same system twice makes a run of two, so the refused chunk is tried on the
    // batched path as well as in the single Render above.
    DrawTogether({&system, &system});
    // Chunks are granted again before the modes are tried, so an empty list after the loop is due
    // to the mode alone.
    m_Device.dynamicVBO.failChunks = false;
    EXPECT_TRUE(m_Device.dynamicVBO.drawn.empty());
    for (int mode : {5, -1})
    {
        renderer.SetRenderMode(mode);
        renderer.Render(0, bindings);
    }
    EXPECT_TRUE(m_Device.dynamicVBO.drawn.empty());
    renderer.SetRenderMode(kParticleRenderBillboard);
    // Unlike a bad render mode, an unknown sort mode does not stop the drawing: the 10 particles
    // still give 40 vertices.
    renderer.SetSortMode(9);
    renderer.Render(0, bindings);
    EXPECT_EQ(DrawnVertexCounts(), (std::vector<uint32_t> {40}));
    system.Clear();
    Frame();
}

TEST_F(ParticleRendererTest, OutOfRangeSettingsAreCorrected)
{
    ParticleSystemRenderer& renderer = RendererOf(AddSystem());
    renderer.SetNormalDirection(1.5f);
    renderer.SetMaxParticleSize(-1.0f);
    // After the check a normal direction above 1 is 1 and a negative maximum size is 0.
    renderer.CheckConsistency();
    EXPECT_EQ(renderer.GetNormalDirection(), 1.0f);
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.0f);
    EXPECT_EQ(renderer.GetRendererKind(), kRendererParticleSystem);
}

// A child without a renderer is counted, bounded and drawn with its parent, while a child that has
// its own renderer is left out of the parent's figures.
TEST_F(ParticleRendererTest, AChildSystemWithoutARendererIsDrawnAndBoundedByItsParent)
{
    AddCamera(Vector3f(0, 0, -10));
    ParticleSystem& parent = AddDrawnSystem(3, "Parent");
    ParticleSystem& child = AddSystem("Child", false, parent.GetTransform());
    child.GetTransform()->SetLocalPosition(Vector3f(4, 0, 0));
    // Point emitters, so the bounds below are those of the systems' origins.
    parent.GetShapeModule().enabled = child.GetShapeModule().enabled = false;
    // AddDrawnSystem already emitted three particles while the shape was enabled. They are thrown
    // away and emitted again so that they start at the origin.
    parent.Clear();
    parent.Emit(3);
    child.Emit(2);
    ASSERT_EQ(child.GetParticleCount(), 2u);
    ParticleSystem& drawnAlone = AddSystem("Own", true, parent.GetTransform());
    drawnAlone.Emit(5);
    // 3 of the parent and 2 of the child make 5. The 5 particles of the system with its own
    // renderer would make it 10.
    EXPECT_EQ(ParticleSystemRenderer::CountParticles(parent, true), 5u);
    parent.UpdateBounds(parent.GetParticles());
    child.UpdateBounds(child.GetParticles());
    // The bounds of both systems have to be up to date before this call, which merges the child's
    // into those of the parent's renderer.
    parent.FinishUpdate();
    // The child's particles at x = 4 in the parent's frame widen its bounds.
    const AABB& bounds = RendererOf(parent).GetLocalBounds();
    EXPECT_NEAR(bounds.GetMax().x, 4.0f + 0.71f, 1e-4f);
    const VertexChannelBindings bindings = QuadBindings();
    RendererOf(parent).Render(0, bindings);
    // Parent and child go out in one draw of 5 x 4 vertices.
    EXPECT_EQ(DrawnVertexCounts(), (std::vector<uint32_t> {20}));
    for (ParticleSystem* s : {&parent, &child, &drawnAlone})
        s->Clear();
    Frame();
}

TEST_F(ParticleRendererTest, MeshModeDrawsUsableMeshesAndNothingAfterTheirDeletion)
{
    AddCamera(Vector3f(0, 0, -10));
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(mesh);
    const Vector3f vertices[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(mesh->SetVertices(vertices, 3));
    ASSERT_TRUE(mesh->SetTriangles(std::vector<uint16_t> {0, 1, 2}));
    auto* twoParts = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(twoParts);
    ASSERT_TRUE(twoParts->SetVertices(vertices, 3));
    twoParts->SetSubMeshCount(2);
    ParticleSystem& system = AddDrawnSystem(4);
    ParticleSystemRenderer& renderer = RendererOf(system);
    renderer.SetRenderMode(kParticleRenderMesh);
    const VertexChannelBindings bindings = QuadBindings();
    // No usable mesh: nothing; a mesh with two sub-meshes is passed over.
    renderer.SetMesh(0, PPtr<Mesh>(twoParts));
    // The cache is built from the mesh references, so it has to be refreshed after SetMesh before
    // Render can see the change.
    renderer.UpdateCachedMeshes();
    renderer.Render(0, bindings);
    EXPECT_TRUE(m_Device.dynamicVBO.drawn.empty());
    // The second reference fills cache entry 0.
    renderer.SetMesh(1, PPtr<Mesh>(mesh));
    renderer.UpdateCachedMeshes();
    // Cache entries are packed: the mesh in reference 1 is entry 0 because the one in reference 0
    // was passed over.
    EXPECT_EQ(renderer.GetCachedMeshCount(), 1);
    renderer.Render(0, bindings);
    ASSERT_EQ(m_Device.dynamicVBO.drawn.size(), 1u);
    // 4 particles x 3 mesh vertices, and as many indices for one triangle a particle.
    EXPECT_EQ(m_Device.dynamicVBO.drawn[0].vertexCount, 12u);
    EXPECT_EQ(m_Device.dynamicVBO.drawn[0].indexCount, 12u);
    // Indices are moved on by the vertices already written, so the second particle's first index
    // is 0 + 3.
    EXPECT_EQ(m_Device.dynamicVBO.indices[3], 3u);
    // The mesh goes: the renderer forgets it and draws nothing, with no dangling pointer.
    mesh->ReleaseResources();
    m_Device.dynamicVBO.drawn.clear();
    renderer.Render(0, bindings);
    EXPECT_TRUE(m_Device.dynamicVBO.drawn.empty());
    EXPECT_EQ(renderer.GetCachedMeshCount(), 0);
    system.Clear();
    Frame();
}

TEST_F(ParticleRendererTest, CachedMeshTrianglesNamingMissingVerticesAreDropped)
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(mesh);
    const Vector3f vertices[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(mesh->SetVertices(vertices, 3));
    ASSERT_TRUE(mesh->SetTriangles(std::vector<uint16_t> {0, 1, 2, 2, 1, 0}));
    // Damage the second triangle's index buffer in place, as a corrupt file would.
    uint16_t* indices = mesh->GetSubMeshBuffer16(0);
    ASSERT_NE(indices, nullptr);
    // Index 4 is the middle corner of the second triangle, and 40000 is far beyond the mesh's
    // three vertices. The whole triangle has to go, since removing one index would shift the
    // grouping in threes.
    indices[4] = 40000;
    ParticleSystemRenderer& renderer = RendererOf(AddSystem());
    renderer.SetMesh(0, PPtr<Mesh>(mesh));
    renderer.UpdateCachedMeshes();
    EXPECT_EQ(renderer.GetCachedTriangles(0), (std::vector<uint16_t> {0, 1, 2}));
}
