#pragma once
// Shared by the surface and frame-cycle tests: flat fixed-function drawing state, an immediate
// quad of one colour, and pixel reads through the device.

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"

#include <array>

namespace surfacetest
{
using Pixel = std::array<int, 4>;

// No texture stages, no depth test, no culling, opaque blending, identity transforms, no lighting
// or fog. (Making a render texture leaves its texture bound on unit 0, as any texture binding
// does; a material without textures sets no stages.)
inline void PrepareFlatDrawing(GfxDeviceGLES& device)
{
    TextureCombiners* noStages = device.CreateTextureCombiners(0, nullptr, nullptr, true, false);
    device.SetTextureCombiners(noStages, nullptr);
    device.DeleteTextureCombiners(noStages);
    DepthStateDesc depth;
    depth.depthFunc = kFuncDisabled;
    depth.depthWrite = false;
    device.SetDepthState(device.CreateDepthState(depth));
    RasterStateDesc raster;
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    device.SetBlendState(device.CreateBlendState(BlendStateDesc()), 0.0f);
    const Matrix4x4f identity = Matrix4x4f::identity();
    device.SetProjectionMatrix(identity.m_Data);
    device.SetViewMatrix(identity.m_Data);
    device.SetWorldMatrix(identity.m_Data);
    device.SetFFLighting(false, false, 0);
    device.DisableLights(0);
    device.DisableFog();
}

// A quad in clip space from (x0, y0) to (x1, y1) through immediate mode.
inline void DrawImmediateQuad(GfxDeviceGLES& device, float r, float g, float b, float a, float x0 = -1.0f,
                              float y0 = -1.0f, float x1 = 1.0f, float y1 = 1.0f)
{
    device.ImmediateBegin(kPrimitiveQuads);
    device.ImmediateColor(r, g, b, a);
    device.ImmediateVertex(x0, y0, 0.0f);
    device.ImmediateVertex(x1, y0, 0.0f);
    device.ImmediateVertex(x1, y1, 0.0f);
    device.ImmediateVertex(x0, y1, 0.0f);
    device.ImmediateEnd();
}

inline Pixel ReadPixel(GfxDeviceGLES& device, int x, int y)
{
    uint8_t rgba[4] = {};
    EXPECT_TRUE(device.ReadPixels(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}
} // namespace surfacetest
