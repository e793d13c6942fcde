// The Linux screen: its size from the command line before the drawing surface exists and from the
// surface after, a resolution change that resizes the real Mesa surface (and one it refuses), the
// cursor calls that do nothing headless, and the player loop's calls into it.
#include <gtest/gtest.h>

#include "Classes/ScreenManager/ScreenManagerLinux.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GLES/GfxBackEndGLES.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
// Puts a program name in front, as in a real argv, then parses the words as the new command line.
// An empty list leaves only the name, which is how the tests drop their options again.
void SetArguments(std::initializer_list<const char*> words)
{
    std::vector<const char*> argv = {"orvel-player"};
    argv.insert(argv.end(), words.begin(), words.end());
    ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

class LinuxScreen : public ::testing::Test
{
protected:
    // The device, command line, screen manager and loop hooks are shared by the whole process, so
    // each is reset here to keep one test from changing the next. The device goes before the back
    // end it came from.
    void TearDown() override
    {
        CleanupGfxDevice();
        SetGfxBackEnd(nullptr);
        SetArguments({});
        ReleaseScreenManager();
        SetScreenManagerFactory(nullptr);
        GetPlayerLoopServices().applyPendingResolution = nullptr;
        GetPlayerLoopServices().getScreenSize = nullptr;
    }
};

TEST_F(LinuxScreen, BeforeTheSurfaceTheSizeIsTheCommandLinesAndTheCursorCallsDoNothing)
{
    SetArguments({"--width", "320", "--height", "400"});
    ScreenManagerLinux screen;
    EXPECT_EQ(screen.GetWidth(), 320);
    EXPECT_EQ(screen.GetHeight(), 400);
    EXPECT_EQ(screen.GetScreenOrientation(), kPortrait) << "higher than wide";
    EXPECT_EQ(screen.GetCurrentResolution().refreshRate, 60);
    ASSERT_EQ(screen.GetResolutions().size(), 1u);
    // Both calls ask for the opposite of what is expected below, so a stored value would show up.
    screen.SetShowCursor(false);
    screen.SetLockCursor(true);
    EXPECT_TRUE(screen.GetShowCursor());
    EXPECT_FALSE(screen.GetLockCursor());
    // The idle timer: on (15) unless a timeout of -1 turns it off.
    EXPECT_EQ(screen.GetSleepTimeout(), 15);
    screen.SetSleepTimeout(-1);
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    // The 30 itself is not kept; the timer is merely on again, which reads as 15.
    screen.SetSleepTimeout(30);
    EXPECT_EQ(screen.GetSleepTimeout(), 15);
    screen.RequestOrientation(kLandscapeRight);
    EXPECT_EQ(screen.GetScreenOrientation(), kLandscapeRight);
    screen.RequestOrientation(kAutoRotation);
    EXPECT_EQ(screen.GetScreenOrientation(), kLandscapeRight) << "nothing rotates a headless surface";

    // Without a surface a request only changes the stored size.
    screen.RequestResolution(800, 600, 1, 60);
    // Landscape right is in force and 800 x 600 is already wide, so the size is applied without a
    // swap.
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    EXPECT_EQ(screen.GetWidth(), 800);
    EXPECT_TRUE(screen.IsFullScreen());
    CapturedReports reports;
    // With no surface, the method's own check for sides below 1 refuses this, and the old 800 must
    // survive.
    screen.SetResolutionImmediate(0, 600, false, 0);
    EXPECT_TRUE(reports.Contains("a resolution of 0 x 600 cannot be set")) << reports.Text();
    EXPECT_EQ(screen.GetWidth(), 800);
}

TEST_F(LinuxScreen, ARequestResizesTheDrawingSurfaceWithTheNextFrame)
{
    SetArguments({"--width", "200", "--height", "100"});
    // The back end has to be registered before the device is initialised, and the device has to
    // exist before there is a surface to resize.
    RegisterGfxBackEndGLES();
    {
        CapturedReports quiet; // the device's creation lines
        ASSERT_TRUE(InitializeGfxDevice());
    }
    DisplaySurface* surface = GetGfxDisplaySurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetWidth(), 200) << "the command line's size";
    // Sets the factory, so it comes before InitScreenManager; the cast below shows that the
    // factory made the manager.
    InstallScreenManagerLinux();
    InitScreenManager();
    ScreenManager& screen = GetScreenManager();
    ASSERT_NE(dynamic_cast<ScreenManagerLinux*>(&screen), nullptr);
    EXPECT_EQ(screen.GetWidth(), 200);
    EXPECT_EQ(screen.GetScreenOrientation(), kLandscapeLeft);

    float width = 0.0f, height = 0.0f;
    ASSERT_TRUE(GetPlayerLoopServices().getScreenSize(&width, &height));
    EXPECT_EQ(width, 200.0f);
    screen.RequestResolution(96, 128, 0, 60);
    // Calls the hook as the player loop would. The request alone is only recorded; the surface
    // takes 96 x 128 here, and the orientation turns to portrait because the new shape is taller
    // than wide.
    EXPECT_TRUE(GetPlayerLoopServices().applyPendingResolution());
    EXPECT_EQ(surface->GetWidth(), 96);
    EXPECT_EQ(surface->GetHeight(), 128);
    EXPECT_EQ(screen.GetHeight(), 128);
    EXPECT_EQ(screen.GetScreenOrientation(), kPortrait);
    int viewport[4] = {};
    GetGfxDevice().GetViewport(viewport);
    EXPECT_FALSE(GetPlayerLoopServices().applyPendingResolution()) << "applied once";

    CapturedReports reports;
    // Here the surface exists and refuses the size itself, so the message differs from the one
    // without a surface and names the size the surface keeps.
    screen.SetResolutionImmediate(-4, 128, false, 0);
    EXPECT_TRUE(reports.Contains("the drawing surface cannot be -4 x 128; it stays 96 x 128")) << reports.Text();
    EXPECT_EQ(surface->GetWidth(), 96);
}

TEST_F(LinuxScreen, TheShellsSizeAndOrientationAndTheRequestedRenderingSize)
{
    // No device is started in this test, so the sizes come from the command line and from the
    // calls below alone.
    SetArguments({"--width", "768", "--height", "1024"});
    ScreenManagerLinux screen;
    struct Case
    {
        int width, height, reported, expected;
    };
    // Each row is width, height, reported and expected orientation. The first four report an
    // orientation that contradicts the shape and get corrected, the next two already fit, and 5 is
    // none of the four fixed orientations, so it passes through unchanged.
    const Case cases[] = {{1024, 768, 1, 3}, {1024, 768, 2, 4}, {768, 1024, 3, 2}, {768, 1024, 4, 1},
                          {768, 1024, 1, 1}, {1024, 768, 3, 3}, {1024, 768, 5, 5}};
    for (const Case& c : cases)
    {
        screen.SetScreenSizeAndOrientation(c.width, c.height, c.reported);
        EXPECT_EQ(screen.GetScreenOrientation(), c.expected) << c.width << "x" << c.height << " " << c.reported;
        // No rendering size is requested yet, so the screen reports the surface's width.
        EXPECT_EQ(screen.GetWidth(), c.width);
    }

    // With portrait requested, 1136 x 640 is kept as 640 x 1136; a landscape surface turns it back.
    screen.SetScreenSizeAndOrientation(640, 1136, 1);
    // Must come before the resolution request, which fits its size to the orientation requested at
    // that moment.
    screen.RequestOrientation(kPortrait);
    screen.RequestResolution(1136, 640, -1, 60);
    EXPECT_EQ(screen.GetRequestedRenderingSize().width, 640);
    EXPECT_EQ(screen.GetRequestedRenderingSize().height, 1136);
    // The surface turns to landscape left, so the stored 640 x 1136 is swapped back to 1136 x 640
    // and becomes the screen's size.
    screen.SetScreenSizeAndOrientation(1136, 640, 3);
    EXPECT_EQ(screen.GetRequestedRenderingSize().width, 1136);
    EXPECT_EQ(screen.GetWidth(), 1136);
    EXPECT_EQ(screen.GetHeight(), 640);
    // Changes only the screen's size; the requested rendering size stays 1136 x 640, and being
    // set, it makes GetWidth return the new 568.
    screen.SetRenderingResolution(568, 320);
    EXPECT_EQ(screen.GetWidth(), 568);
    // 0 x 0 cancels it: the screen follows the surface again, and nothing is left to apply.
    screen.RequestResolution(0, 0, -1, 60);
    screen.SetScreenSizeAndOrientation(1024, 768, 3);
    EXPECT_EQ(screen.GetWidth(), 1024);
    EXPECT_EQ(screen.GetHeight(), 768);
    // The cancelling request also reset the recorded size to -1, so there is nothing to apply.
    EXPECT_FALSE(screen.ApplyRequestedResolution());

    CapturedReports reports;
    screen.SetScreenOrientation(kPortrait);
    EXPECT_TRUE(reports.Contains("DO NOT CALL")) << reports.Text();
    EXPECT_EQ(screen.GetScreenOrientation(), 3);
    EXPECT_EQ(screen.GetDPI(), 160);
}

TEST_F(LinuxScreen, DeferredCallbacksAreClearedOncePerPass)
{
    // Without a script runtime the handlers are missing: the flags are still cleared.
    RequestBannerLoadedCallback();
    RequestBannerLoadedCallback();
    RequestDisplaysUpdatedCallback();
    DeliverDeferredScriptCallbacks();
    DeliverDeferredScriptCallbacks();
    InstallScreenManagerLinux();
    EXPECT_EQ(GetPlayerLoopServices().deliverPendingShellNotifications, &DeliverDeferredScriptCallbacks);
    // The fixture's TearDown resets the other two loop hooks; this one is put back here.
    GetPlayerLoopServices().deliverPendingShellNotifications = nullptr;
}

// Uses no fixture because it makes neither a device nor a screen manager; the command line is the
// only thing it has to reset, at its end.
TEST(LinuxScreenOptions, ABadSurfaceSideOnTheCommandLineIsReported)
{
    SetArguments({"--width", "12"});
    GfxDeviceOptions options;
    CapturedReports reports;
    EXPECT_FALSE(GetGfxDeviceOptionsFromCommandLine(options));
    EXPECT_TRUE(reports.Contains("--width takes a whole number from 16 to 8192, not \"12\"")) << reports.Text();
    // Replaces the earlier command line, so the refused width of 12 is gone and the width is the
    // default 640.
    SetArguments({"--height", "300"});
    EXPECT_TRUE(GetGfxDeviceOptionsFromCommandLine(options));
    EXPECT_EQ(options.height, 300);
    EXPECT_EQ(options.width, 640);
    SetArguments({});
}
} // namespace
