#pragma once
// The graphics back end as the device interface sees it: the start-up and shut-down of the
// process's device, the display surface it draws into, and the making of GLSL ES programs. The
// back end (the OpenGL ES devices, GLES/GfxBackEndGLES.h) registers its table with SetGfxBackEnd
// before the device is made; the shell, the tools and the tests do that at start-up.
//
// Without a registered back end InitializeGfxDevice reports it and fails (the shell then prints
// kGfxDeviceInitFailedMessage and exits with status 1), CleanupGfxDevice does nothing,
// GetGfxDisplaySurface answers null and a GLSL ES text makes no program (the creation record says
// why). Main thread only.

#include <string>

#include "Runtime/Services/GfxBackEnd.h"

class DisplaySurface;
class GpuProgram;
class GpuProgramCreation;

// Start-up with explicit choices (InitializeGfxDevice() reads them from the command line:
// "--gles 2" or "--gles 3"; without it ES 3.0 with a fall-back to ES 2.0; "--width W" and
// "--height H" for the surface's size).
struct GfxDeviceOptions
{
    // 0: ES 3.0, falling back to ES 2.0; 2 or 3: only that version.
    int glesVersion = 0;
    int width = 640;
    int height = 480;
};

// Start-up: the registered back end's device, with the options of the command line.
bool InitializeGfxDevice();
bool InitializeGfxDevice(const GfxDeviceOptions& options);
// The options InitializeGfxDevice() takes from the command line; false (reported) when the
// "--gles" value is neither 2 nor 3, or a "--width" / "--height" value is not a whole number
// from 16 to 8192.
bool GetGfxDeviceOptionsFromCommandLine(GfxDeviceOptions& options);
// Shut-down: destroys the device made by InitializeGfxDevice and clears it.
void CleanupGfxDevice();
// The display surface the device draws into (null before start-up, after shut-down, or without a
// back end).
DisplaySurface* GetGfxDisplaySurface();
// The back end's resize of the display surface (false without one or when refused).
bool ResizeGfxDisplaySurface(int width, int height);

// The line the shell prints (as "   %s\n") and exits with status 1 after a failed start-up.
inline constexpr const char* kGfxDeviceInitFailedMessage = "gfx device intialization failed";
