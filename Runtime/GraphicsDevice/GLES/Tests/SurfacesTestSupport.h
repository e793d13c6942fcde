#pragma once
// Shared by the surface and frame-cycle tests: flat fixed-function drawing state, an immediate
// quad of one colour, and pixel reads through the device.

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"
#include "Runtime/GraphicsDevice/TestSupport/FlatDrawingState.h"

#include <array>

namespace surfacetest
{
using Pixel = std::array<int, 4>;

// The flat drawing state (FlatDrawingState.h).
inline void PrepareFlatDrawing(GfxDeviceGLES& device) { SetFlatDrawingState(device); }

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
