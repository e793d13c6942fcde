#include "Classes/ScreenManager/ScreenManagerLinux.h"

#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"

namespace
{
int OrientationOfShape(int width, int height) { return width >= height ? kLandscapeLeft : kPortrait; }
} // namespace

ScreenManagerLinux::ScreenManagerLinux()
{
    // Before the device exists the surface's size is the one the command line asks for.
    GfxDeviceOptions options;
    {
        // A bad value is the device start-up's to report; the defaults stand in until then.
        GfxDeviceOptions read;
        if (GetGfxDeviceOptionsFromCommandLine(read))
            options = read;
    }
    m_Width = options.width;
    m_Height = options.height;
    m_Orientation = OrientationOfShape(GetWidth(), GetHeight());
}

ScreenManagerLinux::~ScreenManagerLinux() = default;

void ScreenManagerLinux::SetResolutionImmediate(int width, int height, bool fullScreen, int /*refreshRate*/)
{
    m_FullScreen = fullScreen;
    if (width == GetWidth() && height == GetHeight())
        return;
    DisplaySurface* surface = GetGfxDisplaySurface();
    if (surface == nullptr)
    {
        if (width < 1 || height < 1)
        {
            ORVEL_ERROR("Screen: a resolution of %d x %d cannot be set; the screen stays %d x %d", width, height, m_Width, m_Height);
            return;
        }
        m_Width = width;
        m_Height = height;
    }
    else if (!ResizeGfxDisplaySurface(width, height))
    {
        ORVEL_ERROR("Screen: the drawing surface cannot be %d x %d; it stays %d x %d", width, height, surface->GetWidth(),
                    surface->GetHeight());
        return;
    }
    m_Orientation = OrientationOfShape(GetWidth(), GetHeight());
}

std::vector<ScreenResolution> ScreenManagerLinux::GetResolutions() const { return {GetCurrentResolution()}; }

ScreenResolution ScreenManagerLinux::GetCurrentResolution() const { return {GetWidth(), GetHeight(), kRefreshRate}; }

int ScreenManagerLinux::GetWidth() const
{
    const DisplaySurface* surface = GetGfxDisplaySurface();
    return surface != nullptr && surface->IsCreated() ? surface->GetWidth() : m_Width;
}

int ScreenManagerLinux::GetHeight() const
{
    const DisplaySurface* surface = GetGfxDisplaySurface();
    return surface != nullptr && surface->IsCreated() ? surface->GetHeight() : m_Height;
}

void ScreenManagerLinux::RequestOrientation(int orientation)
{
    ScreenManager::RequestOrientation(orientation);
    if (orientation >= kPortrait && orientation <= kLandscapeRight)
        m_Orientation = orientation;
}

ScreenManager* CreateScreenManagerLinux() { return new ScreenManagerLinux(); }

void InstallScreenManagerLinux()
{
    SetScreenManagerFactory(&CreateScreenManagerLinux);
    PlayerLoopServices& loop = GetPlayerLoopServices();
    loop.applyPendingResolution = [] {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr && screen->ApplyRequestedResolution();
    };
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
    if (screen == nullptr || settings == nullptr)
        return;
    screen->InitOrientationsFromPlayerSettings();
    // Automatic rotation (4) is asked for as such; the others through their mapping.
    if (settings->m_DefaultScreenOrientation == 4)
        screen->RequestOrientation(kAutoRotation);
    else
        screen->RequestOrientationFromSetting(settings->m_DefaultScreenOrientation);
}
