#include "Classes/GraphicsStartup.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Each call tolerates a missing device, so a loop run before the device exists (or after it is
// gone) does what it would without graphics.
void InstallPlayerLoopDeviceCalls()
{
    PlayerLoopServices& loop = GetPlayerLoopServices();
    loop.deviceIsValidState = [] { return !IsGfxDevice() || GetGfxDevice().IsValidState(); };
    loop.deviceHandleInvalidState = [] { return IsGfxDevice() && GetGfxDevice().HandleInvalidState(); };
    loop.deviceIsPresentExternal = [] { return !IsGfxDevice() || GetGfxDevice().IsPresentExternal(); };
    loop.deviceResetFrameStats = [] {
        if (IsGfxDevice())
            GetGfxDevice().ResetFrameStats();
    };
    loop.deviceIsInsideFrame = [] { return IsGfxDevice() && GetGfxDevice().IsInsideFrame(); };
    loop.deviceBeginFrame = [] {
        if (IsGfxDevice())
            GetGfxDevice().BeginFrame();
    };
    loop.deviceEndFrame = [] {
        if (IsGfxDevice())
            GetGfxDevice().EndFrame();
    };
    loop.devicePresent = [] {
        if (IsGfxDevice())
            GetGfxDevice().Present();
    };
}

void RemovePlayerLoopDeviceCalls()
{
    PlayerLoopServices& loop = GetPlayerLoopServices();
    loop.deviceIsValidState = nullptr;
    loop.deviceHandleInvalidState = nullptr;
    loop.deviceIsPresentExternal = nullptr;
    loop.deviceResetFrameStats = nullptr;
    loop.deviceIsInsideFrame = nullptr;
    loop.deviceBeginFrame = nullptr;
    loop.deviceEndFrame = nullptr;
    loop.devicePresent = nullptr;
}
} // namespace

bool StartGraphicsDevice()
{
    // The device's client frame timing runs on the engine's clock.
    SetGfxTimeSource(&GetTimeSinceStartup);
    if (!InitializeGfxDevice())
    {
        PrintToConsole("   %s\n", kGfxDeviceInitFailedMessage);
        return false;
    }
    InstallPlayerLoopDeviceCalls();
    return true;
}

void FillGraphicsEngineServices(PlayerEngineServices& services)
{
    services.checkGpuSupported = &CheckGpuSupported;
    services.hasGraphicsDevice = &IsGfxDevice;
    services.finishRendering = [] {
        if (IsGfxDevice())
            GetGfxDevice().FinishRendering();
    };
}

void StopGraphicsDevice()
{
    RemovePlayerLoopDeviceCalls();
    CleanupGfxDevice();
}
