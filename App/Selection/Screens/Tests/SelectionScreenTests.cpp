/*
 * Drives the settings screen and the shop status request as a user and a server would.
 * SelectionScreenTest opens the screen on a saved dancer and stage, presses its buttons and moves
 * time on with Advance, because results such as the delegate's answer come only when an animation
 * has run. ShopStatusTest makes whole requests against a loopback server and waits for the
 * request's thread before it reads the outcome. Save data, the static file host, the wait step and
 * the shop manager are shared by the whole process, so tests put the values they need in place
 * first.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "App/Main/LabelWithBlurShadow.h"
#include "App/Main/LaunchWebPage.h"
#include "App/Main/MainButtons.h"
#include "App/Main/SecondaryScreens.h"
#include "App/Selection/Screens/Settings00ViewController.h"
#include "App/Selection/Screens/ShopStatusManager.h"
#include "App/Selection/Views/TestSupport/SelectionFixture.h"
#include "Platform/Net/TestSupport/LoopbackHTTPServer.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
// Keeps the argument of each doneSettingsView call in order, so one comparison checks both the
// answer and how often it came: {true} means a single yes, an empty list no answer yet.
struct RecordingDelegate : CSettings00ViewDelegate
{
    int started = 0;
    std::vector<bool> done;
    void startSettingsView() override { ++started; }
    void doneSettingsView(bool decided) override { done.push_back(decided); }
};

class SelectionScreenTest : public SelectionFixture
{
protected:
    UIWindow m_Window {UIRect::Make(0, 0, 320, 480)};
    std::shared_ptr<UIView> m_RootView = std::make_shared<UIView>(UIRect::Make(0, 0, 320, 480));
    std::shared_ptr<CNavigationController> m_Navigation;
    std::shared_ptr<CSettings00ViewController> m_Screen;
    RecordingDelegate m_Delegate;

    void SetUp() override
    {
        SelectionFixture::SetUp();
        // The 320 x 480 screen makes the controller choose the small layout, which
        // PanelsFollowTheFrontDancer relies on for its frames and picture names.
        GetMainScreen().bounds = UIRect::Make(0, 0, 320, 480);
        auto controller = std::make_shared<UIViewController>();
        controller->SetView(m_RootView);
        m_Window.SetRootViewController(controller);
        m_Window.MakeKeyAndVisible();
        m_Clock = &m_Window;
    }
    void TearDown() override
    {
        WaitForEggSounds();
        SelectionFixture::TearDown();
    }
    // Opens the settings screen on the given dancer and stage. The names are saved before the
    // controller is made, since the carousels start on the saved keys, and the delegate is set
    // before the view appears, so that the startSettingsView call is counted.
    void Open(const char* dancer, const char* stage)
    {
        CSaveData& save = CSaveData::sharedInstance();
        save.setSaveData(std::string_view(dancer), kSaveDataCharacterMainNameKey);
        save.setSaveData(std::string_view(stage), kSaveDataStageNameKey);
        save.setSaveData(true, kSaveDataTipsShopKey);
        CapturedReports quiet; // the damaged extension's line
        // Also fills m_Screen, so the test holds the screen itself next to the navigation
        // controller that shows it.
        m_Navigation = MakeSettingsNavigationController(&m_Screen);
        m_Navigation->setSettingsViewDelegate(&m_Delegate);
        m_RootView->AddSubview(m_Navigation->GetView());
        m_Navigation->viewWillAppear();
        m_Navigation->viewDidAppear();
        Advance(0.5);
    }
};

TEST_F(SelectionScreenTest, DecidingSavesBothKeysThenReportsYesOnce)
{
    Open("Alpaca0000", "MirrorHall0000");
    EXPECT_EQ(m_Delegate.started, 1);
    EXPECT_EQ(m_Screen->characterSelect()->currentKey(), "Alpaca0000");
    EXPECT_EQ(m_Screen->stageSelect()->currentKey(), "MirrorHall0000");
    // Moves from the saved "MirrorHall0000" to the first stage, "EqualizerW0000", so the save
    // below can only come from the new choice.
    m_Screen->stageSelect()->setSelectionIndex(0);
    m_Screen->onDecideButton();
    m_Screen->onDecideButton(); // the jump is running: ignored
    CSaveData& save = CSaveData::sharedInstance();
    // No time has passed since the press: the choice and the "used" marks are saved at once, and
    // only the report to the delegate waits for the jump.
    EXPECT_EQ(save.getSaveDataStringForKey(kSaveDataCharacterMainNameKey), "Alpaca0000");
    EXPECT_EQ(save.getSaveDataStringForKey(kSaveDataStageNameKey), "EqualizerW0000");
    EXPECT_TRUE(save.getSaveDataBoolForKey("prefix_used_character_Alpaca0000"));
    EXPECT_TRUE(save.getSaveDataBoolForKey("prefix_used_stage_EqualizerW0000"));
    EXPECT_TRUE(m_Delegate.done.empty()) << "YES only once the jump has run";
    Advance(1.0);
    // A single entry also shows that the second press started no second jump.
    ASSERT_EQ(m_Delegate.done, std::vector<bool> {true});
    EXPECT_TRUE(m_Screen->isClosed());
    EXPECT_EQ(m_Navigation->GetView()->GetSuperview(), nullptr);
    EXPECT_NEAR(m_Screen->characterSelect()->tileAt(0)->GetAlpha(), 0.0f, 1e-4) << "the tile stays at the jump's last frame";
}

// A screen released while its views are still in the window: the window's clock goes on ticking
// them and no longer reaches the screen (the sanitizer pass sees a tick of the released screen).
TEST_F(SelectionScreenTest, AScreenReleasedWhileItsViewsStayInTheWindowIsNoLongerTicked)
{
    Open("Alpaca0000", "MirrorHall0000");
    // A weak pointer watches the screen without keeping it alive.
    const std::weak_ptr<CSettings00ViewController> screen = m_Screen;
    // Held on its own, so the views outlive both controllers.
    const std::shared_ptr<UIView> views = m_Navigation->GetView();
    m_Navigation.reset();
    m_Screen.reset();
    // Both strong references are gone, so expiry shows that the views do not own the screen.
    ASSERT_TRUE(screen.expired());
    ASSERT_EQ(views->GetSuperview(), m_RootView.get());
    Advance(0.5);
}

TEST_F(SelectionScreenTest, CancelSavesNothingAndAnEmptyCarouselCannotDecide)
{
    Open("Alpaca0000", "MirrorHall0000");
    // The tiles are built from availableKeys in willAppear, so emptying the list shows only after
    // the second call.
    m_Screen->stageSelect()->availableKeys.clear();
    m_Screen->stageSelect()->willAppear();
    m_Screen->onDecideButton();
    Advance(1.0);
    EXPECT_TRUE(m_Delegate.done.empty()) << "no stage tile: deciding does nothing";
    // The dancer could have been decided, yet nothing of it is saved: a decision is taken for both
    // carousels or for neither.
    EXPECT_FALSE(CSaveData::sharedInstance().checkForKey("prefix_used_character_Alpaca0000"));

    m_Screen->stageSelect()->availableKeys = {"EqualizerW0000", "MirrorHall0000"};
    m_Screen->stageSelect()->willAppear();
    // Selects a stage other than the saved one, so that a cancel which saved anyway would show up
    // in the checks below.
    m_Screen->stageSelect()->setSelectionIndex(0);
    m_Screen->cancelButton();
    Advance(1.0);
    EXPECT_EQ(m_Delegate.done, std::vector<bool> {false});
    EXPECT_EQ(CSaveData::sharedInstance().getSaveDataStringForKey(kSaveDataStageNameKey), "MirrorHall0000");
    EXPECT_FALSE(CSaveData::sharedInstance().checkForKey("prefix_used_stage_EqualizerW0000"));
}

TEST_F(SelectionScreenTest, ThreeTapsBreakTheEggAndDecidingOnAnEggIsRefused)
{
    Open("Marmot0000", "EqualizerW0000");
    CImageScrollView& dancers = *m_Screen->characterSelect();
    COverImageView* egg = dancers.currentImageView();
    ASSERT_NE(egg, nullptr);
    // eggState does not simply count up: 1 is the whole egg, 2 and 3 follow the first and second
    // tap, and 0 means there is no egg left.
    ASSERT_EQ(egg->eggState, 1);
    m_Screen->onDecideButton();
    ASSERT_NE(m_Screen->currentAlert(), nullptr);
    EXPECT_EQ(m_Screen->currentAlert()->GetMessage(), "Break an Egg");
    EXPECT_TRUE(m_Screen->currentAlert()->IsVisible());
    m_Screen->currentAlert()->DismissWithClickedButtonIndex(0);
    Advance(1.0);
    EXPECT_TRUE(m_Delegate.done.empty()) << "the screen stays";

    // A tapped stage tile while the dancer is in its egg: the alert, and the tile's darkness back to 0.
    m_Screen->touchesImage(*m_Screen->stageSelect()->currentImageView());
    // The tapped tile stays darkened while the alert is up and is cleared only when the alert is
    // dismissed.
    EXPECT_EQ(m_Screen->stageSelect()->currentImageView()->darkness(), 0.6f);
    m_Screen->currentAlert()->DismissWithClickedButtonIndex(0);
    EXPECT_EQ(m_Screen->stageSelect()->currentImageView()->darkness(), 0.0f);

    // Two touches without time between them count as one, so the state below is 2 and not 3.
    m_Screen->touchesImage(*egg);
    m_Screen->touchesImage(*egg); // during the level: ignored
    Advance(0.5);
    EXPECT_EQ(egg->eggState, 2);
    EXPECT_NE(egg->eggImage()->GetImage()->GetPath().find("egg-g_01.png"), std::string::npos) << "a gift egg's pictures";
    m_Screen->touchesImage(*egg);
    Advance(0.5);
    EXPECT_EQ(egg->eggState, 3);
    // Leaving and coming back shows the whole egg again: only the broken egg is saved.
    dancers.willAppear();
    EXPECT_EQ(dancers.currentImageView()->eggState, 1);
    // Fetched again because willAppear sets the tiles up anew, and the pointer from before may no
    // longer be the front one.
    egg = dancers.currentImageView();
    // Two taps, each with time for its level, take the new egg from 1 through 2 to 3. The third
    // tap, below, breaks it.
    for (int tap = 0; tap < 2; ++tap)
    {
        m_Screen->touchesImage(*egg);
        Advance(0.5);
    }
    m_Screen->touchesImage(*egg);
    // Long enough to be inside the breaking animation but not past it; the 2.0 s below run it to
    // the end.
    Advance(1.3);
    EXPECT_TRUE(m_Screen->isEggAnimationNow) << "the flash";
    m_Screen->touchesImage(*egg); // a fourth tap does nothing
    {
        // Opened just around the end of the animation, so the line found was written in that
        // stretch.
        CapturedReports reports;
        Advance(2.0);
        EXPECT_TRUE(reports.Contains("animation end."));
    }
    EXPECT_FALSE(m_Screen->isEggAnimationNow);
    EXPECT_EQ(egg->eggState, 0);
    EXPECT_EQ(CSaveData::sharedInstance().getSaveDataStringForKey("prefix_egg_character_Marmot0000"), "OPEN");
    ASSERT_NE(egg->GetImage(), nullptr);
    EXPECT_NE(egg->GetImage()->GetPath().find("select_marmot.png"), std::string::npos) << "the dancer stands where the egg was";
    // The same dancer that was refused as an egg is now accepted. The list holds only this one
    // answer, so the refused attempt never reached the delegate.
    m_Screen->onDecideButton();
    Advance(1.0);
    EXPECT_EQ(m_Delegate.done, std::vector<bool> {true});
}

TEST_F(SelectionScreenTest, PanelsFollowTheFrontDancer)
{
    // Starts with values that none of the texts contain, to show that a text with too few numbers
    // leaves the rectangle untouched. A fifth number is ignored.
    UIRect rect = UIRect::Make(9, 9, 9, 9);
    EXPECT_FALSE(CGRectFromNSString("1,2,3", rect));
    EXPECT_EQ(rect, UIRect::Make(9, 9, 9, 9));
    EXPECT_TRUE(CGRectFromNSString("1,2.5,3,4,5", rect));
    EXPECT_EQ(rect, UIRect::Make(1, 2.5f, 3, 4));
    EXPECT_EQ(UIColorFromNSString("FF0000"), UIColor::RGBA(1, 0, 0, 1));
    // Eight digits carry the alpha in the last pair: 0x80 is 128, and 128 / 255 is about 0.502.
    // Six digits, as above, mean fully opaque.
    const UIColor half = UIColorFromNSString("00FF0080");
    EXPECT_EQ(half.g, 1.0f);
    EXPECT_NEAR(half.a, 0.502f, 0.001f);
    // Width alone does not decide: 320 appears with both answers. The sizes that count as small
    // are the ones with a height of 1.5 times the width, 320 x 480 and 640 x 960.
    for (const auto& [size, small] : std::vector<std::pair<UISize, bool>> {
             {{320, 480}, true}, {{320, 568}, false}, {{768, 1024}, false}, {{640, 960}, true}})
        EXPECT_EQ(CSettings00ViewController::uses3_5InchLayout(size), small) << size.width << "x" << size.height;

    Open("Alpaca0000", "EqualizerW0000");
    ASSERT_TRUE(m_Screen->is3_5Inch);
    EXPECT_FALSE(m_Screen->descriptionLabel()->IsHidden());
    EXPECT_EQ(m_Screen->descriptionLabel()->GetText(), "A dancer");
    EXPECT_EQ(m_Screen->descriptionLabel()->GetFrame(), UIRect::Make(0, 408, 320, 20)) << "\"1,2,3\" keeps the default";
    EXPECT_EQ(m_Screen->descriptionLabel()->GetStyle().color, UIColor::RGBA(1, 0, 0, 1));
    EXPECT_FALSE(m_Screen->detailButtonView()->IsHidden());
    EXPECT_EQ(m_Screen->detailButtonView()->GetFrame(), UIRect::Make(8, 295, 128, 128)) << "the small layout reads \"Rect3.5\"";
    EXPECT_EQ(m_Screen->detailFileName(), "page_alpaca");
    EXPECT_FALSE(m_Screen->balloonLabel()->IsHidden()) << "the tip beside the button";
    EXPECT_NE(m_Screen->stageBackgroundImage()->GetImage()->GetPath().find("stage_select_equalizer_i4S.png"), std::string::npos);

    // A dancer without "Detail": the button slides out and stays hidden.
    m_Screen->characterSelect()->willAppearSelect("random");
    // The change is reported to the screen by hand, as the carousel would do it; the panels follow
    // from this call.
    m_Screen->imageScrollViewChangeItem(*m_Screen->characterSelect(), "random", m_Screen->characterSelect()->currentImageView());
    Advance(0.3);
    EXPECT_TRUE(m_Screen->detailButtonView()->IsHidden());
    EXPECT_TRUE(m_Screen->descriptionLabel()->IsHidden());

    // The detail page: "command:close" closes it, other commands do nothing, web links go outside.
    std::vector<std::string> opened;
    // Replaces the way out to the browser, so links are recorded and nothing is opened.
    m_Screen->openURL = [&](const std::string& url) { opened.push_back(url); };
    m_Screen->detailButton();
    EXPECT_TRUE(CSaveData::sharedInstance().getSaveDataBoolForKey(kSaveDataTipsDancerDetailKey));
    ASSERT_NE(m_Screen->webViewController(), nullptr);
    // True lets the page load in the web view, false stops it. A tapped web link is stopped and
    // handed to openURL, while the same address not reached by a tap loads in place.
    EXPECT_TRUE(m_Screen->webViewShouldStartLoad("about:blank", true));
    EXPECT_TRUE(m_Screen->webViewShouldStartLoad("https://example.org/", false)) << "not a tapped link";
    EXPECT_FALSE(m_Screen->webViewShouldStartLoad("https://example.org/", true));
    EXPECT_EQ(opened, std::vector<std::string> {"https://example.org/"});
    // An unknown command is stopped too but leaves the page open; only "command:close" takes the
    // web view controller away.
    EXPECT_FALSE(m_Screen->webViewShouldStartLoad("command:other", true));
    EXPECT_NE(m_Screen->webViewController(), nullptr);
    EXPECT_FALSE(m_Screen->webViewShouldStartLoad("command:close", true));
    EXPECT_EQ(m_Screen->webViewController(), nullptr);
}

// Runs requests without real waiting: the step set here counts instead of sleeping, so a full
// reachability wait passes in no time and its length can be checked as a number.
class ShopStatusTest : public SelectionFixture
{
protected:
    void SetUp() override
    {
        SelectionFixture::SetUp();
        CShopStatusManager::setNetworkWaitStep([this] { ++m_Steps; });
    }
    void TearDown() override
    {
        // First of all: the thread may be inside checkNetwork with its own copy of the step, which
        // captures this fixture. Clearing the step alone would not stop that copy from running.
        CShopStatusManager::sharedInstance().waitForRequest();
        CShopStatusManager::setNetworkWaitStep(nullptr);
        CLaunchWebPage::setStaticFileHost("");
        WaitForEggSounds();
        SelectionFixture::TearDown();
    }
    // One whole request; the shop's state after it.
    CShopStatusManager& Request()
    {
        CShopStatusManager& shop = CShopStatusManager::sharedInstance();
        // The manager lives as long as the process and keeps the version it last read, which may
        // come from another test's bundle.
        shop.reloadAppVersion();
        CapturedReports quiet;
        shop.requestShopStatusFromServer();
        EXPECT_TRUE(shop.isCheckingNow());
        EXPECT_FALSE(shop.isSuccessGetShopStatus()) << "no status while a request runs";
        // After this the thread has ended, so the caller may read the results, and may change the
        // server's reply for the next request.
        shop.waitForRequest();
        EXPECT_FALSE(shop.isCheckingNow());
        return shop;
    }
    // Atomic because the step runs on the request's thread while the test reads the count on its
    // own.
    std::atomic<int> m_Steps {0};
};

TEST_F(ShopStatusTest, TheAddressFollowsTheVersionTimesAHundred)
{
    // The trailing slash is on purpose: the address below must not contain a double one.
    CLaunchWebPage::setStaticFileHost("https://files.example.org/");
    EXPECT_EQ(CShopStatusManager::statusAddress(), "https://files.example.org/miravo/Shop/Status/ShopStatus0129_ja.json") << "1.3 gives 129";
    // The new version shows in the address without reloadAppVersion, because the address reads the
    // bundle itself.
    WriteVersion("1.0");
    EXPECT_EQ(CShopStatusManager::statusAddress(), "https://files.example.org/miravo/Shop/Status/ShopStatus0100_ja.json");
    // Without a "JSON Suffix" entry the suffix is empty, but the underscore before it stays in the
    // file name.
    Write("Localizable.strings.plist", Plist(""));
    SetMainBundlePath((m_Root / "bundle").string());
    EXPECT_EQ(CShopStatusManager::statusAddress(), "https://files.example.org/miravo/Shop/Status/ShopStatus0100_.json");
    // In single precision 1.8 is about 1.79999995, so a hundred times it stays just under 180 and
    // truncates to 179. 1.2 reads slightly high instead, and ten times it gives 12.
    EXPECT_EQ(CShopStatusManager::fileNumber("1.8"), 179);
    EXPECT_EQ(CShopStatusManager::versionTimesTen(std::string("1.2")), 12);
}

TEST_F(ShopStatusTest, ResultsFailuresAndAVersionThatSurvivesThem)
{
    // The server's handler holds status and body by reference, so assigning to them changes the
    // next reply without a new server.
    std::string status = "200 OK";
    std::string body = R"({"APP_VERSION": "1.2", "ALL_STATUS": -2, "ENTRY_VERSION": "7",
        "CONTENTS_STATUS": [{"KEY": "org.orvel.marmot", "STATUS": 0, "EXPIRE_DATE": "Unlimited"}, {"KEY": "org.orvel.marmot", "STATUS": -1}]})";
    std::vector<std::string> targets;
    LoopbackHTTPServer server([&](const LoopbackHTTPServer::Request& request) {
        targets.push_back(request.target);
        return LoopbackHTTPServer::Reply(status, body);
    });
    CLaunchWebPage::setStaticFileHost(server.URL(""));
    // Request returns the shared manager, so this reference also shows the state after the later
    // requests in the loop.
    CShopStatusManager& shop = Request();
    ASSERT_TRUE(shop.isSuccessGetShopStatus());
    EXPECT_EQ(targets, std::vector<std::string> {"/miravo/Shop/Status/ShopStatus0129_ja.json"});
    EXPECT_EQ(shop.appStoreVersionIntValue(), 12);
    EXPECT_TRUE(shop.isLatestVersion()) << "13 against 12";
    EXPECT_EQ(shop.getAllStatus(), -2);
    EXPECT_EQ(shop.getEntryVersion(), 7) << "a number sent as text";
    // An ASSERT, since the next line dereferences the result. The key is in the document twice,
    // with the statuses 0 and -1.
    ASSERT_NE(shop.getShopContentsDictionary("org.orvel.marmot"), nullptr);
    EXPECT_EQ((*shop.getShopContentsDictionary("org.orvel.marmot"))["STATUS"], 0) << "the first record wins";
    EXPECT_EQ(shop.getShopContentsDictionary("org.orvel.none"), nullptr);

    struct Failure
    {
        const char* status;
        const char* body;
    };
    // Among the cases are a 404 whose body would decode, valid JSON that is an array, and a text
    // that breaks off in the middle of a key.
    for (const Failure& failure : std::vector<Failure> {{"404 Not Found", "{}"}, {"200 OK", "[1, 2]"}, {"200 OK", "{\"APP"}, {"500 Oops", "{}"}})
    {
        status = failure.status;
        body = failure.body;
        Request();
        EXPECT_FALSE(shop.isSuccessGetShopStatus()) << failure.status << " " << failure.body;
        // The first request had left -2 here, so 0 shows that the old dictionary is gone and not
        // merely hidden.
        EXPECT_EQ(shop.getAllStatus(), 0);
        EXPECT_EQ(shop.appStoreVersionIntValue(), 12) << "the announced version survives failures";
    }
}

TEST_F(ShopStatusTest, AnUnreachableHostEndsWithoutAStatus)
{
    // The .invalid domain is reserved and never resolves, so the wait uses up its whole budget.
    CLaunchWebPage::setStaticFileHost("http://unreachable.invalid");
    m_Steps = 0;
    CShopStatusManager& shop = Request();
    EXPECT_FALSE(shop.isSuccessGetShopStatus());
    EXPECT_EQ(m_Steps.load(), 50) << "ten seconds in 0.2 s steps";
    // With no host there is no address to ask for, so the request ends without a status whatever
    // the reachability wait says.
    CLaunchWebPage::setStaticFileHost("");
    Request();
    EXPECT_FALSE(shop.isSuccessGetShopStatus());
}

TEST_F(SelectionScreenTest, TheCatalogueButtonReportsAFailedStatusAndComesBack)
{
    // A step that returns at once, so the request's thread does not sleep while the test waits for
    // it.
    CShopStatusManager::setNetworkWaitStep([] {});
    LoopbackHTTPServer server([](const LoopbackHTTPServer::Request&) { return LoopbackHTTPServer::Reply("404 Not Found", ""); });
    CLaunchWebPage::setStaticFileHost(server.URL(""));
    Open("Alpaca0000", "EqualizerW0000");
    {
        CapturedReports quiet;
        m_Screen->shopButton();
        // Checked before any time passes: the button is locked and the indicator is up from the
        // press itself, which keeps a second press from starting another request.
        EXPECT_FALSE(m_Screen->buttonShop()->IsEnabled());
        EXPECT_NE(m_Screen->indicatorViewController(), nullptr);
        // The thread has to finish first; the short Advance then gives the screen the time to
        // notice the end of the request and put up its alert.
        CShopStatusManager::sharedInstance().waitForRequest();
        Advance(0.1);
    }
    ASSERT_NE(m_Screen->currentAlert(), nullptr);
    EXPECT_EQ(m_Screen->currentAlert()->GetMessage(), "Enter Shop Failed Error");
    EXPECT_EQ(m_Screen->currentAlert()->GetTitle(), "Store Error");
    EXPECT_TRUE(m_Screen->buttonShop()->IsEnabled());
    EXPECT_EQ(m_Screen->indicatorViewController(), nullptr);
    // This fixture's TearDown does not touch the wait step or the host, so both are put back here
    // for the tests that follow.
    CShopStatusManager::setNetworkWaitStep(nullptr);
    CLaunchWebPage::setStaticFileHost("");
}
} // namespace
