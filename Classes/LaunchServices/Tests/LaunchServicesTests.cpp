/*
 * These tests run the launch services against a temporary folder tree and read back what they did.
 * The fixture writes the bundle and configuration lists, points the outbox into the same tree and
 * starts the preference store; the host callbacks answer from fixture fields. A test then calls a
 * service and checks the JSON requests in the outbox, the captured report text, the saved data or
 * the scheduled notifications. The preferences, backend client, usage reports and notification
 * list are shared by the whole process, so SetUp and TearDown reset them around each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "App/Selection/SaveData.h"
#include "Classes/LaunchServices/OrvelAppController+Services.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Services/BackendService.h"
#include "Platform/Services/LocalNotifications.h"
#include "Platform/Services/Outbox.h"
#include "Platform/Services/UsageReports.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace fs = std::filesystem;

namespace
{
// A constant clock lets a fire date be compared exactly: 15 seconds later is 1797500015, which a
// double holds without rounding.
double FixedClock() { return 1797500000.0; }

// Both keys have the accepted form, 64 lower-case hexadecimal characters, and differ in their
// letter so that a test can tell which pair was chosen.
const std::string kReleaseKey = std::string(64, 'a');
const std::string kOtherKey = std::string(64, 'c');

class LaunchServicesTest : public testing::Test
{
protected:
    fs::path m_Root = fs::path(testing::TempDir()) / "orvel_launch_services";
    // Read through the host at each call, so a test can switch between front and background after
    // the services object is built.
    bool m_Active = false;
    std::shared_ptr<UIView> m_EngineView = std::make_shared<UIView>();

    void SetUp() override
    {
        // The folder name is fixed, so what an interrupted run left behind goes first; old outbox
        // files would otherwise be counted as requests.
        fs::remove_all(m_Root);
        fs::create_directories(m_Root / "bundle/Settings.bundle");
        fs::create_directories(m_Root / "config/orvel");
        // The identifier differs from the release identifier in Services.plist, which makes the
        // launch pick the "Other" pair. The version here, 1.0, also differs from the 2.1 in
        // Version.plist, so the text "2.1(00037)" shows which list was read.
        Write("bundle/Info.plist", "<plist><dict><key>CFBundleIdentifier</key><string>org.orvel.test</string>"
                                   "<key>CFBundleShortVersionString</key><string>1.0</string></dict></plist>");
        Write("bundle/Version.plist", "<plist><dict><key>CFBundleShortVersionString</key><string>2.1</string>"
                                      "<key>CFBundleVersion</key><string>37</string></dict></plist>");
        Write("bundle/Settings.bundle/Root.plist",
              "<plist><dict><key>PreferenceSpecifiers</key><array>"
              "<dict><key>Key</key><string>provide_information_preference</string><key>DefaultValue</key><false/></dict>"
              "</array></dict></plist>");
        // The release keys and tracking id are empty here and there is no "Other" pair, so a valid
        // value seen by a test must have come from the user's file.
        Write("bundle/Services.plist",
              "<plist><dict><key>ReleaseBundleIdentifier</key><string>org.orvel.release</string>"
              "<key>BackendKeys</key><dict><key>Release</key><dict><key>ApplicationKey</key><string></string>"
              "<key>ClientKey</key><string></string></dict></dict>"
              "<key>UsageReportTrackingId</key><string></string></dict></plist>");
        // The deployment's keys live in the user's file.
        Write("config/orvel/services.plist",
              "<plist><dict><key>BackendKeys</key><dict>"
              "<key>Release</key><dict><key>ApplicationKey</key><string>" + kReleaseKey + "</string>"
              "<key>ClientKey</key><string>" + kReleaseKey + "</string></dict>"
              "<key>Other</key><dict><key>ApplicationKey</key><string>" + kOtherKey + "</string>"
              "<key>ClientKey</key><string>" + kOtherKey + "</string></dict></dict>"
              "<key>UsageReportTrackingId</key><string>UA-12345678-1</string></dict></plist>");
        // The paths, the outbox and the clock are set before the preference store starts, so that
        // anything looked up during the start already resolves to the test's own tree.
        SetMainBundlePath((m_Root / "bundle").string());
        setenv("XDG_CONFIG_HOME", (m_Root / "config").c_str(), 1);
        SetOutboxFolder((m_Root / "data/orvel/outbox").string());
        SetServicesClockForTests(&FixedClock);
        BackendService::Get().ResetForTests();
        StartShellPreferences();
    }
    // The services and the preference store are stopped while their folders still exist; the paths
    // are reset after that and the tree is deleted last.
    void TearDown() override
    {
        BackendService::Get().ResetForTests();
        UsageReports::Get().ResetForTests();
        LocalNotifications::Get().ResetForTests();
        StopShellPreferences();
        SetServicesClockForTests(nullptr);
        SetOutboxFolder("");
        SetMainBundlePath("");
        fs::remove_all(m_Root);
    }
    // Replaces the whole file, so a second call for the same path drops the earlier keys. The
    // temporary stream closes at the end of the statement, which puts the text on disk before the
    // next read. The parent folder must exist.
    void Write(const std::string& relative, const std::string& text) { std::ofstream(m_Root / relative) << text; }

    // The callbacks capture the fixture, so the services built from this host must not outlive the
    // test. "jp" comes first in the languages so that the registration test can see it stored as
    // "en".
    OrvelAppServicesHost Host()
    {
        OrvelAppServicesHost host;
        host.isApplicationActive = [this] { return m_Active; };
        host.getRootView = [this] { return m_EngineView; };
        host.getSystemVersion = [] { return std::string("6.1.0"); };
        host.getPreferredLanguages = [] { return std::vector<std::string>{"jp", "de"}; };
        return host;
    }

    // Returns the requests of one kind, reading the folder afresh at each call, so the counts
    // cover everything since SetUp. A missing folder gives an empty list, which lets a test assert
    // that nothing was sent. A malformed file throws in the parser and fails the test.
    std::vector<nlohmann::json> Requests(const std::string& kind) const
    {
        std::vector<nlohmann::json> found;
        const fs::path outbox = m_Root / "data/orvel/outbox";
        if (!fs::exists(outbox))
            return found;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(outbox))
            files.push_back(entry.path());
        // Directory iteration has no defined order; sorting by path makes index-based checks such
        // as opened[0] repeatable.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
        {
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            nlohmann::json request = nlohmann::json::parse(text.str());
            if (request["kind"] == kind)
                found.push_back(request);
        }
        return found;
    }
};

TEST_F(LaunchServicesTest, TheResetFlagErasesEveryPreferenceAndTheDefaultsAreSeededAnew)
{
    CSaveData& data = CSaveData::sharedInstance();
    // Forced, because Load does its work once per process and an earlier test may already have
    // used that up.
    OrvelAppControllerServices::Load(true);
    EXPECT_TRUE(data.check()) << "a first launch seeds the store";
    data.setSaveData(true, "provide_information_preference");
    data.setSaveData(std::string_view("kept?"), "someChoice");
    OrvelAppControllerServices::SetRequestWebViewID("42");

    // The store is already initialised, so this load neither erases nor seeds; it clears only the
    // web-view entry.
    OrvelAppControllerServices::Load(true);
    EXPECT_EQ(data.getSaveDataStringForKey("someChoice"), "kept?") << "without the flag nothing is erased";
    EXPECT_EQ(OrvelAppControllerServices::RequestWebViewID(), "") << "the requested entry is cleared";

    // The flag is itself a saved preference and goes with the rest, as the last checks show, so
    // the following launch does not erase again.
    data.setSaveData(true, "debug_all_reset_preference");
    OrvelAppControllerServices::Load(true);
    EXPECT_EQ(data.getSaveDataStringForKey("someChoice"), "");
    EXPECT_FALSE(data.getSaveDataBoolForKey("provide_information_preference")) << "the default again";
    EXPECT_FALSE(data.getSaveDataBoolForKey("debug_all_reset_preference"));
    EXPECT_TRUE(data.check());
}

TEST_F(LaunchServicesTest, UsageReportsOnlyWithBothConsentsAndTheVersionText)
{
    CSaveData& data = CSaveData::sharedInstance();
    OrvelAppControllerServices::Load(true);
    data.setSaveData(true, "provide_information_preference");
    // The version text is saved even though the missing second consent keeps the reports off.
    OrvelAppControllerServices::ActivateUsageReports();
    EXPECT_FALSE(OrvelAppControllerServices::IsUsageReportsActive()) << "one consent of two";
    EXPECT_TRUE(Requests("tracker").empty());
    EXPECT_EQ(data.getSaveDataStringForKey("Version"), "2.1(00037)");

    data.setSaveData(true, "done_confirmation_key");
    {
        CapturedReports reports;
        OrvelAppControllerServices::ActivateUsageReports();
        EXPECT_NE(reports.Text().find("Tracking started."), std::string::npos);
    }
    EXPECT_TRUE(OrvelAppControllerServices::IsUsageReportsActive());
    // Exactly one: the attempt with a single consent queued no tracker request.
    ASSERT_EQ(Requests("tracker").size(), 1u);
    EXPECT_EQ(Requests("tracker")[0]["body"]["tid"], "UA-12345678-1");
    EXPECT_EQ(Requests("tracker")[0]["body"]["dispatchInterval"], 20.0);
    EXPECT_EQ(UsageReports::Get().GetDefaultTracker()->Get("&av"), "2.1(00037)");

    // Info.plist still holds version 1.0, so this shows that it is not used as a substitute. The
    // reports were active before, so the call also turns them off again.
    fs::remove(m_Root / "bundle/Version.plist");
    OrvelAppControllerServices::ActivateUsageReports();
    EXPECT_FALSE(OrvelAppControllerServices::IsUsageReportsActive()) << "no version list: no reports";
    // Five digits is a minimum width: 37 becomes 00037, while 123456 keeps its six digits.
    EXPECT_EQ(OrvelAppControllerServices::FormatVersionText("1.0", 123456), "1.0(123456)");
}

TEST_F(LaunchServicesTest, LaunchChoosesTheKeyPairAndNeverLogsAKey)
{
    OrvelAppControllerServices services(Host());
    {
        CapturedReports reports;
        EXPECT_TRUE(services.ApplicationDidFinishLaunchingWithOptions_iOS(PropertyList()));
        EXPECT_EQ(reports.Text().find(kOtherKey), std::string::npos);
    }
    ASSERT_EQ(Requests("configure").size(), 1u);
    // The outbox holds a fingerprint in place of the key, so the expected value goes through the
    // same function.
    EXPECT_EQ(Requests("configure")[0]["body"]["applicationKey"], ServiceKeyFingerprint(kOtherKey))
        << "not the release bundle: the other pair";

    // This replaces the user's file entirely: the "Other" pair now has a malformed application key
    // and no client key, and the bundle has no such pair to fall back on.
    Write("config/orvel/services.plist", "<plist><dict><key>BackendKeys</key><dict><key>Other</key><dict>"
                                         "<key>ApplicationKey</key><string>NOT-A-KEY-but-secret</string></dict></dict></dict></plist>");
    CapturedReports reports;
    services.ApplicationDidFinishLaunchingWithOptions_iOS(PropertyList());
    EXPECT_NE(reports.Text().find("\"BackendKeys.Other\""), std::string::npos) << reports.Text();
    EXPECT_EQ(reports.Text().find("NOT-A-KEY-but-secret"), std::string::npos);
    // The one request is from the first launch above.
    EXPECT_EQ(Requests("configure").size(), 1u) << "an invalid key configures nothing";
    // Each sample breaks one rule: one character short, then the right length in upper case.
    EXPECT_FALSE(IsValidBackendKey(std::string(63, 'a')));
    EXPECT_FALSE(IsValidBackendKey(std::string(64, 'A')));
    // Both ids have 13 characters (3 + 7 + 1 + 2 and 3 + 9 + 1), so the second is refused for the
    // dash at its end and not for its length.
    EXPECT_TRUE(IsValidTrackingId("UA-1234567-12"));
    EXPECT_FALSE(IsValidTrackingId("UA-123456789-"));
}

TEST_F(LaunchServicesTest, RichLinksPreferTheRichPageAndOpenOnlyWebPages)
{
    OrvelAppControllerServices services(Host());
    PropertyList both;
    both.Set(kBackendRichPageKey, PropertyList::String("https://orvel.example/news/3"));
    both.Set("AppStoreLink", PropertyList::String("https://orvel.example/store"));
    both.Set("WVID", PropertyList::String("news-3"));
    // Besides opening the page, the call stores the "WVID" value as the requested web-view entry,
    // even when a link is present.
    EXPECT_EQ(services.LaunchRichURL(both), "https://orvel.example/news/3");
    EXPECT_EQ(OrvelAppControllerServices::RequestWebViewID(), "news-3");
    PropertyList store;
    store.Set("AppStoreLink", PropertyList::String("https://orvel.example/store"));
    EXPECT_EQ(services.LaunchRichURL(store), "https://orvel.example/store");
    PropertyList unsafe;
    // A scheme other than a web one gives an empty result and no request, as the count of two
    // below confirms.
    unsafe.Set("AppStoreLink", PropertyList::String("file:///etc/passwd"));
    EXPECT_EQ(services.LaunchRichURL(unsafe), "");
    {
        CapturedReports reports;
        EXPECT_EQ(services.LaunchRichURL(PropertyList::MakeDictionary()), "");
        EXPECT_NE(reports.Text().find("launchRichURL"), std::string::npos);
    }
    // Four calls so far, but only the rich page and the store link were opened.
    const auto opened = Requests("open-url");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0]["body"]["url"], "https://orvel.example/news/3");

    // Opened from a notification at launch: the analytics hear of it, the link opens.
    PropertyList options;
    // The payload is nested under the launch-option key; the launch takes it out and opens its
    // link, the third "open-url" request.
    options.Set(kLaunchOptionsRemoteNotificationKey, both);
    services.ApplicationDidFinishLaunchingWithOptions_iOS(options);
    EXPECT_EQ(Requests("app-opened").size(), 1u);
    EXPECT_EQ(Requests("open-url").size(), 3u);
}

TEST_F(LaunchServicesTest, APushInFrontBecomesALocalNotificationFifteenSecondsLater)
{
    OrvelAppControllerServices services(Host());
    m_Active = true;
    // The badge is reduced to 0 or 1: 3 and the text "2" give 1, while 0 and a missing badge give
    // 0.
    struct Case
    {
        PropertyList badge;
        int expected;
    };
    const Case cases[] = {{PropertyList::Integer(3), 1}, {PropertyList::Integer(0), 0}, {PropertyList(), 0}, {PropertyList::String("2"), 1}};
    for (const Case& c : cases)
    {
        PropertyList aps;
        aps.Set("alert", PropertyList::String("A new stage"));
        // The last but one case stands for a payload without the key, so nothing is set.
        if (!c.badge.IsNone())
            aps.Set("badge", c.badge);
        PropertyList payload;
        payload.Set("aps", aps);
        services.ApplicationDidReceiveRemoteNotification_iOS(payload);
        // The list grows by one in each pass, so the newest entry is at the back.
        const LocalNotification& scheduled = LocalNotifications::Get().GetScheduled().back();
        EXPECT_EQ(scheduled.applicationIconBadgeNumber, c.expected);
        EXPECT_EQ(scheduled.fireDate, FixedClock() + 15);
        EXPECT_EQ(scheduled.alertBody, "A new stage");
        EXPECT_EQ(scheduled.soundName, "default");
        // The whole payload travels along, so a "WVID" in it can still be found when the local
        // notification is opened.
        EXPECT_EQ(scheduled.userInfo, payload);
    }
    EXPECT_TRUE(Requests("app-opened").empty()) << "in front: no opening reported";

    // From the background the push opened the app.
    m_Active = false;
    PropertyList payload;
    payload.Set("WVID", PropertyList::String("7"));
    services.ApplicationDidReceiveRemoteNotification_iOS(payload);
    // The count still equals the number of cases, so the background push scheduled nothing.
    EXPECT_EQ(LocalNotifications::Get().GetScheduled().size(), std::size(cases));
    EXPECT_EQ(OrvelAppControllerServices::RequestWebViewID(), "7");
    PropertyList local;
    // A local notification carries the entry one level down, under "userInfo", whereas the remote
    // payload above has it at the top.
    local.Set(kLocalNotificationUserInfoKey, PropertyList::MakeDictionary({{"WVID", PropertyList::String("8")}}));
    m_Active = true;
    services.ApplicationDidReceiveLocalNotification_iOS(local);
    EXPECT_EQ(OrvelAppControllerServices::RequestWebViewID(), "7") << "in front a local notification does nothing";
    m_Active = false;
    services.ApplicationDidReceiveLocalNotification_iOS(local);
    EXPECT_EQ(OrvelAppControllerServices::RequestWebViewID(), "8");
}

TEST_F(LaunchServicesTest, DeviceTokenRegistrationAndTheDuplicateTokenPath)
{
    OrvelAppControllerServices services(Host());
    EXPECT_EQ(OrvelAppControllerServices::InstallationLanguage("jp"), "en");
    EXPECT_EQ(OrvelAppControllerServices::InstallationLanguage("fr"), "fr");
    {
        CapturedReports reports;
        // The bytes DE AD would read "dead" as hexadecimal text, which is what the log check below
        // looks for.
        services.ApplicationDidRegisterForRemoteNotificationsWithDeviceToken_iOS({0xDE, 0xAD});
        // The save runs in the background; Terminate waits for it, so its success line is in the
        // captured text before the check.
        OrvelAppControllerServices::Terminate();
        EXPECT_NE(reports.Text().find("didRegisterForRemoteNotification/installation save successed."), std::string::npos)
            << reports.Text();
        EXPECT_EQ(reports.Text().find("dead"), std::string::npos) << "the token is not logged";
    }
    EXPECT_EQ(BackendService::Get().CurrentInstallation().fields["language"], "en");
    EXPECT_EQ(BackendService::Get().CurrentInstallation().fields["osVersion"], "6.1.0");
    // Kept as a copy, because the installation it comes from is replaced next.
    const std::string firstId = BackendService::Get().CurrentInstallation().objectId;

    // A reinstall: a fresh installation with the same token.
    BackendService::Get().CurrentInstallation() = BackendInstallation();
    CapturedReports reports;
    services.ApplicationDidRegisterForRemoteNotificationsWithDeviceToken_iOS({0xDE, 0xAD});
    // Without this wait the checks could run before the background save has found the earlier
    // installation.
    BackendService::Get().WaitForBackgroundWork();
    EXPECT_NE(reports.Text().find("currentInstallation:{objectId: " + firstId), std::string::npos) << reports.Text();
    EXPECT_NE(reports.Text().find("insatll:"), std::string::npos);
    // The fresh installation has taken over the id already stored for this token, so one device
    // does not end up with two.
    EXPECT_EQ(BackendService::Get().CurrentInstallation().objectId, firstId);
}

TEST_F(LaunchServicesTest, TheGameUILiesOverTheEngineView)
{
    OrvelAppControllerServices services(Host());
    UIWindow window(UIRect::Make(0, 0, 64, 32));
    // Storyboard registration outlasts a single test, so an earlier Load may have left "Main" in
    // place; a null entry makes the lookup fail.
    RegisterStoryboard("Main", nullptr);
    {
        CapturedReports reports;
        EXPECT_FALSE(services.ShowGameUI_iOS(&window));
        EXPECT_NE(reports.Text().find("\"Main\""), std::string::npos);
    }
    EXPECT_EQ(window.GetRootViewController(), nullptr) << "left as it was";

    OrvelAppControllerServices::Load(true); // registers the storyboard
    ASSERT_TRUE(services.ShowGameUI_iOS(&window));
    // Stops the test here on failure, since the following lines dereference the controller.
    ASSERT_NE(window.GetRootViewController(), nullptr);
    const std::shared_ptr<UIView>& screens = window.GetRootViewController()->GetView();
    // Subviews are ordered from back to front, so the first one lies beneath the screens.
    EXPECT_EQ(screens->GetSubviews().front(), m_EngineView) << "at the back";
    EXPECT_EQ(m_EngineView->GetFrame(), screens->GetFrame());
    // With interaction off, the engine view does not take touches itself.
    EXPECT_FALSE(m_EngineView->IsUserInteractionEnabled());
    EXPECT_EQ(window.ViewWithTag(kOrvelEngineViewTag), m_EngineView.get());
    EXPECT_TRUE(window.IsKeyWindow());
    EXPECT_EQ(services.GetRootView(), m_EngineView);
}
} // namespace
