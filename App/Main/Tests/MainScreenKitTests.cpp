// The main screen on the view kit: its layout file's parts found and connected, touches on the
// window reaching the screen's recognisers (or a bar's button instead), the overlay showing the
// bars and the song line, and a missing layout file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "App/Main/LabelWithBlurShadow.h"
#include "App/Main/MainScreenKit.h"
#include "App/Main/MainScreenLayout.h"
#include "App/Main/MainViewController.h"
#include "App/Main/SecondaryScreens.h"
#include "App/Selection/SaveData.h"
#include "Classes/InputFeed/InputFeedGestures.h"
#include "Classes/InputFeed/InputFeed.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
// A small "Main": a top bar with one button, a bottom bar with the forward button, the song line.
constexpr char kMainLayoutFixture[] = R"({"view": {"class": "UIView", "frame": [0, 0, 320, 480], "subviews": [
    {"class": "CLabelScrollView", "frame": [10, 56, 300, 24], "tag": 7003},
    {"class": "CUpperBarView", "frame": [0, 0, 320, 50], "tag": 7001, "background": [0, 0, 0.5, 1],
     "subviews": [{"class": "UIButton", "frame": [0, 0, 44, 40], "tag": 7014}]},
    {"class": "CLowerBarView", "frame": [0, 430, 320, 50], "tag": 7002, "background": [0, 0, 0.5, 1],
     "subviews": [{"class": "UIButton", "frame": [0, 0, 44, 40], "tag": 7025}]}]}})";

class MainScreenKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_Data / "Layouts");
        SetDataFolderPath(m_Data.Path());
        CSaveData::sharedInstance().removeAll();
        CSaveData::sharedInstance().setSaveData(true, kSaveDataDoneIntroductionKey);
        main().ResetForTests();
    }
    void TearDown() override
    {
        CMainScreenKit::shared().uninstall();
        main().ResetForTests();
        m_Window.reset();
        CSaveData::sharedInstance().removeAll();
        SetDataFolderPath("");
    }
    void Show(const char* layout)
    {
        if (layout != nullptr)
            std::ofstream(m_Data / "Layouts/Main.layout") << layout;
        m_Window = std::make_unique<UIWindow>(UIRect::Make(0, 0, 320, 480));
        auto controller = std::make_shared<UIViewController>();
        m_Window->SetRootViewController(controller);
        m_Window->MakeKeyAndVisible();
        const std::shared_ptr<UIView>& view = controller->GetView();
        CMainScreenKit::shared().install(view);
        main().setMainView(view);
        main().viewDidLoad();
        main().viewWillAppear();
        main().viewDidAppear();
        // The bars settle and the title sequence (3.02 s) ends.
        for (int frame = 0; frame < 170; ++frame)
            main().advance(frame * 0.02);
    }
    void Tap(float x, float y)
    {
        m_Window->SendTouch(1, kUITouchPhaseBegan, {x, y});
        m_Window->AdvanceTouchClock(0.05);
        m_Window->SendTouch(1, kUITouchPhaseEnded, {x, y});
        m_Window->AdvanceTouchClock(0.5);
    }
    static CMainViewController& main() { return CMainViewController::sharedInstance(); }

    TemporaryFolder m_Data;
    std::unique_ptr<UIWindow> m_Window;
};

TEST_F(MainScreenKitTest, TheLayoutsPartsAreConnectedAndATapOnTheStageOrOnAButtonGoesWhereItShould)
{
    Show(kMainLayoutFixture);
    CMainScreenKit& kit = CMainScreenKit::shared();
    ASSERT_NE(kit.upperBar(), nullptr);
    ASSERT_NE(kit.lowerBar(), nullptr);
    ASSERT_NE(kit.songLabel(), nullptr);
    EXPECT_EQ(main().control(kMainControlUpperBar), kit.upperBar());
    EXPECT_EQ(main().control(kMainControlForward), kit.part(kMainLayoutForwardTag));
    EXPECT_FALSE(kit.part(kMainLayoutForwardTag)->IsHidden()) << "shown by the normal button mask";

    const size_t before = main().lastMessages().size();
    Tap(160, 240);
    ASSERT_EQ(main().lastMessages().size(), before + 1);
    EXPECT_EQ(main().lastMessages().back(), "Main-view-Tap-Single:0.500000,0.500000");

    // The forward button takes its tap: no tap message (without music it only clicks).
    UIView* forward = kit.part(kMainLayoutForwardTag);
    const UIPoint centre = forward->ConvertPointToWindow({forward->GetBounds().size.width / 2, forward->GetBounds().size.height / 2});
    Tap(centre.x, centre.y);
    EXPECT_EQ(main().lastMessages().size(), before + 1) << main().lastMessages().back();
}

TEST_F(MainScreenKitTest, TheOverlayShowsTheBarsAndTheSongLine)
{
    Show(kMainLayoutFixture);
    const auto inkIn = [&](const UIRect& rect) {
        const UIWindow::Overlay overlay = m_Window->Compose(1.0f);
        int bright = 0;
        for (int y = static_cast<int>(rect.origin.y); y < static_cast<int>(rect.origin.y + rect.size.height); ++y)
            for (int x = static_cast<int>(rect.origin.x); x < static_cast<int>(rect.origin.x + rect.size.width); ++x)
            {
                const uint8_t* p = overlay.rgba + (static_cast<size_t>(y) * overlay.width + x) * 4;
                bright += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
            }
        return bright;
    };
    const UIWindow::Overlay overlay = m_Window->Compose(1.0f);
    ASSERT_EQ(overlay.width, 320);
    // The bars' blue at the top and bottom edges, the stage clear between them.
    const auto at = [&](int x, int y) { return overlay.rgba + (static_cast<size_t>(y) * overlay.width + x) * 4; };
    EXPECT_GT(at(300, 10)[2], 100) << "the top bar";
    EXPECT_GT(at(300, 470)[2], 100) << "the bottom bar";
    EXPECT_EQ(at(160, 300)[3], 0) << "the stage shows through";
    const UIRect line = UIRect::Make(10, 56, 300, 24);
    EXPECT_EQ(inkIn(line), 0) << "no song yet";
    main().informationViewWithTitle("First Light", "Orvel Ensemble", "");
    EXPECT_GT(inkIn(line), 50) << "the title in the marquee";
}

TEST_F(MainScreenKitTest, WithoutItsLayoutFileTheScreenHasNoBarsButStillHearsTheStage)
{
    CapturedReports reports;
    Show(nullptr);
    EXPECT_EQ(CMainScreenKit::shared().upperBar(), nullptr);
    EXPECT_TRUE(reports.Contains("Main.layout")) << reports.Text();
    Tap(160, 240);
    EXPECT_EQ(main().lastMessages().back(), "Main-view-Tap-Single:0.500000,0.500000");
    // A damaged file: the same, with the loader's error.
    CMainScreenKit::shared().uninstall();
    main().ResetForTests();
    Show("{\"view\": {\"class\": ");
    EXPECT_EQ(CMainScreenKit::shared().upperBar(), nullptr);
}
// The menu button's segue: the storyboard "Settings" gives the container, which covers the main
// view while the main view's recognisers are off; its dismissal puts them back.
struct AppearingNavigation : CNavigationController
{
    int appeared = 0;
    void viewDidAppear() override { ++appeared; }
};

TEST_F(MainScreenKitTest, TheSettingsSegueCoversTheMainViewUntilItIsDismissed)
{
    Show(kMainLayoutFixture);
    CMainScreenKit& kit = CMainScreenKit::shared();
    {
        CapturedReports reports;
        kit.presentSettingsView();
        EXPECT_FALSE(kit.isSettingsViewShown()) << "no storyboard: nothing";
    }
    std::shared_ptr<AppearingNavigation> made;
    RegisterStoryboard("Settings", [&] {
        made = std::make_shared<AppearingNavigation>();
        return std::static_pointer_cast<UIViewController>(made);
    });
    kit.presentSettingsView();
    ASSERT_TRUE(kit.isSettingsViewShown());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->appeared, 1);
    EXPECT_EQ(made->settingsViewDelegate(), &main()) << "the segue's preparation";
    EXPECT_EQ(main().lastMessages().back(), "ToolBarItem:StartSettingsView");
    // A drag over the screen (the main view's pan would report it).
    const auto drag = [this] {
        m_Window->SendTouch(1, kUITouchPhaseBegan, {60, 240});
        for (int step = 1; step <= 4; ++step)
        {
            m_Window->AdvanceTouchClock(0.05);
            m_Window->SendTouch(1, kUITouchPhaseMoved, {60.0f + 30.0f * step, 240});
        }
        m_Window->SendTouch(1, kUITouchPhaseEnded, {180, 240});
        m_Window->AdvanceTouchClock(0.5);
    };
    const size_t before = main().lastMessages().size();
    drag();
    EXPECT_EQ(main().lastMessages().size(), before) << "a drag on the screen is not the main screen's while it is up";
    made->dismiss();
    EXPECT_FALSE(kit.isSettingsViewShown());
    EXPECT_EQ(made->GetView()->GetSuperview(), nullptr);
    drag();
    EXPECT_GT(main().lastMessages().size(), before) << "the recognisers are back";
    RegisterStoryboard("Settings", nullptr);
}

// The input file's two-finger swipe, as its fingers reach the window, is the screen's swipe:
// one message with the side it went to and where the first finger came down, no pan.
TEST_F(MainScreenKitTest, TheInputFilesSwipeIsTheScreensSwipe)
{
    Show(kMainLayoutFixture);
    const InputFeedScript script = ParseInputFeed("swipe 60 240 260 240\nswipe 260 240 60 240\n", "swipe.input");
    ASSERT_EQ(script.lines.size(), 2u);
    const std::string expected[] = {"Main-view-Swipe-Right:", "Main-view-Swipe-Left:"};
    for (size_t i = 0; i < 2; ++i)
    {
        const size_t before = main().lastMessages().size();
        ApplyGestureFeedChanges(script.lines[i]);
        m_Window->AdvanceTouchClock(0.5);
        std::vector<std::string> sent(main().lastMessages().begin() + static_cast<std::ptrdiff_t>(before), main().lastMessages().end());
        ASSERT_EQ(sent.size(), 1u) << (sent.empty() ? std::string("nothing") : sent.front());
        EXPECT_EQ(sent[0].rfind(expected[i], 0), 0u) << sent[0];
        EXPECT_EQ(m_Window->GetActiveTouchCount(), 0);
    }
}
} // namespace
