// The app's screens at launch as the delegate shows them: the splash screen and the loading
// indicator (Classes/UI), the launch services (Classes/LaunchServices), the app's own screens over
// the engine view, and the window's overlay drawn over each presented frame.

#include "Classes/OrvelAppController.h"

#include <memory>

#include "Classes/EngineView/Orientation.h"
#include "Classes/GraphicsStartup.h"
#include "Classes/EngineView/OrvelView.h"
#include "Classes/LaunchServices/OrvelAppController+Services.h"
#include "Classes/Orvel/DisplayManager.h"
#include "Classes/Orvel/ShellState.h"
#include "Classes/ShellPlatform.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/Display/DisplaySurface.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Window.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"

#include <GLES3/gl3.h>

namespace
{
std::unique_ptr<OrvelAppControllerServices> s_Services;
// Whether the last composed overlay has a pixel that is not transparent (a clear overlay is not
// drawn: it would change nothing).
bool s_OverlayHasContent = false;
// Whether this frame's overlay went into the back buffer at the present (then it is not drawn
// over the system buffer again after it).
bool s_OverlayComposedAtPresent = false;

int ConvertForSplash(int interfaceOrientation) { return ConvertToEngineOrientation(interfaceOrientation); }

void OrientForSplash(UIViewController* controller, UIView* view, int orientation) { OrientView(controller, view, orientation); }

void AddStatusBarForSplash(UIViewController* controller)
{
    if (controller != nullptr)
        AddStatusBarMethodsToController(*controller);
}

void LaunchServices(OrvelAppController& app)
{
    // The saved preferences are reset or seeded and the app's storyboard registered before
    // anything else of the launch reads them.
    OrvelAppControllerServices::Load();
    OrvelAppServicesHost host;
    host.isApplicationActive = [] { return !GetShellState().resigned; };
    host.getRootView = [&app] { return app.rootView(); };
    host.getSystemVersion = [] { return GetShellSystemVersion(); };
    host.getPreferredLanguages = [] { return std::vector<std::string> {"en"}; };
    s_Services = std::make_unique<OrvelAppControllerServices>(host);
    OrvelAppControllerServices::SetFinishLaunchTime();
    OrvelAppControllerServices::ActivateUsageReports();
    s_Services->ApplicationDidFinishLaunchingWithOptions_iOS(PropertyList::MakeDictionary());
}

// The backend client's background saves end before the engine's clean-up.
void TerminateLaunchServices()
{
    OrvelAppControllerServices::Terminate();
    s_Services.reset();
}

void ShowSplash(UIWindow* window)
{
    SplashOrientationServices services;
    services.convertToEngineOrientation = &ConvertForSplash;
    services.orientView = &OrientForSplash;
    services.addStatusBarMethods = &AddStatusBarForSplash;
    SetSplashOrientationServices(services);
    ShowSplashScreen(window);
}

int LoadingIndicatorStyle()
{
    const PropertyList& style = GetMainBundle().ObjectForInfoDictionaryKey("Orvel_LoadingActivityIndicatorStyle");
    return style.IsNone() ? -1 : static_cast<int>(style.AsInteger(-1));
}

void ShowAppScreens(OrvelAppController&, UIWindow* window)
{
    if (s_Services != nullptr)
        s_Services->ShowGameUI_iOS(window);
}

// Lays the window out and composes it (advancing its clock by a frame); notes whether it has a
// pixel that is not transparent.
UIWindow::Overlay ComposeWindowOverlay(UIWindow& window)
{
    window.Advance(1.0 / 60.0);
    const UIWindow::Overlay overlay = window.Compose(GetMainScreen().scale);
    if (overlay.changed && overlay.rgba != nullptr)
    {
        s_OverlayHasContent = false;
        const size_t bytes = static_cast<size_t>(overlay.width) * static_cast<size_t>(overlay.height) * 4u;
        for (size_t i = 3; i < bytes; i += 4)
            if (overlay.rgba[i] != 0)
            {
                s_OverlayHasContent = true;
                break;
            }
    }
    return overlay;
}

// The engine's back buffer of the present, bound: its framebuffer (0: the system buffer) and size.
struct PresentBackBuffer
{
    RenderingSurface* surface = nullptr;
    unsigned framebuffer = 0;
    int width = 0;
    int height = 0;
};
bool BindPresentBackBuffer(PresentBackBuffer& out)
{
    OrvelAppController* app = OrvelAppController::Shared();
    DisplayConnection* main = app != nullptr ? app->mainDisplay() : nullptr;
    DisplaySurface* back = GetGfxDisplaySurface();
    if (main == nullptr || back == nullptr)
        return false;
    back->BindBackBuffer();
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    const RenderingSurface& surface = main->surface;
    out.surface = &main->surface;
    out.framebuffer = static_cast<unsigned>(bound);
    out.width = back->GetWidth();
    out.height = back->GetHeight();
    if (bound != 0 && out.framebuffer == surface.engineFB)
    {
        out.width = static_cast<int>(surface.targetW);
        out.height = static_cast<int>(surface.targetH);
    }
    else if (bound != 0 && out.framebuffer == surface.systemFB)
    {
        out.width = static_cast<int>(surface.systemW);
        out.height = static_cast<int>(surface.systemH);
    }
    return true;
}

// Whether this present is of a frame run while the engine is paused (its picture is the kept one).
bool s_PausedFramePresent = false;

// A frame while the engine is paused: the engine's last picture, kept at the present of the frame
// that paused it, goes back into the back buffer, so the present shows it under the overlay.
bool RedrawPausedFrame()
{
    PresentBackBuffer back;
    if (!BindPresentBackBuffer(back) || !DrawKeptPicture(*back.surface, back.framebuffer, back.width, back.height))
        return false;
    s_PausedFramePresent = true;
    return true;
}

// The present path's overlay: after the app's capture, before the frame's screenshots, into the
// engine's back buffer (so --screenshot shows the views). The texture is uploaded only when the
// overlay changed. A frame after which the engine stands paused (a modal screen opened in it)
// leaves its picture, without the overlay, for the paused frames to present.
void DrawWindowOverlayAtPresent()
{
    OrvelAppController* app = OrvelAppController::Shared();
    UIWindow* window = app != nullptr ? app->window() : nullptr;
    const bool pausedFrame = s_PausedFramePresent;
    s_PausedFramePresent = false;
    PresentBackBuffer back;
    if (window == nullptr || !BindPresentBackBuffer(back))
        return;
    if (!pausedFrame && GetPlayerPause() != kPlayerRunning)
        KeepFramebufferPicture(*back.surface, back.framebuffer, back.width, back.height);
    else if (!pausedFrame)
        ForgetKeptPicture();
    const UIWindow::Overlay overlay = ComposeWindowOverlay(*window);
    s_OverlayComposedAtPresent = true;
    if (!s_OverlayHasContent && !overlay.changed)
        return;
    if (back.framebuffer == 0)
        DrawOverlayOnRenderingSurface(*back.surface, overlay.rgba, overlay.width, overlay.height, overlay.changed);
    else
        DrawOverlayIntoFramebuffer(*back.surface, overlay.rgba, overlay.width, overlay.height, overlay.changed, back.framebuffer,
                                   back.width, back.height);
}

void DrawWindowOverlay(OrvelAppController& app)
{
    // Composited at the present already: not drawn twice.
    if (s_OverlayComposedAtPresent)
    {
        s_OverlayComposedAtPresent = false;
        return;
    }
    UIWindow* window = app.window();
    DisplayConnection* main = app.mainDisplay();
    if (window == nullptr || main == nullptr)
        return;
    const UIWindow::Overlay overlay = ComposeWindowOverlay(*window);
    if (s_OverlayHasContent || overlay.changed)
        DrawOverlayOnRenderingSurface(main->surface, overlay.rgba, overlay.width, overlay.height, overlay.changed);
}
} // namespace

void PresentLaunchFrame(OrvelAppController& app)
{
    DisplayConnection* main = app.mainDisplay();
    UIWindow* window = app.window();
    PlayerLoopServices& loop = GetPlayerLoopServices();
    if (main == nullptr || window == nullptr || main->surface.systemFB == 0 || loop.devicePresent == nullptr)
        return;
    // The splash alone on black, through the present path without counting as a frame.
    OrvelShellState& state = GetShellState();
    state.presentSuppressed = true;
    {
        ContextGuard guard(main->surface.context);
        glBindFramebuffer(GL_FRAMEBUFFER, main->surface.systemFB);
        glViewport(0, 0, static_cast<GLsizei>(main->surface.systemW), static_cast<GLsizei>(main->surface.systemH));
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const UIWindow::Overlay overlay = window->Compose(GetMainScreen().scale);
        DrawOverlayOnRenderingSurface(main->surface, overlay.rgba, overlay.width, overlay.height, true);
    }
    loop.devicePresent();
    state.presentSuppressed = false;
}

OrvelLaunchUI GetOrvelLaunchUI()
{
    OrvelLaunchUI ui;
    ui.launchServices = &LaunchServices;
    ui.showSplashScreen = &ShowSplash;
    ui.hideSplashScreen = &HideSplashScreen;
    ui.showActivityIndicator = &ShowActivityIndicator;
    ui.hideActivityIndicator = &HideActivityIndicator;
    ui.loadingActivityIndicatorStyle = &LoadingIndicatorStyle;
    ui.showGameUI = &ShowAppScreens;
    ui.frameDrawn = &DrawWindowOverlay;
    SetPresentOverlay(&DrawWindowOverlayAtPresent);
    SetPausedFrameRedraw(&RedrawPausedFrame);
    ui.terminateLaunchServices = &TerminateLaunchServices;
    return ui;
}
