/*
 * Sets up the OpenGL ES 3.0 device: the factory resets the shared capability record, refills it
 * from the current context and only then allocates the device, with memory taken from and returned
 * to the graphics-device label.
 */
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GraphicsDevice/GLES/GLESCapabilities.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"

GfxDeviceGLES30::GfxDeviceGLES30() : GfxDeviceGLES(true)
{
}

GfxDeviceGLES30::~GfxDeviceGLES30() = default;

void* GfxDeviceGLES30::operator new(size_t size)
{
    return MallocWithLabel(size, 16, kMemGfxDevice);
}

void GfxDeviceGLES30::operator delete(void* pointer)
{
    FreeWithLabel(pointer, kMemGfxDevice);
}

GfxDeviceGLES30* CreateGfxDeviceGLES30()
{
    gGraphicsCaps = GraphicsCaps();
    ForgetGLExtensionString();
    InitGraphicsCapsGLES30(gGraphicsCaps);
    return new GfxDeviceGLES30();
}
