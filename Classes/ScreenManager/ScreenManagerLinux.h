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
    int GetSleepTimeout() const override { return m_SleepTimeout; }
    void SetSleepTimeout(int timeout) override { m_SleepTimeout = timeout; }
    int GetWidth() const override;
    int GetHeight() const override;
    int GetDPI() const override { return kDPI; }
    void RequestOrientation(int orientation) override;
    int GetScreenOrientation() const override { return m_Orientation; }
    void SetScreenOrientation(int orientation) override { m_Orientation = orientation; }

    // The refresh rate the player paces its frames at.
    static constexpr int kRefreshRate = 60;
    static constexpr int kDPI = 96;

private:
    int m_SleepTimeout = -1;
};

// The factory the shell registers (SetScreenManagerFactory), and its player-loop and start-up
// calls: the pending resolution applied each frame and the screen size for the cursor test, the
// orientations of the player settings at launch.
ScreenManager* CreateScreenManagerLinux();
void InstallScreenManagerLinux();
void StartScreenOrientations();
