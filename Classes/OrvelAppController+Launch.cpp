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

// The present path's overlay: after the app's capture, before the frame's screenshots, into the
// engine's back buffer (so --screenshot shows the views). The texture is uploaded only when the
// overlay changed.
void DrawWindowOverlayAtPresent()
{
    OrvelAppController* app = OrvelAppController::Shared();
    UIWindow* window = app != nullptr ? app->window() : nullptr;
    DisplayConnection* main = app != nullptr ? app->mainDisplay() : nullptr;
    DisplaySurface* back = GetGfxDisplaySurface();
    if (window == nullptr || main == nullptr || back == nullptr)
        return;
    const UIWindow::Overlay overlay = ComposeWindowOverlay(*window);
    s_OverlayComposedAtPresent = true;
    if (!s_OverlayHasContent && !overlay.changed)
        return;
    back->BindBackBuffer();
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    const RenderingSurface& surface = main->surface;
    int width = back->GetWidth(), height = back->GetHeight();
    if (bound != 0 && static_cast<unsigned>(bound) == surface.engineFB)
    {
        width = static_cast<int>(surface.targetW);
        height = static_cast<int>(surface.targetH);
    }
    else if (bound != 0 && static_cast<unsigned>(bound) == surface.systemFB)
    {
        width = static_cast<int>(surface.systemW);
        height = static_cast<int>(surface.systemH);
    }
    if (bound == 0)
        DrawOverlayOnRenderingSurface(main->surface, overlay.rgba, overlay.width, overlay.height, overlay.changed);
    else
        DrawOverlayIntoFramebuffer(main->surface, overlay.rgba, overlay.width, overlay.height, overlay.changed,
                                   static_cast<unsigned>(bound), width, height);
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
    ui.terminateLaunchServices = &TerminateLaunchServices;
    return ui;
}
