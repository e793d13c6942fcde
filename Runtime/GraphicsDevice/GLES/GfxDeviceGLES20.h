#pragma once
// The OpenGL ES 2.0 device. It keeps to ES 2.0 behaviour even where the context is newer (Mesa
// grants an ES 3.2 context for an ES 2 request): extension-based capabilities, GLSL 1.00 for the
// generated programs, 2D and cube textures only.

#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"

class GfxDeviceGLES20 final : public GfxDeviceGLES
{
public:
    GfxDeviceGLES20();
    ~GfxDeviceGLES20() override;

    // The format of the current colour surface (the back buffer's, RGBA8 = 0, while none is set)
    // when render textures support it, else 0; HDR: 2 when supported, else the default format.
    int GetDefaultRenderTextureFormat() override;
    int GetDefaultHDRRenderTextureFormat() override;

    static void* operator new(size_t size);
    static void operator delete(void* pointer);
};

// Fills GraphicsCaps for ES 2.0 from the current context, then makes the device. Never fails.
GfxDeviceGLES20* CreateGfxDeviceGLES20();
