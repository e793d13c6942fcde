#pragma once
// The OpenGL ES 3.0 device: core ES 3.0 entry points, GLSL ES 3.00 with uniform blocks for the
// generated programs, 3D textures, the pooled data buffers.

#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"

class GfxDeviceGLES30 final : public GfxDeviceGLES
{
public:
    GfxDeviceGLES30();
    ~GfxDeviceGLES30() override;

    static void* operator new(size_t size);
    static void operator delete(void* pointer);
};

// Fills GraphicsCaps for ES 3.0 from the current context, then makes the device. Never fails.
GfxDeviceGLES30* CreateGfxDeviceGLES30();
