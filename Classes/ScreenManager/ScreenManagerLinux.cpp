/*
 * Keeps the screen's size and orientation for a player that draws to a headless surface. Three
 * sizes work together: the surface's, the requested rendering size, and m_Width and m_Height,
 * which the getters return while a rendering size is set or no created surface exists. A request
 * is recorded first and applied when the player loop calls the hook set by
 * InstallScreenManagerLinux, which has to run before the screen manager is created because it also
 * sets the factory. The same loop delivers the deferred script callbacks, held as one flag per
 * callback until the next pass.
 */
#include "Classes/ScreenManager/ScreenManagerLinux.h"

#include "Classes/Device/DeviceInfo.h"
#include "Classes/Device/SystemInfo.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"

namespace
{
// A square counts as landscape: 640 x 480 and 500 x 500 give landscape left, 320 x 400 gives
// portrait.
int OrientationOfShape(int width, int height) { return width >= height ? kLandscapeLeft : kPortrait; }

// The values index both s_DeferredCallbacks and the method table in
// DeliverDeferredScriptCallbacks, and their order is the order of delivery. A new callback goes
// before kDeferredCallbackCount and needs its entry in that table at the same position.
enum DeferredCallback
{
    kDisplaysUpdated,
    kBannerClicked,
    kBannerLoaded,
    kInterstitialLoaded,
    kDeferredCallbackCount,
};
bool s_DeferredCallbacks[kDeferredCallbackCount] = {};
} // namespace

ScreenManagerLinux::ScreenManagerLinux()
{
    // Before the device exists the surface's size is the one the command line asks for.
    GfxDeviceOptions options;
    {
        // A bad value is the device start-up's to report; the defaults stand in until then.
        GfxDeviceOptions read;
        // Parsing goes into a separate object that is copied only on success, so a command line
        // that fails half-way leaves no partly read values in options.
        if (GetGfxDeviceOptionsFromCommandLine(read))
            options = read;
    }
    m_Width = m_SurfaceWidth = options.width;
    m_Height = m_SurfaceHeight = options.height;
    // Goes through the getters because the surface may already exist when the manager is created;
    // its real shape then decides, not the size in the options.
    m_Orientation = OrientationOfShape(GetWidth(), GetHeight());
}

ScreenManagerLinux::~ScreenManagerLinux() = default;

void ScreenManagerLinux::SetResolutionImmediate(int width, int height, bool fullScreen, int /*refreshRate*/)
{
    // Stored before the size comparison, so a call that changes only the full-screen mode still
    // takes effect although it returns early below.
    m_FullScreen = fullScreen;
    if (width == GetWidth() && height == GetHeight())
        return;
    DisplaySurface* surface = GetGfxDisplaySurface();
    if (surface == nullptr)
    {
        // Without a surface there is nothing to refuse a bad size, so it is checked here;
        // otherwise ResizeGfxDisplaySurface decides.
        if (width < 1 || height < 1)
        {
            ORVEL_ERROR("Screen: a resolution of %d x %d cannot be set; the screen stays %d x %d", width, height, m_Width, m_Height);
            return;
        }
        m_Width = m_SurfaceWidth = width;
        m_Height = m_SurfaceHeight = height;
    }
    else if (!ResizeGfxDisplaySurface(width, height))
    {
        ORVEL_ERROR("Screen: the drawing surface cannot be %d x %d; it stays %d x %d", width, height, surface->GetWidth(),
                    surface->GetHeight());
        return;
    }
    if (surface != nullptr)
    {
        // Read back from the surface instead of copied from the arguments, so the stored size is
        // the one the surface really has.
        m_SurfaceWidth = surface->GetWidth();
        m_SurfaceHeight = surface->GetHeight();
    }
    if (HasRenderingSize())
    {
        // With a rendering size set the getters return m_Width and m_Height, so these must follow
        // it; without one the getters ask the surface directly.
        m_Width = m_RenderingWidth;
        m_Height = m_RenderingHeight;
    }
    // Comes last because the getters depend on the sizes stored above.
    m_Orientation = OrientationOfShape(GetWidth(), GetHeight());
}

std::vector<ScreenResolution> ScreenManagerLinux::GetResolutions() const { return {GetCurrentResolution()}; }

ScreenResolution ScreenManagerLinux::GetCurrentResolution() const { return {GetWidth(), GetHeight(), kRefreshRate}; }

int ScreenManagerLinux::GetWidth() const
{
    // A requested rendering size hides the surface's own size. Without one the live surface is
    // asked, and m_Width serves only while no surface has been created.
    if (HasRenderingSize())
        return m_Width;
    const DisplaySurface* surface = GetGfxDisplaySurface();
    return surface != nullptr && surface->IsCreated() ? surface->GetWidth() : m_Width;
}

int ScreenManagerLinux::GetHeight() const
{
    if (HasRenderingSize())
        return m_Height;
    const DisplaySurface* surface = GetGfxDisplaySurface();
    return surface != nullptr && surface->IsCreated() ? surface->GetHeight() : m_Height;
}

int ScreenManagerLinux::GetSleepTimeout() const { return IsIdleTimerEnabled() ? 15 : -1; }

// The number of seconds is not kept: any timeout but -1 only switches the timer on, so setting 30
// reads back as 15.
void ScreenManagerLinux::SetSleepTimeout(int timeout) { SetIdleTimerEnabled(timeout != -1); }

int ScreenManagerLinux::GetDPI() const { return static_cast<int>(DeviceScreenDPI()); }

bool ScreenManagerLinux::MakeSizeFit(int& width, int& height, int orientation)
{
    // Both comparisons accept equal sides, so a square is not swapped for either shape.
    const bool fits = orientation == kPortrait || orientation == kPortraitUpsideDown ? height >= width
                      : orientation == kLandscapeLeft || orientation == kLandscapeRight ? width >= height
                                                                                         : true;
    if (fits)
        return false;
    std::swap(width, height);
    return true;
}

void ScreenManagerLinux::RequestResolution(int width, int height, int fullScreen, int refreshRate)
{
    // The base class records the request first; the lines below then overwrite the recorded size,
    // either with -1 or with the fitted one.
    ScreenManager::RequestResolution(width, height, fullScreen, refreshRate);
    if (width <= 0 || height <= 0)
    {
        // Cancels the rendering resolution: the screen follows the surface again.
        m_RenderingWidth = width;
        // One side below 1 is enough to make HasRenderingSize false. Setting the requested size to
        // -1 withdraws what the base class has just recorded, so no resolution change is left to
        // apply.
        m_RenderingHeight = height;
        m_RequestedWidth = m_RequestedHeight = -1;
        m_Width = m_SurfaceWidth;
        m_Height = m_SurfaceHeight;
        return;
    }
    const int orientation = m_RequestedOrientation == kAutoRotation ? m_Orientation : m_RequestedOrientation;
    MakeSizeFit(width, height, orientation);
    // The fitted size replaces the recorded one as well, so the size applied later and the
    // rendering size agree. With landscape left in force, 600 x 800 is stored in both as 800 x
    // 600.
    m_RenderingWidth = m_RequestedWidth = width;
    m_RenderingHeight = m_RequestedHeight = height;
}

void ScreenManagerLinux::RequestOrientation(int orientation)
{
    ScreenManager::RequestOrientation(orientation);
    if (HasRenderingSize())
        MakeSizeFit(m_RenderingWidth, m_RenderingHeight, orientation);
    // Nothing rotates a headless surface: a fixed orientation is taken at once.
    if (orientation >= kPortrait && orientation <= kLandscapeRight)
        m_Orientation = orientation;
}

void ScreenManagerLinux::SetScreenOrientation(int /*orientation*/)
{
    PrintToConsole("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void ScreenManagerLinux::SetScreenSizeAndOrientation(int width, int height, int orientation)
{
    m_SurfaceWidth = width;
    m_SurfaceHeight = height;
    // The else-if chain corrects at most once, so a corrected value is not tested again. The
    // comparisons are strict: a square surface keeps the reported orientation. A 768 x 1024
    // surface reported as 4 becomes 1.
    if (orientation == kPortrait && height < width)
        orientation = kLandscapeLeft;
    else if (orientation == kPortraitUpsideDown && height < width)
        orientation = kLandscapeRight;
    else if (orientation == kLandscapeLeft && width < height)
        orientation = kPortraitUpsideDown;
    else if (orientation == kLandscapeRight && width < height)
        orientation = kPortrait;
    m_Orientation = orientation;
    // Uses the corrected orientation, so the rendering size ends up with the surface's shape, not
    // the reported one.
    if (HasRenderingSize())
        MakeSizeFit(m_RenderingWidth, m_RenderingHeight, orientation);
    m_Width = m_RenderingWidth > 0 ? m_RenderingWidth : width;
    m_Height = m_RenderingHeight > 0 ? m_RenderingHeight : height;
}

void ScreenManagerLinux::SetRenderingResolution(int width, int height)
{
    // The requested rendering size is left alone. GetWidth and GetHeight show the new values while
    // a rendering size is set or no surface is created.
    m_Width = width;
    m_Height = height;
    if (RenderManager* render = GetRenderManagerPtr())
        render->SetWindowRect(Rectf(0.0F, 0.0F, static_cast<float>(width), static_cast<float>(height)));
}

// A flag, not a counter: raising it several times before a pass gives one call.
void RequestDisplaysUpdatedCallback() { s_DeferredCallbacks[kDisplaysUpdated] = true; }
void RequestBannerClickedCallback() { s_DeferredCallbacks[kBannerClicked] = true; }
void RequestBannerLoadedCallback() { s_DeferredCallbacks[kBannerLoaded] = true; }
void RequestInterstitialLoadedCallback() { s_DeferredCallbacks[kInterstitialLoaded] = true; }

void DeliverDeferredScriptCallbacks()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    const CommonScriptingClasses* common = manager != nullptr ? &manager->GetCommonClasses() : nullptr;
    // Entries stay null when there is no scripting manager or the scripts lack the handler; the
    // loop below skips those but still clears their flags.
    ScriptingMethod* const methods[kDeferredCallbackCount] = {
        common != nullptr ? common->fireDisplaysUpdated : nullptr,
        common != nullptr ? common->fireBannerWasClicked : nullptr,
        common != nullptr ? common->fireBannerWasLoaded : nullptr,
        common != nullptr ? common->fireInterstitialWasLoaded : nullptr,
    };
    for (int i = 0; i < kDeferredCallbackCount; ++i)
    {
        const bool raised = s_DeferredCallbacks[i];
        // Cleared before the call, so a handler that raises its own flag again is called in the
        // next pass instead of losing the request. A flag further down the list raised by a
        // handler is still delivered in this pass.
        s_DeferredCallbacks[i] = false;
        if (raised && methods[i] != nullptr)
            ScriptingInvocation(methods[i]).Invoke();
    }
}

ScreenManager* CreateScreenManagerLinux() { return new ScreenManagerLinux(); }

void InstallScreenManagerLinux()
{
    SetScreenManagerFactory(&CreateScreenManagerLinux);
    PlayerLoopServices& loop = GetPlayerLoopServices();
    // The hooks look the manager up at each call and hold no pointer to it, so they can outlive
    // it; with no manager they return false.
    loop.applyPendingResolution = [] {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr && screen->ApplyRequestedResolution();
    };
    loop.deliverPendingShellNotifications = &DeliverDeferredScriptCallbacks;
    // On false the two outputs are left unwritten, so the caller must test the result before using
    // them.
    loop.getScreenSize = [](float* outWidth, float* outHeight) {
        const ScreenManager* screen = GetScreenManagerPtr();
        if (screen == nullptr)
            return false;
        *outWidth = static_cast<float>(screen->GetWidth());
        *outHeight = static_cast<float>(screen->GetHeight());
        return true;
    };
}

void StartScreenOrientations()
{
    ScreenManager* screen = GetScreenManagerPtr();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Needs both the manager and the player settings, so it must run after they exist; before that
    // it does nothing.
    if (screen == nullptr || settings == nullptr)
        return;
    screen->InitOrientationsFromPlayerSettings();
    // Automatic rotation (4) is asked for as such; the others through their mapping.
    if (settings->m_DefaultScreenOrientation == 4)
        screen->RequestOrientation(kAutoRotation);
    else
        screen->RequestOrientationFromSetting(settings->m_DefaultScreenOrientation);
}
