#include "Classes/GraphicsStartup.h"

#include "Classes/Screenshot/Screenshot.h"

#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GLES/GfxBackEndGLES.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"

namespace
{
// The frame statistics summed over the run: the loop resets the device's own at the end of every
// frame, so they are taken after each present.
struct RunStatistics
{
    long frames = 0;
    long long drawCalls = 0;
    long long triangles = 0;
    long long vertices = 0;
};
RunStatistics s_RunStatistics;

// The first frame tells, per camera, how many of the scene's renderers its culling kept.
bool s_FirstFrameReported = false;
int s_FirstFrameCameras = 0;

void ReportFirstFrameCamera(Camera& camera, const CullResults& results, void*)
{
    const RendererScene* scene = GetRendererScene();
    const int registered = scene != nullptr ? scene->GetNodeCount() : 0;
    ++s_FirstFrameCameras;
    PrintToConsole("Orvel player: camera \"%s\" (depth %g): %d of %d renderers visible in the first frame\n",
                   camera.GetName(), camera.GetDepth(), static_cast<int>(results.nodes.size()), registered);
}

void PresentAndCount()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    CaptureScreenshotAtPresent(s_RunStatistics.frames + 1);
    device.Present();
    const GfxDeviceStats& stats = device.GetFrameStats();
    ++s_RunStatistics.frames;
    s_RunStatistics.drawCalls += stats.drawCalls;
    s_RunStatistics.triangles += stats.triangles;
    s_RunStatistics.vertices += stats.vertices;
}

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
    // Beginning a frame binds the display's back buffer and clears it.
    loop.deviceBeginFrame = [] {
        if (IsGfxDevice())
            GetGfxDevice().BeginFrame();
    };
    loop.deviceEndFrame = [] {
        if (IsGfxDevice())
            GetGfxDevice().EndFrame();
    };
    loop.devicePresent = &PresentAndCount;
    // The renderer scene's frame: visibility bookkeeping at the start, the queued bounds before the
    // cameras, the one-frame renderers released after them.
    loop.notifyRendererVisibilityChanges = [] {
        if (RendererScene* scene = GetRendererScene())
            scene->NotifyVisibilityChanges();
    };
    loop.updatePendingRenderers = &UpdatePendingRenderers;
    loop.clearIntermediateRenderers = [] {
        if (RendererScene* scene = GetRendererScene())
            scene->ClearIntermediateRenderers();
    };
    // The cameras render on the drawable's whole size, told to the render manager when it changes
    // (the off-screen cameras come first in the frame).
    loop.renderOffscreenCameras = [] {
        RenderManager* manager = GetRenderManagerPtr();
        if (manager == nullptr)
            return;
        if (DisplaySurface* surface = GetGfxDisplaySurface())
        {
            const Rectf window(0.0f, 0.0f, static_cast<float>(surface->GetWidth()), static_cast<float>(surface->GetHeight()));
            if (manager->GetWindowRect() != window)
                manager->SetWindowRect(window);
        }
        manager->RenderOffscreenCameras();
    };
    loop.renderCameras = [] {
        RenderManager* manager = GetRenderManagerPtr();
        if (manager == nullptr)
            return;
        if (!s_FirstFrameReported)
            manager->SetCameraRenderFunction(&ReportFirstFrameCamera, nullptr);
        manager->RenderCameras();
        if (!s_FirstFrameReported)
        {
            if (s_FirstFrameCameras == 0)
                PrintToConsole("Orvel player: no camera rendered the first frame\n");
            manager->SetCameraRenderFunction(nullptr, nullptr);
            s_FirstFrameReported = true;
        }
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
    loop.notifyRendererVisibilityChanges = nullptr;
    loop.updatePendingRenderers = nullptr;
    loop.clearIntermediateRenderers = nullptr;
    loop.renderOffscreenCameras = nullptr;
    loop.renderCameras = nullptr;
}
} // namespace

bool StartGraphicsDevice()
{
    // The device's client frame timing runs on the engine's clock.
    SetGfxTimeSource(&GetTimeSinceStartup);
    // The player's device is the OpenGL ES back end's.
    RegisterGfxBackEndGLES();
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
    if (IsGfxDevice())
        PrintToConsole("Orvel player: the device presented %ld frames: %lld draw calls, %lld triangles, %lld vertices\n",
                       s_RunStatistics.frames, s_RunStatistics.drawCalls, s_RunStatistics.triangles,
                       s_RunStatistics.vertices);
    s_RunStatistics = RunStatistics();
    s_FirstFrameReported = false;
    s_FirstFrameCameras = 0;
    RemovePlayerLoopDeviceCalls();
    // A screenshot still being written finishes before the process goes on to exit.
    WaitForScreenshotWriter();
    ReportStoredScreenshots();
    CleanupGfxDevice();
}
