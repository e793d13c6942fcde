// The GLES devices' frame cycle, immediate-mode drawing (flush points, statistics, colour packing)
// and read-back into images, on the real Mesa driver.
#include "Runtime/GraphicsDevice/GLES/Tests/SurfacesTestSupport.h"

#include "Runtime/GraphicsDevice/GLES/DataBufferGLES30.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"

#include <GLES3/gl3.h>

#include <vector>

using surfacetest::Pixel;

// Runs the same checks on an ES 2.0 and an ES 3.0 device, since each typed test body is compiled
// once per fixture in the type list. Drawing tests open a frame, set up flat drawing, submit
// vertices through the immediate-mode calls, and then look at the frame statistics or at pixels
// read back from the back buffer. The statistics add up across draws, so tests that count reset
// them before each batch. Expected colours follow from the packing rule, which clamps to 0..1 and
// truncates to a byte.
template <class DeviceFixture>
class FrameCycleBothDevices : public DeviceFixture
{
};
using FrameCycleDeviceKinds = ::testing::Types<GLES20DeviceTest, GLES30DeviceTest>;
TYPED_TEST_SUITE(FrameCycleBothDevices, FrameCycleDeviceKinds);

TYPED_TEST(FrameCycleBothDevices, BeginFrameBindsAndClearsTheBackBuffer)
{
    // The base class depends on the template parameter, so its members are found only through
    // this->.
    GfxDeviceGLES& device = this->Device();
    // The black pixel expected below comes from the clear in BeginFrame, which this capability
    // asks for; without it the test would prove nothing.
    ASSERT_TRUE(gGraphicsCaps.clearTargetsBeforeUse);
    // White is the opposite of the expected black, so a BeginFrame that skipped its clear would
    // leave 255 in the colour channels.
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0); // another layer's binding
    device.BeginFrame();
    EXPECT_TRUE(device.IsInsideFrame());
    EXPECT_EQ(devicetest::GetInt(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(this->Surface().GetBackBufferFramebuffer()));
    EXPECT_EQ(surfacetest::ReadPixel(device, 10, 10), (Pixel{0, 0, 0, 255}));
    const uint32_t poolFrame = GetDataBufferPool().GetFrame();
    device.EndFrame();
    EXPECT_FALSE(device.IsInsideFrame());
    // Ending a frame moves the shared data buffer pool on by one frame on ES 3.0 and leaves it
    // alone on ES 2.0.
    EXPECT_EQ(GetDataBufferPool().GetFrame(), poolFrame + (device.IsOpenGLES3() ? 1u : 0u));
    const int presented = device.GetPresentedFrameCount();
    device.Present();
    EXPECT_EQ(device.GetPresentedFrameCount(), presented + 1);
    EXPECT_TRUE(device.IsPresentExternal());
}

TYPED_TEST(FrameCycleBothDevices, ImmediateBatchesFlushAtTheirLimit)
{
    GfxDeviceGLES& device = this->Device();
    device.BeginFrame();
    surfacetest::PrepareFlatDrawing(device);
    // Vertices submitted, then: draws made so far and vertices still collected.
    const struct
    {
        int topology;
        int submitted;
        int drawsBeforeEnd;
        // A batch is flushed by the vertex that no longer fits, not by the one that fills it.
        // Triangles hold 2046 vertices (682 * 3), so vertex 2047 draws those and stays behind
        // alone. The other topologies hold 2044, which for quads is 511 * 4, so no primitive is
        // split between two draws.
        int collected;
    } cases[] = {
        {kPrimitiveTriangles, 2044, 0, 2044}, {kPrimitiveTriangles, 2045, 0, 2045}, {kPrimitiveTriangles, 2046, 0, 2046},
        {kPrimitiveTriangles, 2047, 1, 1},    {kPrimitiveTriangles, 4092, 1, 2046}, {kPrimitiveQuads, 2044, 0, 2044},
        {kPrimitiveQuads, 2045, 1, 1},        {kPrimitiveTriangleStrip, 2045, 1, 1}, {kPrimitiveLines, 2045, 1, 1},
    };
    for (const auto& c : cases)
    {
        device.ResetFrameStats();
        device.ImmediateBegin(c.topology);
        for (int i = 0; i < c.submitted; ++i)
            device.ImmediateVertex(static_cast<float>(i % 3) * 0.01f, 0.0f, 0.0f);
        EXPECT_EQ(device.GetFrameStats().drawCalls, c.drawsBeforeEnd) << c.topology << " / " << c.submitted;
        EXPECT_EQ(device.GetImmediateVertexCount(), c.collected) << c.topology << " / " << c.submitted;
        device.ImmediateEnd();
        // ImmediateEnd draws what is still collected. With 2047 triangle vertices that is a second
        // draw of 1 vertex after the 2046, and the vertex total is again the number submitted, so
        // a flush repeats none, not even for strips.
        EXPECT_EQ(device.GetFrameStats().drawCalls, c.drawsBeforeEnd + 1);
        EXPECT_EQ(device.GetFrameStats().vertices, c.submitted);
        EXPECT_EQ(device.GetImmediateVertexCount(), 0);
    }
    device.EndFrame();
}

TYPED_TEST(FrameCycleBothDevices, ImmediateDrawsCountDrawCallsAndTriangles)
{
    GfxDeviceGLES& device = this->Device();
    device.BeginFrame();
    surfacetest::PrepareFlatDrawing(device);
    const struct
    {
        int topology;
        int vertices;
        // Nine triangle vertices give 9 / 3 = 3, a strip of six gives 6 - 2 = 4, twelve quad
        // vertices give 12 / 4 * 2 = 6 triangles, and eight line vertices give 4 lines, which the
        // triangle counter takes in as well.
        int primitives;
    } cases[] = {{kPrimitiveTriangles, 9, 3}, {kPrimitiveTriangleStrip, 6, 4}, {kPrimitiveQuads, 12, 6}, {kPrimitiveLines, 8, 4}};
    for (const auto& c : cases)
    {
        device.ResetFrameStats();
        device.ImmediateBegin(c.topology);
        for (int i = 0; i < c.vertices; ++i)
            device.ImmediateVertex(static_cast<float>(i) * 0.01f, static_cast<float>(i % 2) * 0.1f, 0.0f);
        device.ImmediateEnd();
        const GfxDeviceStats& stats = device.GetFrameStats();
        EXPECT_EQ(stats.drawCalls, 1) << c.topology;
        EXPECT_EQ(stats.triangles, c.primitives) << c.topology;
        EXPECT_EQ(stats.primitives, c.primitives) << c.topology;
        EXPECT_EQ(stats.vertices, c.vertices) << c.topology;
    }
    // An empty batch draws nothing.
    device.ResetFrameStats();
    device.ImmediateBegin(kPrimitiveTriangles);
    device.ImmediateEnd();
    EXPECT_EQ(device.GetFrameStats().drawCalls, 0);
    device.EndFrame();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TYPED_TEST(FrameCycleBothDevices, ImmediateColourIsClampedAndTruncated)
{
    GfxDeviceGLES& device = this->Device();
    device.BeginFrame();
    surfacetest::PrepareFlatDrawing(device);
    // Red 1.5 clamps to 255 and green -0.5 to 0. Blue is 0.5 * 255 = 127.5, which truncates to 127
    // where rounding would give 128.
    surfacetest::DrawImmediateQuad(device, 1.5f, -0.5f, 0.5f, 1.0f);
    EXPECT_EQ(surfacetest::ReadPixel(device, 32, 32), (Pixel{255, 0, 127, 255}));
    device.EndFrame();
}

TYPED_TEST(FrameCycleBothDevices, TexCoordUnitsOutsideZeroToSevenAreRefused)
{
    GfxDeviceGLES& device = this->Device();
    const struct
    {
        int unit;
        bool refused;
    } cases[] = {{0, false}, {7, false}, {8, true}, {-1, true}};
    for (const auto& c : cases)
    {
        // Made anew for each unit, so a report from one case cannot count for the next.
        CapturedReports reports;
        device.ImmediateTexCoord(c.unit, 0.5f, 0.5f, 0.0f);
        EXPECT_EQ(reports.Contains("Invalid unit for texcoord"), c.refused) << c.unit;
    }
}

TYPED_TEST(FrameCycleBothDevices, ReadbackImageFillsTheDestinationRectangleOnly)
{
    GfxDeviceGLES& device = this->Device();
    device.BeginFrame();
    surfacetest::PrepareFlatDrawing(device);
    surfacetest::DrawImmediateQuad(device, 1.0f, 0.5f, 0.0f, 1.0f);

    // RGBA32 rows of exactly the read width: read in place.
    std::vector<uint8_t> rgba(8 * 4 * 4, 7);
    ImageReference whole(8, 4, 8 * 4, 4, rgba.data());
    EXPECT_TRUE(device.ReadbackImage(whole, 0, 0, 8, 4, 0, 0));
    EXPECT_EQ(rgba[0], 255);
    // The buffer has 128 bytes, so this is byte 125, the green of the last pixel (31 * 4 + 1). It
    // shows that the read reached the end of the last row.
    EXPECT_EQ(rgba[rgba.size() - 3], 127);

    // RGB24 at an offset: converted, and only the 3x2 rectangle at (2, 1) changes.
    std::vector<uint8_t> rgb(8 * 3 * 4, 7);
    ImageReference part(8, 4, 8 * 3, 3, rgb.data());
    EXPECT_TRUE(device.ReadbackImage(part, 0, 0, 3, 2, 2, 1));
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            // The ends are exclusive: columns 2 to 4 and rows 1 to 2 are written, and the other
            // pixels must keep the fill value 7.
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            const uint8_t* p = &rgb[static_cast<size_t>(y * 8 + x) * 3];
            EXPECT_EQ(p[0], inside ? 255 : 7) << x << "," << y;
            EXPECT_EQ(p[1], inside ? 127 : 7) << x << "," << y;
            EXPECT_EQ(p[2], inside ? 0 : 7) << x << "," << y;
        }
    }
    // A destination outside the image reads nothing.
    EXPECT_FALSE(device.ReadbackImage(part, 0, 0, 3, 2, 8, 0));
    device.EndFrame();
}
