// The screen manager's base: resolution requests applied once per frame (the size part and the
// full-screen part each on its own), the screen size rounding, the orientation bits and the
// player settings' orientations, the cursor rules, and the lower-resolution blit texture.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/ScreenManager.h"

namespace
{
// A platform screen that records what the base asks of it.
class RecordingScreen : public ScreenManager
{
public:
    struct Immediate
    {
        int width, height;
        bool fullScreen;
        int refreshRate;
    };
    // Besides recording the call, this stores the new full-screen state itself, so that a later
    // request is measured against what was applied last.
    void SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override
    {
        immediate.push_back({width, height, fullScreen, refreshRate});
        m_FullScreen = fullScreen;
    }
    void SetShowCursor(bool show) override { shown.push_back(show); }
    void SetLockCursor(bool lock) override { locked.push_back(lock); }

    std::vector<Immediate> immediate;
    std::vector<bool> shown;
    std::vector<bool> locked;
};

// The rotation callback below captures nothing, so its count has to live outside the test.
int s_Reevaluations = 0;

TEST(ScreenManager, ARequestIsAppliedOnceWithTheNextFrame)
{
    RecordingScreen screen;
    EXPECT_FALSE(screen.ApplyRequestedResolution()) << "nothing pending";
    EXPECT_TRUE(screen.immediate.empty());

    // Two requests in one frame: only the second counts.
    screen.RequestResolution(800, 600, 0, 60);
    // The full-screen part is a number because it has three states: 1 for on, 0 for off and -1 for
    // no request.
    screen.RequestResolution(1024, 768, 1, 75);
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    ASSERT_EQ(screen.immediate.size(), 1u);
    EXPECT_EQ(screen.immediate[0].width, 1024);
    EXPECT_EQ(screen.immediate[0].height, 768);
    EXPECT_TRUE(screen.immediate[0].fullScreen);
    EXPECT_EQ(screen.immediate[0].refreshRate, 75);
    // Applying puts both parts back to -1, which is why the next call answers false.
    EXPECT_EQ(screen.GetRequestedResolution().width, -1);
    EXPECT_EQ(screen.GetRequestedFullScreen(), -1);
    EXPECT_FALSE(screen.ApplyRequestedResolution());

    // A size part of -1 is ignored; the full-screen part goes through its own path, and the other
    // pending values stay.
    screen.SetScreenSize(640.0f, 480.0f);
    // A width of -1 switches off the size part, but its height and rate stay stored. The
    // full-screen part differs from the current state, so it goes out alone, with rate 0 instead
    // of the 60 given here.
    screen.RequestResolution(-1, 768, 0, 60);
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    ASSERT_EQ(screen.immediate.size(), 2u);
    EXPECT_EQ(screen.immediate[1].width, 640) << "the full-screen change keeps the current size";
    EXPECT_FALSE(screen.immediate[1].fullScreen);
    EXPECT_EQ(screen.immediate[1].refreshRate, 0);
    EXPECT_EQ(screen.GetRequestedResolution().height, 768);
    EXPECT_EQ(screen.GetRequestedResolution().refreshRate, 60);
    EXPECT_EQ(screen.GetRequestedFullScreen(), -1);

    // The same full-screen state again changes nothing.
    screen.RequestResolution(-1, -1, 0, -1);
    // True means that a pending request was handled, not that anything changed: the screen gets no
    // third call.
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    EXPECT_EQ(screen.immediate.size(), 2u);
}

TEST(ScreenManager, SizesRoundOrientationBitsAreSetAloneAndTheBaseAnswersItsDefaults)
{
    ScreenManager screen;
    // Sizes go to the nearest whole number: 1023.6 becomes 1024 and 767.4 becomes 767. Cutting off
    // the fraction would give 1023.
    screen.SetScreenSize(1023.6f, 767.4f);
    EXPECT_EQ(screen.GetWidth(), 1024);
    EXPECT_EQ(screen.GetHeight(), 767);
    const ScreenResolution current = screen.GetCurrentResolution();
    EXPECT_EQ(current.width, 1024);
    EXPECT_EQ(current.refreshRate, 0);
    EXPECT_TRUE(screen.GetResolutions().empty());
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    EXPECT_TRUE(screen.GetShowCursor());
    EXPECT_FALSE(screen.GetLockCursor());
    EXPECT_FALSE(screen.GetStereoscopic3D());
    EXPECT_EQ(screen.GetScreenOrientation(), kPortrait);

    s_Reevaluations = 0;
    SetScreenRotationCall([] { ++s_Reevaluations; });
    for (const int bit : {kAutorotateToPortrait, kAutorotateToPortraitUpsideDown, kAutorotateToLandscapeLeft, kAutorotateToLandscapeRight})
        screen.SetIsOrientationEnabled(bit, true);
    screen.SetIsOrientationEnabled(kAutorotateToLandscapeLeft, false);
    // All four bits make 15; clearing the 4 leaves 11.
    EXPECT_EQ(screen.GetEnabledOrientations(), 1 | 2 | 8) << "only bit 4 cleared";
    // Four bits set and one cleared make five calls.
    EXPECT_EQ(s_Reevaluations, 5) << "each change lets the user interface rotate again";
    // The callback is process-wide, so it is taken out before other tests run.
    SetScreenRotationCall(nullptr);

    // Settings 3 and 4 both lead to kLandscapeLeft, so the setting cannot be recovered from the
    // requested orientation.
    const struct
    {
        int setting, requested;
    } settings[] = {{0, kPortrait}, {1, kPortraitUpsideDown}, {2, kLandscapeRight}, {3, kLandscapeLeft}, {4, kLandscapeLeft}};
    for (const auto& s : settings)
    {
        screen.RequestOrientationFromSetting(s.setting);
        EXPECT_EQ(screen.GetRequestedOrientation(), s.requested) << "setting " << s.setting;
    }
}

TEST(ScreenManager, CursorRulesReapplyTheCursorAndUnlockIt)
{
    RecordingScreen screen;
    // Changing the permission applies the cursor state again through the virtual call; the cursor
    // is shown by default, so true is recorded.
    screen.SetAllowCursorHide(true);
    EXPECT_TRUE(screen.GetAllowCursorHide());
    EXPECT_EQ(screen.shown, (std::vector<bool>{true})) << "the current cursor state applied again";
    screen.SetAllowCursorLock(true);
    EXPECT_TRUE(screen.locked.empty());
    // Granting the lock made no call, but withdrawing it must release the cursor, which is
    // recorded as a single false.
    screen.SetAllowCursorLock(false);
    EXPECT_FALSE(screen.GetAllowCursorLock());
    EXPECT_EQ(screen.locked, (std::vector<bool>{false}));
}

TEST(ScreenManager, TheLowerResolutionBlitTextureIsMadeOnceHiddenAndNamesTheShellsTexture)
{
    ScreenManager screen;
    // The object count taken here shows later that two requests made one object and that none is
    // left at the end.
    const int objects = Object::GetLoadedObjectCount();
    LowerResBlitTexture* texture = screen.GetLowerResBlitTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(screen.GetLowerResBlitTexture(), texture);
    EXPECT_EQ(Object::GetLoadedObjectCount(), objects + 1);
    EXPECT_EQ(texture->GetHideFlags(), 13);
    EXPECT_EQ(texture->GetDimension(), 2);
    EXPECT_FALSE(texture->HasMipMap());
    EXPECT_FALSE(texture->ExtractImage());
    // The object takes over the ID and size it is given; the texel size follows as one over the
    // height of 240.
    texture->SetTarget(77, 320, 240);
    EXPECT_EQ(texture->GetTextureID(), 77);
    EXPECT_EQ(texture->GetDataWidth(), 320);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 240.0f);
    Object::DestroySingleObject(texture);
    // The manager has to notice that its texture was destroyed and must not hand out the old
    // pointer.
    EXPECT_NE(screen.GetLowerResBlitTexture(), nullptr) << "made again once it is gone";
    // This fetches the replacement made just above and destroys it, which brings the count back to
    // the start.
    Object::DestroySingleObject(screen.GetLowerResBlitTexture());
    EXPECT_EQ(Object::GetLoadedObjectCount(), objects);
}

ScreenManager* MakeRecordingScreen() { return new RecordingScreen(); }

TEST(ScreenManager, TheProcessScreenIsThePlatformsBetweenInitAndRelease)
{
    // The test needs a process without a screen manager, so any test that makes one has to release
    // it.
    EXPECT_EQ(GetScreenManagerPtr(), nullptr);
    SetScreenManagerFactory(&MakeRecordingScreen);
    InitScreenManager();
    ASSERT_NE(GetScreenManagerPtr(), nullptr);
    // The cast succeeds only for the derived class, which tells the factory's screen from the
    // base.
    EXPECT_NE(dynamic_cast<RecordingScreen*>(GetScreenManagerPtr()), nullptr);
    ReleaseScreenManager();
    EXPECT_EQ(GetScreenManagerPtr(), nullptr);
    // The factory has to be cleared before the second Init, which then falls back to the base; it
    // also leaves none behind for later tests.
    SetScreenManagerFactory(nullptr);
    InitScreenManager();
    EXPECT_EQ(dynamic_cast<RecordingScreen*>(GetScreenManagerPtr()), nullptr) << "the base without a factory";
    ReleaseScreenManager();
}
} // namespace
