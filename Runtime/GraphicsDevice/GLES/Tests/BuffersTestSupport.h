#pragma once
// Shared pieces of the buffer, dynamic-buffer, batching and skinning tests: flat fixed-function
// drawing state on a device, read-back of one pixel, and small coloured meshes in the engine's
// vertex layout (position float3 + colour RGBA8, one stream).

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/TestSupport/FlatDrawingState.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/VertexData/VertexData.h"

#include <GLES3/gl3.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bufferstest
{
using Pixel = std::array<unsigned, 4>;

// The flat drawing state (FlatDrawingState.h), white constant colour, the back buffer cleared to
// black; statistics reset.
inline void BeginFlatFrame(GfxDeviceGLES& device)
{
    device.BeginFrame();
    const float black[4] = {0, 0, 0, 1};
    device.Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
    SetFlatDrawingState(device);
    const float white[4] = {1, 1, 1, 1};
    device.SetColor(white);
    device.ResetFrameStats();
}

inline Pixel ReadPixel(int x, int y)
{
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// The back buffer is 64 x 64: the centres of its left and right halves and of the whole.
inline Pixel ReadCentre() { return ReadPixel(32, 32); }
inline Pixel ReadLeft() { return ReadPixel(16, 32); }
inline Pixel ReadRight() { return ReadPixel(48, 32); }

// Position into input 1 and colour into input 2 (the fixed-function inputs).
inline VertexChannelBindings PositionColorBindings()
{
    VertexChannelBindings bindings;
    bindings.Bind(kShaderChannelVertex, kVertexInputVertex);
    bindings.Bind(kShaderChannelColor, kVertexInputColor);
    return bindings;
}

inline uint32_t PackColor(unsigned r, unsigned g, unsigned b, unsigned a = 255)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

struct ColoredVertex
{
    float x, y, z;
    uint32_t color;
};
static_assert(sizeof(ColoredVertex) == 16);

// An axis-aligned rectangle as four vertices (lower left, lower right, upper right, upper left).
inline void AppendRect(std::vector<ColoredVertex>& vertices, float x0, float y0, float x1, float y1, uint32_t color)
{
    vertices.push_back({x0, y0, 0, color});
    vertices.push_back({x1, y0, 0, color});
    vertices.push_back({x1, y1, 0, color});
    vertices.push_back({x0, y1, 0, color});
}

// Vertices plus the layout that describes them (one stream of position and colour).
struct ColoredMesh
{
    std::vector<ColoredVertex> vertices;
    VertexBufferData data;

    void Finish()
    {
        BuildVertexLayout(data, kVertexMaskPosition | kVertexMaskColor, static_cast<uint32_t>(vertices.size()));
        data.data = reinterpret_cast<uint8_t*>(vertices.data());
        data.dataSize = vertices.size() * sizeof(ColoredVertex);
    }
};

// Quads as two triangles each: (a, b, c), (a, c, d).
inline std::vector<uint16_t> RectTriangles(int rectCount)
{
    std::vector<uint16_t> indices;
    for (int r = 0; r < rectCount; ++r)
    {
        const uint16_t v = static_cast<uint16_t>(4 * r);
        for (int i : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<uint16_t>(v + i));
    }
    return indices;
}

inline bool IsColor(const Pixel& pixel, unsigned r, unsigned g, unsigned b)
{
    return pixel[0] == r && pixel[1] == g && pixel[2] == b;
}
} // namespace bufferstest
