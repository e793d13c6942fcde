#pragma once
// The Linux screen: the engine's screen manager over the headless drawing surface of the
// graphics back end. Its size is the surface's (the command line's --width and --height, 640 x 480
// by default, before the surface exists); a resolution change resizes the surface; the cursor
// calls do nothing (there is no pointer to show, hide or lock headless) and full screen is a
// stored flag. Orientation follows the surface's shape (landscape left when it is at least as
// wide as high, else portrait); an orientation request other than automatic rotation is taken at
// once, since nothing rotates a headless surface.
//
// Main thread only.

#include "Runtime/Textures/ScreenManager.h"

class ScreenManagerLinux : public ScreenManager
{
public:
    ScreenManagerLinux();
    ~ScreenManagerLinux() override;

    // Resizes the surface (a size it refuses is reported and the old one kept) and stores the
    // full-screen flag.
    void SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override;
    std::vector<ScreenResolution> GetResolutions() const override;
    ScreenResolution GetCurrentResolution() const override;
    // Records the request (a size of 0 or less cancels the rendering resolution instead), then
    // keeps it as the rendering size, made to fit the requested orientation (the current one when
    // automatic rotation is requested).
    void RequestResolution(int width, int height, int fullScreen, int refreshRate) override;
    // -1 while the application's idle timer (SystemInfo.h) is disabled, else 15; a timeout of -1
    // disables it, any other enables it.
    int GetSleepTimeout() const override;
    void SetSleepTimeout(int timeout) override;
    int GetWidth() const override;
    int GetHeight() const override;
    // The device's dots per inch (DeviceScreenDPI).
    int GetDPI() const override;
    // Also makes the rendering size fit the orientation asked for.
    void RequestOrientation(int orientation) override;
    int GetScreenOrientation() const override { return m_Orientation; }
    // Only the shell sets the orientation (SetScreenSizeAndOrientation): this prints a warning
    // and changes nothing.
    void SetScreenOrientation(int orientation) override;

    // The shell's report of the surface's size and the content orientation: the orientation is
    // corrected by the surface's shape (portrait on a wide surface is landscape left, upside down
    // landscape right, landscape left on a tall surface upside down, landscape right portrait),
    // a requested rendering size is made to fit it, and the screen takes the rendering size where
    // one is requested, the surface's elsewhere.
    void SetScreenSizeAndOrientation(int width, int height, int orientation);
    // The shell drew the surface at a rendering resolution: the screen is that size, and so is
    // the render manager's window.
    void SetRenderingResolution(int width, int height);
    ScreenResolution GetRequestedRenderingSize() const { return {m_RenderingWidth, m_RenderingHeight, 0}; }

    // Swaps (width, height) when they do not fit the orientation (1 and 2 want height >= width, 3
    // and 4 width >= height; every size fits other values); true when it swapped.
    static bool MakeSizeFit(int& width, int& height, int orientation);

    // The refresh rate the player paces its frames at.
    static constexpr int kRefreshRate = 60;

private:
    bool HasRenderingSize() const { return m_RenderingWidth >= 1 && m_RenderingHeight >= 1; }

    int m_SurfaceWidth = 0;
    int m_SurfaceHeight = 0;
    int m_RenderingWidth = -1;
    int m_RenderingHeight = -1;
};

// Native code raises these between frames; the player loop's next pass (its shell
// notifications, after the time update) calls the scripts' static handler once per raised flag,
// in this order: Display.FireDisplaysUpdated, ADBannerView.FireBannerWasClicked and
// FireBannerWasLoaded, ADInterstitialAd.FireInterstitialWasLoaded. A handler the scripts do not
// have is skipped; every flag is cleared.
void RequestDisplaysUpdatedCallback();
void RequestBannerClickedCallback();
void RequestBannerLoadedCallback();
void RequestInterstitialLoadedCallback();
void DeliverDeferredScriptCallbacks();

// The factory the shell registers (SetScreenManagerFactory), and its player-loop and start-up
// calls: the pending resolution applied each frame and the screen size for the cursor test, the
// orientations of the player settings at launch.
ScreenManager* CreateScreenManagerLinux();
void InstallScreenManagerLinux();
void StartScreenOrientations();
