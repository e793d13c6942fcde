// The OpenGL ES back end's table: the process's device, made on a headless display surface at
// graphics start-up and destroyed with it at shut-down, and the GLSL ES programs.
#include "Runtime/GraphicsDevice/GLES/GfxBackEndGLES.h"

#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/GraphicsDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES20.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/GraphicsDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GraphicsDevice/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"

namespace
{
// Both are owned here and null while no device runs. The surface carries the GL context, so it is
// made before the device and deleted after it.
DisplaySurface* s_Surface = nullptr;
GfxDeviceGLES* s_Device = nullptr;

void DestroySurface()
{
    delete s_Surface;
    s_Surface = nullptr;
}

bool InitializeDevice(const GfxDeviceOptions& options)
{
    // A repeated call keeps the running device, even when the options differ.
    if (s_Device != nullptr)
        return true;
    // Asked for as the device start-up always has; nothing here depends on them yet (no render
    // thread, no batch-mode device).
    (void)GetProcessorCount();
    (void)IsInteractiveMode();

    s_Surface = new DisplaySurface();
    DisplaySurface::Options surfaceOptions;
    // A request other than 2 starts at version 3; the surface may still grant less.
    surfaceOptions.glesMajorVersion = options.glesVersion == 2 ? 2 : 3;
    surfaceOptions.width = options.width;
    surfaceOptions.height = options.height;
    if (!s_Surface->Create(surfaceOptions))
    {
        PrintToConsole("No OpenGL ES context: %s\n", s_Surface->GetError().c_str());
        DestroySurface();
        SetGfxDevice(nullptr);
        return false;
    }
    const int granted = s_Surface->GetGLESMajorVersion();
    // An explicit request for 3 fails rather than falling back. With no particular version asked
    // for, a granted 2 goes on to the ES 2.0 device.
    if (options.glesVersion == 3 && granted != 3)
    {
        PrintToConsole("OpenGL ES 3.0 was asked for (--gles 3) and the driver offers OpenGL ES %d only\n", granted);
        DestroySurface();
        SetGfxDevice(nullptr);
        return false;
    }

    if (granted == 3)
        s_Device = CreateGfxDeviceGLES30();
    else if (granted == 2)
        s_Device = CreateGfxDeviceGLES20();
    // Also called with null when no device could be made, so that no earlier device stays
    // published.
    SetGfxDevice(s_Device);
    if (s_Device == nullptr)
    {
        PrintToConsole("No graphics device for OpenGL ES %d\n", granted);
        DestroySurface();
        return false;
    }
    // The device learns the framebuffer and its size from the surface, which has to exist by now.
    s_Device->SetBackBuffer(s_Surface->GetBackBufferFramebuffer(), s_Surface->GetWidth(), s_Surface->GetHeight());
    s_Surface->BindBackBuffer();
    s_Device->SetViewport(0, 0, s_Surface->GetWidth(), s_Surface->GetHeight());
    UpdateDeferredLightingCap(gGraphicsCaps);
    return true;
}

void CleanupDevice()
{
    if (s_Device != nullptr)
    {
        // The context is still current: give the generated programs back before it goes.
        GfxDeviceGLES::GetFixedFunctionCache(false).Clear();
        GfxDeviceGLES::GetFixedFunctionCache(true).Clear();
        // Another device may have been published meanwhile, and that one must stay. The pointer is
        // withdrawn before the delete so that it never refers to a dead object.
        if (IsGfxDevice() && &GetGfxDevice() == s_Device)
            SetGfxDevice(nullptr);
        delete s_Device;
        s_Device = nullptr;
        ShutdownProgramBinaryCache();
    }
    // Comes last because the device's clean-up still needs the context. After a failed start there
    // is nothing left to delete, and the call does no harm.
    DestroySurface();
}

DisplaySurface* GetDisplaySurface()
{
    return s_Surface;
}

GpuProgram* CreateGlslProgram(const std::string& source, GpuProgramCreation& creation)
{
    return new GlslGpuProgramGLES(source, creation);
}

bool ResizeDisplaySurface(int width, int height)
{
    // Before start-up, after shut-down or when the surface refuses the size, the device keeps its
    // old back buffer.
    if (s_Surface == nullptr || s_Device == nullptr || !s_Surface->Resize(width, height))
        return false;
    // The framebuffer name and the size are read again from the surface, since a resize can change
    // them. The viewport is left to the caller.
    s_Device->SetBackBuffer(s_Surface->GetBackBufferFramebuffer(), s_Surface->GetWidth(), s_Surface->GetHeight());
    s_Surface->BindBackBuffer();
    return true;
}

// The entries are matched by position with the fields of GfxBackEnd.
const GfxBackEnd kBackEndGLES = {InitializeDevice, CleanupDevice, GetDisplaySurface, CreateGlslProgram, ResizeDisplaySurface};
} // namespace

void RegisterGfxBackEndGLES()
{
    SetGfxBackEnd(&kBackEndGLES);
}
