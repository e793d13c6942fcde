// The launch page (entry choice, address, fetch failures, the page's links and closing), the
// secondary screens (consent, web frame, settings container) and the title sequence.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "App/Main/MainViewController.h"
#include "App/Main/SecondaryScreens.h"
#include "App/Selection/SaveData.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Net/TestSupport/LoopbackHTTPServer.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace
{
double LaunchTestNow() { return 1800000000.0; } // 2027-01-15

// The defaults describe an entry that is current at the test clock: started in 2026, no end, kind
// 0. Tests change one property at a time to see it skipped. The address ends with the ID.
nlohmann::json LaunchEntry(long long id, const char* start = "2026-01-01T00:00:00+0900", const char* expire = "Unlimited", int kind = 0,
                     bool post = false)
{
    return {{"ID", id},         {"START_DATE", start},     {"EXPIRE_DATE", expire}, {"URL", "http://127.0.0.1/" + std::to_string(id)},
            {"POST_BTN", post}, {"HASHTAG", "#Tag$(CHARNAME)"}, {"THANKS_TEXT", {"Thanks", "OK"}}, {"KIND", kind}};
}

class LaunchRecordingHost : public CMainScreenHost
{
public:
    // Pausing, resuming and registering share one list, so a test can check their order as well as
    // their number.
    void pauseEngine(bool paused) override { events.push_back(paused ? "pause" : "resume"); }
    void openURL(const std::string& url) override { opened.push_back(url); }
    void registerForRemoteNotification() override { events.push_back("register"); }
    std::vector<std::string> events;
    std::vector<std::string> opened;
};

class LaunchPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bundle path, the saved data, the page's clock and the main controller are shared by
        // the whole process. Each is set to a known state here, and the old bundle path is kept
        // for TearDown.
        m_PreviousBundle = GetMainBundle().GetPath();
        fs::create_directories(m_Root / "bundle");
        SetMainBundlePath((m_Root / "bundle").string());
        CSaveData::sharedInstance().removeAll();
        CLaunchWebPage::setClockForTests(&LaunchTestNow);
        main().ResetForTests();
        main().setHost(&m_Host);
        m_View = std::make_shared<UIView>(UIRect::Make(0, 0, 320, 480));
        main().setMainView(m_View);
        // The screen is copied before its bounds change, since TearDown writes this copy back.
        m_Screen = GetMainScreen();
        GetMainScreen().bounds = UIRect::Make(0, 0, 320, 480);
    }
    void TearDown() override
    {
        // The controller was given a plain pointer to m_Host, so it is reset while the fixture's
        // members still exist.
        main().ResetForTests();
        CLaunchWebPage::setClockForTests(nullptr);
        CLaunchWebPage::setStaticFileHost("");
        SetMainBundlePath(m_PreviousBundle);
        CSaveData::sharedInstance().removeAll();
        GetMainScreen() = m_Screen;
    }
    static CMainViewController& main() { return CMainViewController::sharedInstance(); }
    CLaunchWebPage& page() { return main().launchWebPage(); }
    void WriteVersion(const char* version)
    {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a fetch reads the version from it.
        std::ofstream(m_Root / "bundle/Version.plist") << "<plist><dict><key>CFBundleShortVersionString</key><string>" << version
                                                       << "</string></dict></plist>";
    }
    // Runs the screen's clock in 0.05 s steps until the fetch ends (at most 3 s of real time).
    void RunFetch()
    {
        // 600 rounds of 5 ms make the 3 s limit. An empty outcome also keeps the loop going, which
        // covers the time before a fetch has begun or logged its result. The sleep gives the
        // server's reply real time to arrive, while the screen's clock runs ten times as fast.
        for (int i = 0; i < 600 && (page().isFetching() || page().lastOutcome().empty()); ++i)
        {
            m_Now += 0.05;
            main().advance(m_Now);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void Run(double seconds)
    {
        // No real time passes here, so this suits fades and timers but cannot wait for the
        // network. Adding up 0.02 is inexact, and round-off can add one step to longer runs.
        for (double t = 0; t < seconds; t += 0.02)
        {
            m_Now += 0.02;
            main().advance(m_Now);
        }
    }
    int Choose(const nlohmann::json& entries)
    {
        bool button = false;
        // Each successful search also saves what was shown, so calling this twice with the same
        // entries gives the next page, not the same one. The button flag is dropped.
        return page().searchIndexOfValidEntry(entries, &button);
    }

    // The folder must be declared before m_Root, because members are initialised in order of
    // declaration and m_Root takes its path from it.
    TemporaryFolder m_Folder;
    fs::path m_Root = m_Folder.Path();
    std::string m_PreviousBundle;
    LaunchRecordingHost m_Host;
    std::shared_ptr<UIView> m_View;
    UIScreen m_Screen;
    // Time handed to the controller. It only moves forward within a test and starts at 0 in the
    // next, since every test gets a new fixture.
    double m_Now = 0.0;
};

TEST(LaunchAddress, TheVersionTimesAHundredTruncatedNamesTheFile)
{
    EXPECT_EQ(CLaunchWebPage::versionNumber("1.2"), 120);
    // The product has to be formed in double: 129.99999523 is cut to 129, whereas a float product
    // would round to 130 first. The file for version 1.3 is therefore number 0129.
    EXPECT_EQ(CLaunchWebPage::versionNumber("1.3"), 129) << "1.3 as a float is 1.2999999523";
    EXPECT_EQ(CLaunchWebPage::entriesPath(120, ""), "/miravo/Launch/Entries/LaunchEntry0120_.json");
    EXPECT_EQ(CLaunchWebPage::entriesPath(129, "ja"), "/miravo/Launch/Entries/LaunchEntry0129_ja.json");
    EXPECT_EQ(CLaunchWebPage::parseDate("2027-01-15T08:00:00Z"), 1800000000.0);
    // The offset is subtracted to reach UTC: 17:00 at +0900 and 03:30 at -0430 are both 08:00Z,
    // the moment of the test clock.
    EXPECT_EQ(CLaunchWebPage::parseDate("2027-01-15T17:00:00+0900"), 1800000000.0);
    EXPECT_EQ(CLaunchWebPage::parseDate("2027-01-15T03:30:00-0430"), 1800000000.0);
    // A full time and a four digit offset are required, and the month must exist. "Unlimited" is
    // no date either, so an entry's open end has to be recognised apart from this parser.
    for (const char* bad : {"2027-01-15", "2027-13-01T00:00:00Z", "2027-01-15T00:00:00+09", "Unlimited", ""})
        EXPECT_FALSE(CLaunchWebPage::parseDate(bad).has_value()) << bad;
}

TEST_F(LaunchPage, TheRotationShowsTheNextPageOfTheSameSetAndStartsAChangedSetAtItsFirst)
{
    const nlohmann::json abc = {LaunchEntry(1), LaunchEntry(2), LaunchEntry(3)};
    EXPECT_EQ(Choose(abc), 0) << "no page shown yet";
    // The set is remembered as its IDs in order, each followed by a dash. Comparing this text is
    // enough to notice an added entry.
    EXPECT_EQ(CSaveData::sharedInstance().getSaveDataStringForKey(kSaveDataLaunchLastGroupKey), "1-2-3-");
    EXPECT_EQ(Choose(abc), 1) << "A shown last: B";
    EXPECT_EQ(Choose(abc), 2);
    EXPECT_EQ(Choose(abc), 0) << "C shown last: A (wrap)";
    // This leaves the second page as the last one shown. Going on from there would give index 2
    // for the larger set, so the 0 below can only come from the restart.
    Choose(abc);
    const nlohmann::json abcd = {LaunchEntry(1), LaunchEntry(2), LaunchEntry(3), LaunchEntry(4)};
    EXPECT_EQ(Choose(abcd), 0) << "a new entry D: the set changed, its first page";

    // Skipped: not current (not started, ended, unreadable date), another kind, not to be shown,
    // and invalid entries (three thanks texts, a text for a number).
    nlohmann::json threeThanks = LaunchEntry(8);
    threeThanks["THANKS_TEXT"] = {"a", "b", "c"};
    nlohmann::json textID = LaunchEntry(9);
    textID["ID"] = "9";
    // At the test clock of 2027-01-15, entry 5 has yet to start and entry 6 ended two weeks ago.
    // Entry 11 is the one left, at index 6 of the list.
    const nlohmann::json skipped = {LaunchEntry(5, "2027-06-01T00:00:00+0000"), LaunchEntry(6, "2026-01-01T00:00:00+0000", "2026-12-31T00:00:00+0000"),
                                    LaunchEntry(7, "yesterday"), LaunchEntry(10, "2026-01-01T00:00:00+0000", "Unlimited", 1), threeThanks, textID,
                                    LaunchEntry(11)};
    EXPECT_FALSE(CLaunchWebPage::isValidEntry(threeThanks));
    EXPECT_FALSE(CLaunchWebPage::isValidEntry(textID));
    EXPECT_EQ(Choose(skipped), 6);
    page().loadNotDisplayList();
    // The refused IDs are saved as integers, and the page works from its own loaded copy, so the
    // list is loaded again after this change.
    CSaveData::sharedInstance().setSaveData(PropertyList::MakeArray({PropertyList::Integer(11)}), kSaveDataLaunchNotDisplayKey);
    page().loadNotDisplayList();
    EXPECT_EQ(Choose(skipped), -1) << "the only current entry is one the user does not want";
}

TEST_F(LaunchPage, ARequestedPageIsShownWhateverItsKindAndDatesAndAMissingOneShowsNothing)
{
    // Entry 2 starts in 2030 and is of kind 3, so the rotation would pass over it. Only the
    // request can bring up index 1.
    const nlohmann::json entries = {LaunchEntry(1), LaunchEntry(2, "2030-01-01T00:00:00+0000", "2031-01-01T00:00:00+0000", 3, true)};
    main().setRequestWebViewID("2");
    bool button = false;
    EXPECT_EQ(page().searchIndexOfValidEntry(entries, &button), 1);
    EXPECT_TRUE(button);
    // Choosing an entry also hands its texts to the screen capture object. The placeholder in the
    // hashtag is still unreplaced at this point, and the button's label is the second of the two
    // thanks texts.
    EXPECT_EQ(main().screenCaptureObject().hashtag(), "#Tag$(CHARNAME)");
    EXPECT_EQ(main().screenCaptureObject().thanksButton(), "OK");
    EXPECT_TRUE(main().takeRequestWebViewID().empty()) << "the request was taken";
    main().setRequestWebViewID("99");
    // Entry 1 is current and could be shown, yet a request that matches no entry does not fall
    // back to it.
    EXPECT_EQ(Choose(entries), -1);
}

TEST_F(LaunchPage, FetchFailuresEndWithTheirLogLineAndShowNothing)
{
    WriteVersion("1.2");
    struct Case
    {
        const char* status;
        std::string body;
        std::string outcome; // the start of the last log line
    };
    std::string path;
    // The status is judged before the body, and 404 has a message of its own apart from other
    // client errors. With 200 the cases go deeper step by step: broken JSON, a document that is no
    // object, Entries that is no list, an empty list, and finally a list whose entry lacks the
    // required fields.
    const std::vector<Case> cases = {
        {"404 Not Found", "", "404 Not found error. url = "},
        {"403 Forbidden", "", "403 Client error. url = "},
        {"503 Service Unavailable", "", "503 Server error. url = "},
        {"200 OK", "{\"Entries\": [", "JSON error. reason = "},
        {"200 OK", "[1, 2]", "Launch page: the document holds no entries"},
        {"200 OK", "{\"Entries\": {\"ID\": 1}}", "Launch page: the document holds no entries"},
        {"200 OK", "{\"Entries\": []}", "Launch page: the document holds no entries"},
        {"200 OK", "{\"Entries\": [{\"ID\": 1}]}", "Entry not found."},
    };
    size_t current = 0;
    // The handler reads current by reference, so one server answers each round with the next case.
    // The variables it uses are declared before the server and so outlive it.
    LoopbackHTTPServer server([&](const LoopbackHTTPServer::Request& request) {
        path = request.target;
        return LoopbackHTTPServer::Reply(cases[current].status, cases[current].body);
    });
    CLaunchWebPage::setStaticFileHost(server.URL(""));
    for (current = 0; current < cases.size(); ++current)
    {
        main().showLaunchWebView();
        RunFetch();
        // A search from position 0 backwards can match only at the start, so this is a prefix
        // test. The rest of the line, such as the address with its changing port, is left open.
        EXPECT_EQ(page().lastOutcome().rfind(cases[current].outcome, 0), 0u) << page().lastOutcome();
        EXPECT_EQ(page().webViewController(), nullptr);
    }
    EXPECT_EQ(path, "/miravo/Launch/Entries/LaunchEntry0120_.json");

    // Names under .invalid are reserved and never resolve, so this fails before any HTTP status
    // exists.
    CLaunchWebPage::setStaticFileHost("http://no-such-host.invalid");
    main().showLaunchWebView();
    RunFetch();
    EXPECT_EQ(page().lastOutcome(), "Launch page: the static file host is not reachable");
}

TEST_F(LaunchPage, ThePageShowsItsCloseLinkClosesItAndItsBoxKeepsItAway)
{
    WriteVersion("1.3");
    const std::string html = "<html><head><title>News</title></head><body>Tonight<a href=\"#\" onclick=\"window.close()\">x</a>"
                             "<a href=\"launchwv://clickedCheckBox?checked=true\">box</a><a href=\"https://example.org/more\">more</a></body></html>";
    // One server plays both parts: it sends the page for /page.html and the entries document for
    // any other path. The handler names the server inside its own initialiser, which works because
    // Port() is called only when a request comes in.
    LoopbackHTTPServer server([&](const LoopbackHTTPServer::Request& request) {
        if (request.target == "/page.html")
            return LoopbackHTTPServer::Reply("200 OK", html);
        nlohmann::json entry = LaunchEntry(4, "2026-01-01T00:00:00+0000", "Unlimited", 0, true);
        entry["URL"] = "http://127.0.0.1:" + std::to_string(server.Port()) + "/page.html";
        return LoopbackHTTPServer::Reply("200 OK", nlohmann::json {{"Entries", {entry}}}.dump());
    });
    CLaunchWebPage::setStaticFileHost(server.URL(""));
    main().completeAppearance(0.5);
    main().completeAppearance(0.5); // once per run
    RunFetch();
    // RunFetch ends with the entries document, but the page itself is loaded afterwards by the web
    // view. This waits up to 100 rounds of 5 ms for it.
    for (int i = 0; i < 100 && (page().webViewController() == nullptr || page().webViewController()->webView().isLoading()); ++i)
    {
        Run(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(page().webViewController(), nullptr) << page().lastOutcome();
    // This reference is valid only while the page is open. After the close link and its fade the
    // controller is gone, so web is not used again below.
    CWebView& web = page().webViewController()->webView();
    ASSERT_FALSE(web.isLoading());
    EXPECT_EQ(page().pagesShown(), 1);
    EXPECT_TRUE(main().screenCaptureObject().isShowApplyContestButton());
    EXPECT_EQ(web.links()[0].href, "command:close") << "the close handler became a close link";
    EXPECT_TRUE(web.links()[0].onclick.empty());
    EXPECT_EQ(web.webViewDelegate(), nullptr) << "closing by touch is off";
    // The width is that of the portrait frame, 320 less a margin of 22 on both sides, so the page
    // is laid out at scale 1.
    EXPECT_EQ(web.viewportTags(), (std::vector<std::string>{"width = 276, initial-scale = 1.0, minimum-scale = 1.0, maximum-scale = 1.0"}));
    Run(0.6);
    EXPECT_FLOAT_EQ(page().webViewController()->GetView()->GetAlpha(), 1.0f);
    web.touchesEnded();
    EXPECT_NE(page().webViewController(), nullptr) << "a touch no longer closes it";

    // Links: the browser for the web, the box's state from its query (none without "=").
    web.clickLink("https://example.org/more");
    EXPECT_EQ(m_Host.opened, (std::vector<std::string>{"https://example.org/more"}));
    web.clickLink("launchwv://clickedCheckBox?checked");
    EXPECT_FALSE(page().isNowWebViewNotDisplay()) << "a query without '=' leaves the box as it was";
    web.clickLink("launchwv://clickedCheckBox?checked=true");
    EXPECT_TRUE(page().isNowWebViewNotDisplay());
    web.clickLink("launchwv://clickedCheckBox?checked");
    EXPECT_TRUE(page().isNowWebViewNotDisplay());
    // Closing is what saves the box: since it is ticked, the shown entry's ID 4 joins the list and
    // is written to the saved data. The view leaves its parent only once the fade has run.
    web.clickLink("command:close");
    Run(0.6);
    EXPECT_EQ(page().webViewController(), nullptr);
    EXPECT_EQ(m_View->GetSubviews().size(), 0u);
    EXPECT_EQ(page().notDisplayList(), (std::vector<long long>{4}));
    const PropertyList saved = CSaveData::sharedInstance().getSaveData(kSaveDataLaunchNotDisplayKey);
    ASSERT_EQ(saved.Items().size(), 1u);
    EXPECT_EQ(saved.Items()[0].AsInteger(), 4);
}

// ---- Secondary screens ----

class LaunchMessageDelegate : public CSendMessageDelegate, public CMainViewControllerDelegate
{
public:
    // Both interfaces write to one list, which shows that the message is sent before the release.
    void sendMessage(const std::string& text) override { events.push_back(text); }
    void releaseDiscriptionTipsView() override { events.push_back("release"); }
    std::vector<std::string> events;
};

TEST_F(LaunchPage, TheConsentScreenSavesEitherAnswerAndSaysItIsDoneAfterItsFade)
{
    for (bool allowed : {false, true})
    {
        // Without this the done flag saved in the first round would still be there in the second
        // and prove nothing.
        CSaveData::sharedInstance().removeAll();
        auto consent = std::make_shared<CConfirmation>();
        LaunchMessageDelegate delegate;
        consent->setDelegate(&delegate, &delegate);
        m_View->AddSubview(consent->GetView());
        allowed ? consent->permitButton() : consent->prohibitButton();
        // Both values are saved at once when the button is pressed. Only the message and the
        // removal of the view wait for the fade, which ends between 0.6 and 0.8 s.
        EXPECT_EQ(CSaveData::sharedInstance().getSaveDataBoolForKey(kSaveDataProvideInformationKey), allowed);
        EXPECT_TRUE(CSaveData::sharedInstance().getSaveDataBoolForKey(kSaveDataDoneConfirmationKey));
        UIAdvanceTweens(0.6);
        EXPECT_TRUE(delegate.events.empty()) << "still fading";
        UIAdvanceTweens(0.2);
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"Confirmation-view-Done:YES", "release"}));
        EXPECT_EQ(consent->GetView()->GetSuperview(), nullptr);
    }
}

TEST(SecondaryScreens, TheWebFrameKeepsItsShapeInBothOrientations)
{
    // The portrait frame is 320 - 2 * 22 = 276 wide and 480 - 2 * 44 = 392 high, a shape of 69 to
    // 98.
    EXPECT_EQ(CWebViewController::webFrame(1, 320, 480), UIRect::Make(22, 44, 276, 392));
    // The size is still passed as portrait and swapped inside. The height is 320 - 2 * 11 = 298,
    // the width follows from the shape as about 209.8, and the frame is centred in 480, at about
    // 135.1.
    const UIRect landscape = CWebViewController::webFrame(3, 320, 480);
    EXPECT_FLOAT_EQ(landscape.size.height, 298.0f);
    EXPECT_FLOAT_EQ(landscape.size.width, static_cast<float>(298.0 * 69 / 98));
    EXPECT_FLOAT_EQ(landscape.origin.x, static_cast<float>((480 - 298.0 * 69 / 98) * 0.5));
    EXPECT_FLOAT_EQ(landscape.origin.y, 11.0f);
    // The scale is 298 / 392, the ratio of the two heights. A page laid out 276 wide then fills
    // the landscape width of 209.8 exactly.
    EXPECT_NE(CWebViewController::viewportScript(true).find("initial-scale = 0.760204081, minimum-scale = 0.760204081, maximum-scale = 0.760204081"),
              std::string::npos);
}

// ---- Title sequence and hand-overs ----

TEST_F(LaunchPage, TheTitleEndsAfterAboutThreeSecondsWithTheMessagesInOrder)
{
    // With the introduction already done, the end of the title starts the main screen. The next
    // test leaves this key unset to see the other case.
    CSaveData::sharedInstance().setSaveData(true, kSaveDataDoneIntroductionKey);
    main().viewDidLoad();
    main().viewWillAppear();
    EXPECT_NE(m_View->ViewWithTag(kMainLaunchImageTag), nullptr);
    EXPECT_NE(m_View->ViewWithTag(kMainTitleViewTag), nullptr);
    EXPECT_TRUE(main().isLockedRotation());
    // Loading and appearing may have sent messages already, so the checks below count from here.
    const size_t before = main().lastMessages().size();
    Run(2.98);
    EXPECT_EQ(main().lastMessages().size(), before) << "not before 3.02 s";
    EXPECT_EQ(m_View->ViewWithTag(kMainLaunchImageTag), nullptr) << "the launch image went after 0.52 s";
    EXPECT_EQ(m_Host.events, (std::vector<std::string>{"register"})) << "registered as the title fades";
    Run(0.1);
    ASSERT_EQ(main().lastMessages().size(), before + 2);
    EXPECT_EQ(main().lastMessages()[before], "Introduction-set-trigger:YES");
    EXPECT_EQ(main().lastMessages()[before + 1], "Start-appearance-dancers:YES");
    EXPECT_EQ(m_View->ViewWithTag(kMainTitleViewTag), nullptr);
    EXPECT_TRUE(main().isStartMain());
    EXPECT_FALSE(main().isLockedRotation());

    // Appearing again (after the selection screen) shows no title.
    main().viewWillDisappear();
    main().viewWillAppear();
    EXPECT_EQ(m_View->ViewWithTag(kMainTitleViewTag), nullptr);

    // The selection screen's hand-over: paused while it is open, resumed before the done message.
    CNavigationController navigation;
    // Preparing the segue makes the controller the navigation's settings delegate. That link is
    // how doneSettingsView below reaches it to resume the engine.
    main().prepareForSegue("Settings", &navigation);
    EXPECT_EQ(main().lastMessages().back(), "ToolBarItem:StartSettingsView");
    ASSERT_EQ(navigation.settingsViewDelegate(), &main());
    main().startSettingsView();
    navigation.doneSettingsView();
    EXPECT_EQ(m_Host.events, (std::vector<std::string>{"register", "pause", "resume"}));
    EXPECT_EQ(main().lastMessages().back(), "DoneSettingsView:YES");
}

TEST_F(LaunchPage, DuringTheFirstRunsIntroductionTheTitleEndsWithoutStartingTheMainScreen)
{
    main().viewDidLoad();
    main().viewWillAppear();
    // This runs past the 3.02 s at which the title ends, so a main screen that has not started is
    // due to the introduction and not to the time.
    Run(3.2);
    EXPECT_FALSE(main().isStartMain());
    // The two parts of the name are independent: -700 is added from system version 7 on, and -568h
    // when the first argument is false.
    EXPECT_EQ(CMainViewController::launchImageName(false, 6.1f), "LaunchImage-568h");
    EXPECT_EQ(CMainViewController::launchImageName(true, 7.0f), "LaunchImage-700");
    EXPECT_EQ(CMainViewController::launchImageName(false, 8.0f), "LaunchImage-700-568h");
    // The compared ending is 22 characters long, which leaves the host and folder in front of it
    // unchecked.
    EXPECT_EQ(CMainViewController::faqURL().substr(CMainViewController::faqURL().size() - 22), "faq_redirect.html?id=0");
}
} // namespace
