// The process's device: made on a headless display surface at graphics start-up, destroyed with
// it at shut-down.
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"

#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/GraphicsDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES20.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/GraphicsDevice/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"

namespace
{
// Both pointers are owned here and are null while no device is up. A non-null s_Device is also the
// mark that start-up has succeeded.
DisplaySurface* s_Surface = nullptr;
GfxDeviceGLES* s_Device = nullptr;

// Deleting null does nothing, so this can run whether or not a surface exists. Resetting the
// pointer keeps GetGfxDisplaySurface from returning a dead surface.
void DestroySurface()
{
    delete s_Surface;
    s_Surface = nullptr;
}
} // namespace

bool GetGfxDeviceOptionsFromCommandLine(GfxDeviceOptions& options)
{
    // Zero means no version was asked for, which is a valid result and not an error.
    options.glesVersion = 0;
    // "--gles" is the argument "-" followed by the name "-gles".
    if (!HasCommandLineArgument("-gles"))
        return true;
    const std::string value = GetFirstCommandLineValue("-gles");
    // The whole text must match, so "3.0" or an empty value is rejected. For "3", the character
    // subtraction below gives 3.
    if (value == "2" || value == "3")
    {
        options.glesVersion = value[0] - '0';
        return true;
    }
    ORVEL_ERROR("--gles takes 2 or 3, not \"%s\"", value.c_str());
    return false;
}

bool InitializeGfxDevice()
{
    GfxDeviceOptions options;
    if (!GetGfxDeviceOptionsFromCommandLine(options))
    {
        SetGfxDevice(nullptr);
        return false;
    }
    return InitializeGfxDevice(options);
}

bool InitializeGfxDevice(const GfxDeviceOptions& options)
{
    // A repeated call succeeds without looking at its options; a different version or size takes
    // effect only after CleanupGfxDevice.
    if (s_Device != nullptr)
        return true;
    // Asked for as the device start-up always has; nothing here depends on them yet (no render
    // thread, no batch-mode device).
    (void)GetProcessorCount();
    (void)IsInteractiveMode();

    s_Surface = new DisplaySurface();
    DisplaySurface::Options surfaceOptions;
    // Version 0 requests 3 as well, but only an explicit 3 insists on it: if the surface then
    // grants 2, 0 goes on with the ES 2.0 device while 3 fails below.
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
    // Set ahead of the null check, so a failed creation also clears the current device.
    SetGfxDevice(s_Device);
    if (s_Device == nullptr)
    {
        PrintToConsole("No graphics device for OpenGL ES %d\n", granted);
        DestroySurface();
        return false;
    }
    // The size comes from the surface that was made, not from the options.
    s_Device->SetBackBuffer(s_Surface->GetBackBufferFramebuffer(), s_Surface->GetWidth(), s_Surface->GetHeight());
    s_Surface->BindBackBuffer();
    s_Device->SetViewport(0, 0, s_Surface->GetWidth(), s_Surface->GetHeight());
    UpdateDeferredLightingCap(gGraphicsCaps);
    return true;
}

void CleanupGfxDevice()
{
    if (s_Device != nullptr)
    {
        // The context is still current: give the generated programs back before it goes.
        GfxDeviceGLES::GetFixedFunctionCache(false).Clear();
        GfxDeviceGLES::GetFixedFunctionCache(true).Clear();
        // A different device that has been made current stays registered. IsGfxDevice is tested
        // first because GetGfxDevice is dereferenced for the comparison.
        if (IsGfxDevice() && &GetGfxDevice() == s_Device)
            SetGfxDevice(nullptr);
        delete s_Device;
        s_Device = nullptr;
        ShutdownProgramBinaryCache();
    }
    // The surface goes last, after everything that needs its context.
    DestroySurface();
}

DisplaySurface* GetGfxDisplaySurface()
{
    return s_Surface;
}
