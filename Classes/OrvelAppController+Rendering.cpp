// The delegate's rendering category: the display link, the per-frame repaint, and the three
// callbacks through which the graphics device reports to the shell (graphics ready, present,
// frame-rate change), with the functions that make the device and present its frames.

#include "Classes/OrvelAppController.h"
#include "Classes/ShellInput.h"

#include "Classes/GraphicsStartup.h"
#include "Classes/Orvel/DisplayLink.h"
#include "Classes/Orvel/DisplayManager.h"
#include "Classes/Orvel/ShellState.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/EngineView/Orientation.h"
#include "Classes/EngineView/OrvelView.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"

void OrvelAppController::createDisplayLink()
{
    const int rate = m_Engine.targetFrameRate != nullptr ? m_Engine.targetFrameRate() : 30;
    const int interval = FrameIntervalAtCreation(rate);
    if (!m_DisplayLink->Start(interval))
        PrintToConsole("Orvel player: the display link's timer could not be made (%s); frames run unpaced\n", m_DisplayLink->GetError());
    m_DisplayLinkCreated = true;
}

void OrvelAppController::callbackFramerateChange(int frameRate)
{
    m_DisplayLink->SetFrameInterval(FrameIntervalAfterChange(frameRate));
}

void OrvelAppController::repaintDisplayLink()
{
    if (GetShellState().resigned)
        return;
    repaint();
    if (DisplayManager::Exists())
        DisplayManager::Instance().presentAllButMain();
    if (m_MainDisplay != nullptr)
        SetRenderingSurfaceAsBackBuffer(m_MainDisplay->surface);
}

void OrvelAppController::repaint()
{
    ContextGuard guard(m_MainDisplay != nullptr ? m_MainDisplay->surface.context : nullptr);
    if (m_MainDisplay != nullptr)
        SetRenderingSurfaceAsBackBuffer(m_MainDisplay->surface);
    const int requested = OrvelGetRequestedOrientation();
    if (requested >= 1 && requested <= 4 && m_OrvelView != nullptr && requested != m_OrvelView->contentOrientation())
        orientOrvel(requested);
    if (m_OrvelView != nullptr)
        m_OrvelView->recreateGLESSurfaceIfNeeded();
    OrvelUpdateInput();
    if (m_Engine.playerLoop != nullptr)
        m_Engine.playerLoop();
}

void OrvelAppController::callbackGfxInited()
{
    OrvelShellState& state = GetShellState();
    if (m_MainDisplay != nullptr && m_MainDisplay->surface.context != nullptr)
        InitGLESExtensions(m_MainDisplay->surface.context->GetGLESMajorVersion());
    state.graphicsReady = true;
    shouldAttachRenderDelegate();
    if (RenderPluginDelegate* delegate = GetAppRenderDelegate())
        if (m_MainDisplay != nullptr)
            delegate->mainDisplayInited(&m_MainDisplay->surface);
    if (m_OrvelView != nullptr)
        m_OrvelView->recreateGLESSurface();
    if (m_MainDisplay != nullptr)
    {
        m_MainDisplay->surface.allowScreenshot = true;
        SetRenderingSurfaceAsBackBuffer(m_MainDisplay->surface);
        if (IsGfxDevice())
            GetGfxDevice().SetViewport(0, 0, static_cast<int>(m_MainDisplay->surface.targetW),
                                       static_cast<int>(m_MainDisplay->surface.targetH));
    }
}

void OrvelAppController::callbackPresent(const void*)
{
    const OrvelShellState& state = GetShellState();
    if (state.presentSuppressed || state.resigned)
        return;
    if (m_MainDisplay != nullptr)
        m_MainDisplay->present();
    if (m_LaunchUI.frameDrawn != nullptr)
        m_LaunchUI.frameDrawn(*this);
}

void OrvelNotifyGfxInited()
{
    if (OrvelAppController* app = OrvelAppController::Shared())
        app->callbackGfxInited();
}

void OrvelNotifyPresent(const void* presentRecord)
{
    if (OrvelAppController* app = OrvelAppController::Shared())
        app->callbackPresent(presentRecord);
}

void OrvelNotifyFramerateChange(int frameRate)
{
    if (OrvelAppController* app = OrvelAppController::Shared())
        app->callbackFramerateChange(frameRate);
}

int OrvelGetTargetFrameRate() { return ClampTargetFrameRateForDisplayLink(GetTargetFrameRate()); }

namespace
{
// The frame's statistics, filled for each presented frame; the shell does not read them.
struct PresentRecord
{
    PlayerFrameTimes frameTimes;
    int drawCalls = 0;
    int triangles = 0;
    int vertices = 0;
};
} // namespace

void OrvelPresentFrame()
{
    PresentRecord record;
    record.frameTimes = GetPlayerFrameTimes();
    if (IsGfxDevice())
    {
        const GfxDeviceStats& stats = GetGfxDevice().GetFrameStats();
        record.drawCalls = static_cast<int>(stats.drawCalls);
        record.triangles = static_cast<int>(stats.triangles);
        record.vertices = static_cast<int>(stats.vertices);
    }
    OrvelNotifyPresent(&record);
}

void OrvelUpdateInput()
{
    // Paused: no input. Running: the motion sensors are read and the touches between the last
    // two ticks become the frame's snapshot (with the emulated mouse and the game controllers);
    // the keys, mouse and joysticks of the input feed and the window come in the player loop's
    // input step.
    if (GetPlayerPause() != kPlayerRunning)
        return;
    ShellUpdateInput();
}

void OrvelPlayerLoop()
{
    if (GetPlayerPause() != kPlayerRunning)
        return;
    PlayerLoop();
    // A quit the scripts asked for ends the run after this frame (OrvelPlayerQuitRequested).
}

bool OrvelCreateGfxDevice()
{
    // The main display's context: the device's drawing surface, of the command line's size, made
    // for OpenGL ES 3.0 when the player settings allow it (targetGlesGraphics -1 or above 1),
    // falling back to 2.0; --gles picks one.
    GfxDeviceOptions options;
    if (!GetGfxDeviceOptionsFromCommandLine(options))
        return false;
    if (options.glesVersion == 0)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        const int target = settings != nullptr ? settings->m_TargetGlesGraphics : -1;
        if (!(target == -1 || target > 1))
            options.glesVersion = 2;
    }
    if (!StartGraphicsDevice(&options))
        return false;
    DisplayConnection* main = DisplayManager::Exists() ? DisplayManager::Instance().mainDisplay() : nullptr;
    if (main != nullptr)
        main->adoptMainContext(GetGfxDisplaySurface());
    return true;
}
