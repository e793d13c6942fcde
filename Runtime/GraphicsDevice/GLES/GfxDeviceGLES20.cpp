#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES20.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GraphicsDevice/GLES/GLESCapabilities.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"

GfxDeviceGLES20::GfxDeviceGLES20() : GfxDeviceGLES(false)
{
}

GfxDeviceGLES20::~GfxDeviceGLES20() = default;

int GfxDeviceGLES20::GetDefaultRenderTextureFormat()
{
    // Only the back buffer (RGBA8, render-texture format 0) exists until render surfaces do.
    const int currentFormat = 0;
    return gGraphicsCaps.renderTextureFormats[currentFormat] ? currentFormat : 0;
}

int GfxDeviceGLES20::GetDefaultHDRRenderTextureFormat()
{
    return gGraphicsCaps.renderTextureFormats[2] ? 2 : GetDefaultRenderTextureFormat();
}

void* GfxDeviceGLES20::operator new(size_t size)
{
    return MallocWithLabel(size, 16, kMemGfxDevice);
}

void GfxDeviceGLES20::operator delete(void* pointer)
{
    FreeWithLabel(pointer, kMemGfxDevice);
}

GfxDeviceGLES20* CreateGfxDeviceGLES20()
{
    // A fresh record: the capability routine fills the ES 2.0 view of whatever context is current.
    gGraphicsCaps = GraphicsCaps();
    ForgetGLExtensionString();
    InitGraphicsCapsGLES20(gGraphicsCaps);
    return new GfxDeviceGLES20();
}
