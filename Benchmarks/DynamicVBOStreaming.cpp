// Streaming 10,000 small draws a frame through the device's dynamic buffer, on the ES 2.0 device
// and on the ES 3.0 device, against a minimal raw-GLES loop that issues the same draws with no
// engine in between, all in the same run. One iteration is one frame: 10,000 chunks of one small
// quad (4 vertices of position and colour, 6 indices), each written, released and drawn, then a
// glFinish so that the driver's work is inside the frame. The raw loop writes the same vertices
// and indices into client memory and calls glVertexAttribPointer / glDrawElements with one fixed
// program, as a renderer without the device would.
//
// Runs on the real Mesa driver (llvmpipe), headless; each device gets its own display surface of
// its version and is made only for its benchmark.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cstring>
#include <vector>

#include "Benchmarks/BenchGLContext.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Benchmarks/PeerGLProgram.h"
#include "Runtime/GraphicsDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES20.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/VertexData/VertexData.h"

namespace
{
constexpr int kDrawsPerFrame = 10000;

struct QuadVertex
{
    float x, y, z;
    uint32_t color;
};

// Quad i of the frame: a small square somewhere on a 100 x 100 grid over the surface.
void WriteQuad(int i, QuadVertex* vertices, uint16_t* indices)
{
    const float x = -1.0f + 0.02f * static_cast<float>(i % 100);
    const float y = -1.0f + 0.02f * static_cast<float>((i / 100) % 100);
    const uint32_t color = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    vertices[0] = {x, y, 0, color};
    vertices[1] = {x + 0.02f, y, 0, color};
    vertices[2] = {x + 0.02f, y + 0.02f, 0, color};
    vertices[3] = {x, y + 0.02f, 0, color};
    if (indices != nullptr)
    {
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(indices, quad, sizeof(quad));
    }
}

DisplaySurface* GetSurface(int glesMajorVersion)
{
    // Kept to process exit on purpose: tearing EGL down from a static destructor races the
    // driver's own exit handlers.
    static DisplaySurface* surfaces[2] = {};
    static bool tried[2] = {};
    const int slot = glesMajorVersion == 2 ? 0 : 1;
    if (!tried[slot])
    {
        tried[slot] = true;
        DisplaySurface* surface = new DisplaySurface();
        DisplaySurface::Options options;
        options.glesMajorVersion = glesMajorVersion;
        options.width = options.height = 256;
        if (surface->Create(options))
            surfaces[slot] = surface;
        else
        {
            ORVEL_ERROR("%s", surface->GetError().c_str());
            delete surface;
        }
    }
    if (surfaces[slot] != nullptr)
        MakeBenchSurfaceCurrent(*surfaces[slot]);
    return surfaces[slot];
}

void PrepareFlatState(GfxDeviceGLES& device)
{
    DepthStateDesc depth;
    depth.depthFunc = kFuncDisabled;
    depth.depthWrite = false;
    device.SetDepthState(device.CreateDepthState(depth));
    RasterStateDesc raster;
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    const Matrix4x4f identity = Matrix4x4f::identity();
    device.SetProjectionMatrix(identity.m_Data);
    device.SetViewMatrix(identity.m_Data);
    device.SetWorldMatrix(identity.m_Data);
    device.SetFFLighting(false, false, 0);
    device.DisableFog();
}

void RunDeviceStreaming(benchmark::State& state, int glesMajorVersion)
{
    DisplaySurface* surface = GetSurface(glesMajorVersion);
    if (surface == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    const GraphicsCaps savedCaps = gGraphicsCaps;
    GfxDeviceGLES* device = glesMajorVersion == 2 ? static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES20())
                                                  : static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES30());
    device->SetBackBuffer(surface->GetBackBufferFramebuffer(), surface->GetWidth(), surface->GetHeight());
    SetGfxDevice(device);
    VertexChannelBindings bindings;
    bindings.Bind(kShaderChannelVertex, kVertexInputVertex);
    bindings.Bind(kShaderChannelColor, kVertexInputColor);
    const uint32_t mask = kVertexMaskPosition | kVertexMaskColor;
    DynamicVBO& vbo = device->GetDynamicVBO();
    int drawCalls = 0;
    for (auto _ : state)
    {
        device->BeginFrame();
        PrepareFlatState(*device);
        device->ResetFrameStats();
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            void* vertices = nullptr;
            void* indices = nullptr;
            if (!vbo.GetChunk(mask, 4, 6, kDrawIndexedTriangles, &vertices, &indices))
                continue;
            WriteQuad(i, static_cast<QuadVertex*>(vertices), static_cast<uint16_t*>(indices));
            vbo.ReleaseChunk(4, 6);
            vbo.DrawChunk(bindings);
        }
        drawCalls = device->GetFrameStats().drawCalls;
        device->EndFrame();
        device->FinishRendering();
    }
    state.counters["draws_per_frame"] = drawCalls;
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
    SetGfxDevice(nullptr);
    glUseProgram(0);
    GfxDeviceGLES::GetFixedFunctionCache(glesMajorVersion == 3).Clear();
    delete device;
    gGraphicsCaps = savedCaps;
}

void BM_DynamicVBOStreaming_GLES20(benchmark::State& state)
{
    RunDeviceStreaming(state, 2);
}
BENCHMARK(BM_DynamicVBOStreaming_GLES20)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_DynamicVBOStreaming_GLES30(benchmark::State& state)
{
    RunDeviceStreaming(state, 3);
}
BENCHMARK(BM_DynamicVBOStreaming_GLES30)->Unit(benchmark::kMillisecond)->MinTime(1.0);

GLuint CompileRawProgram()
{
    const char* vertex = "attribute vec3 position;\nattribute vec4 color;\nvarying lowp vec4 v_color;\n"
                         "void main() { v_color = color; gl_Position = vec4(position, 1.0); }\n";
    const char* fragment = "varying lowp vec4 v_color;\nvoid main() { gl_FragColor = v_color; }\n";
    return LinkPeerProgram(vertex, fragment, {"position", "color"});
}

// The peer: the same draws from client memory with the API alone (ES 2.0 context).
void BM_DynamicVBOStreaming_RawGLES(benchmark::State& state)
{
    DisplaySurface* surface = GetSurface(2);
    if (surface == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    surface->BindBackBuffer();
    const GLuint program = CompileRawProgram();
    if (program == 0)
    {
        state.SkipWithError("the raw program did not link");
        return;
    }
    glUseProgram(program);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    std::vector<QuadVertex> vertices(4);
    std::vector<uint16_t> indices(6);
    for (auto _ : state)
    {
        glViewport(0, 0, surface->GetWidth(), surface->GetHeight());
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            WriteQuad(i, vertices.data(), indices.data());
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), &vertices[0].x);
            glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex), &vertices[0].color);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices.data());
        }
        glFinish();
    }
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glUseProgram(0);
    glDeleteProgram(program);
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}
BENCHMARK(BM_DynamicVBOStreaming_RawGLES)->Unit(benchmark::kMillisecond)->MinTime(1.0);
} // namespace
