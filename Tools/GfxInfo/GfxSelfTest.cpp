/*
 * Draws the same picture on an ES 2.0 and then an ES 3.0 device and compares the bytes read back
 * with fixed colours. For each version the one global device is made, given a colour and a depth
 * surface, cleared, filled on its left half through the dynamic buffer and sampled in both halves.
 * The back buffer is bound again before the frame ends, the surfaces go before their device, and
 * the device goes before the next one is made. Once a device exists, a failed step is printed and
 * turns the result false, but the clean-up still runs.
 */
#include "Tools/GfxInfo/GfxSelfTest.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/GraphicsDevice/TestSupport/FlatDrawingState.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"

#include <cstdint>
#include <cstring>

namespace
{
// Clip space x = 0 falls on column 32 of 64, the edge between quad and background; the sample
// points in RunOnDevice are picked for this size.
constexpr int kSize = 64;
// Red, green and blue all differ, so swapped channels cannot pass: red and blue exchanged would
// read 0, 128, 255.
const uint8_t kQuadColor[4] = {255, 128, 0, 255};
// Must stay the byte form of the float colour that RunOnDevice clears with.
const uint8_t kClearColor[4] = {0, 0, 0, 255};

// A position (three floats) and a colour (four bytes): the dynamic buffer's default layout of
// those two channels.
struct QuadVertex
{
    float position[3];
    uint8_t color[4];
};
static_assert(sizeof(QuadVertex) == 16, "position and colour pack to 16 bytes");

// The quad covers the left half of the target.
bool DrawQuadThroughDynamicBuffer(GfxDevice& device)
{
    DynamicVBO& buffer = device.GetDynamicVBO();
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    // Room for four vertices and no indices: the corners below are listed in order around the
    // quad's outline.
    if (!buffer.GetChunk(mask, 4, 0, kDrawQuads, &vertexMemory, &indexMemory) || vertexMemory == nullptr)
        return false;
    const float corners[4][2] = {{-1.0f, -1.0f}, {0.0f, -1.0f}, {0.0f, 1.0f}, {-1.0f, 1.0f}};
    QuadVertex* vertices = static_cast<QuadVertex*>(vertexMemory);
    for (int i = 0; i < 4; ++i)
    {
        vertices[i].position[0] = corners[i][0];
        vertices[i].position[1] = corners[i][1];
        vertices[i].position[2] = 0.0f;
        std::memcpy(vertices[i].color, kQuadColor, 4);
    }
    // The chunk is handed back with the counts really written, and only then drawn.
    buffer.ReleaseChunk(4, 0);
    VertexChannelBindings bindings;
    bindings.Bind(kShaderChannelVertex, kVertexInputVertex);
    bindings.Bind(kShaderChannelColor, kVertexInputColor);
    buffer.DrawChunk(bindings);
    return true;
}

bool RunOnDevice(int glesVersion)
{
    const char* name = glesVersion == 2 ? "OpenGL ES 2.0" : "OpenGL ES 3.0";
    GfxDeviceOptions options;
    options.glesVersion = glesVersion;
    options.width = kSize;
    options.height = kSize;
    if (!InitializeGfxDevice(options))
    {
        PrintToConsole("%s: no device\n", name);
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    bool passed = true;
    RenderSurfaceHandle color =
        device.CreateRenderColorSurface(device.CreateTextureID(), kSize, kSize, 1, 0, kTexDim2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(TextureID(), kSize, kSize, 1, kTexDim2D, kDepthFormat24, 0);
    if (color == nullptr || depth == nullptr)
    {
        PrintToConsole("%s: no 64x64 render texture\n", name);
        passed = false;
    }
    else
    {
        device.BeginFrame();
        device.SetRenderTargets(1, &color, depth, 0, 0);
        device.SetViewport(0, 0, kSize, kSize);
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        device.Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
        SetFlatDrawingState(device);
        if (!DrawQuadThroughDynamicBuffer(device))
        {
            PrintToConsole("%s: the dynamic buffer gave no chunk\n", name);
            passed = false;
        }
        // Two points on each side of column 32, one in each half of the height, so a quad that is
        // misplaced, too wide or cut short shows up.
        const struct
        {
            int x, y;
            const uint8_t* expected;
        } samples[] = {{16, 16, kQuadColor}, {16, 48, kQuadColor}, {48, 16, kClearColor}, {48, 48, kClearColor}};
        for (const auto& sample : samples)
        {
            // The zeros keep the printed line defined when the read fails; a match also needs the
            // read to have succeeded.
            uint8_t pixel[4] = {};
            const bool read = device.ReadPixels(sample.x, sample.y, 1, 1, pixel);
            const bool match = read && std::memcmp(pixel, sample.expected, 4) == 0;
            PrintToConsole("%s: pixel (%d, %d) = %d %d %d %d, expected %d %d %d %d: %s\n", name, sample.x, sample.y, pixel[0],
                           pixel[1], pixel[2], pixel[3], sample.expected[0], sample.expected[1], sample.expected[2],
                           sample.expected[3], match ? "ok" : "MISMATCH");
            passed = passed && match;
        }
        RenderSurfaceHandle backColor = device.GetBackBufferColorSurface();
        device.SetRenderTargets(1, &backColor, device.GetBackBufferDepthSurface(), 0, 0);
        device.EndFrame();
        device.Present();
        const GfxDeviceStats& stats = device.GetFrameStats();
        PrintToConsole("%s: %d draw call(s), %d triangle(s)\n", name, stats.drawCalls, stats.triangles);
    }
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    CleanupGfxDevice();
    return passed;
}
} // namespace

int RunGfxSelfTest()
{
    bool passed = true;
    // The call stands to the left of &&, so ES 3.0 is still tested after ES 2.0 has failed.
    for (int version : {2, 3})
        passed = RunOnDevice(version) && passed;
    PrintToConsole("selftest %s\n", passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}
