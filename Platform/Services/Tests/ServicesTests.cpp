/*
 * Tests of the services that write their requests as files into an outbox folder, run against a
 * scratch folder and a fixed clock. Each test drives the real shared instances, then reads the
 * written JSON back in order through the fixture's Requests and compares names and bodies. Because
 * those instances live as long as the process, the fixture resets them around the tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Services/BackendService.h"
#include "Platform/Services/LocalNotifications.h"
#include "Platform/Services/Outbox.h"
#include "Platform/Services/UsageReports.h"
#include "Runtime/Core/TestSupport/PrivateHomeFolders.h"

namespace fs = std::filesystem;

namespace
{
// A constant time makes the "time" field and the fire dates comparable by exact value.
double FixedClock() { return 1797500000.0; }

// Gives each test an empty outbox and a backend without earlier state, and afterwards clears the
// instances, the clock and the folder. What a test left in a shared instance would otherwise show
// up in the next one.
class ServicesTest : public testing::Test
{
protected:
    fs::path m_Root = fs::path(testing::TempDir()) / "orvel_services";
    fs::path Outbox() const { return m_Root / "orvel/outbox"; }
    void SetUp() override
    {
        // Files left by a run that ended early would shift the request numbers and counts the
        // tests expect.
        fs::remove_all(m_Root);
        SetOutboxFolder(Outbox().string());
        SetServicesClockForTests(&FixedClock);
        BackendService::Get().ResetForTests();
    }
    void TearDown() override
    {
        BackendService::Get().ResetForTests();
        UsageReports::Get().ResetForTests();
        LocalNotifications::Get().ResetForTests();
        SetServicesClockForTests(nullptr);
        SetOutboxFolder("");
        fs::remove_all(m_Root);
    }
    // Returns each request as file name and parsed body, in the order written. A malformed file
    // makes the parser throw, which fails the test.
    std::vector<std::pair<std::string, nlohmann::json>> Requests() const
    {
        std::vector<std::pair<std::string, nlohmann::json>> requests;
        // No request may have been written yet, and directory_iterator throws on a missing folder.
        if (!fs::exists(Outbox()))
            return requests;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(Outbox()))
            files.push_back(entry.path());
        // A directory is listed in no set order. The names begin with a zero-padded number, so
        // sorting them as text gives the order of writing: 000002 comes before 000010.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
        {
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            requests.emplace_back(file.filename().string(), nlohmann::json::parse(text.str()));
        }
        return requests;
    }
};

TEST_F(ServicesTest, EachRequestIsOneNumberedJsonFile)
{
    PropertyList payload;
    payload.Set("aps", PropertyList::MakeDictionary({{"alert", PropertyList::String("Hi")}, {"badge", PropertyList::Integer(1)}}));
    payload.Set("blob", PropertyList::Data({0xAB, 0x01}));
    ASSERT_TRUE(WriteOutboxRequest("backend", "app-opened", PropertyListToJson(payload)).ok);
    // Both names hold characters that would form a path. Each slash and dot is expected to become
    // an underscore, so "../kind" turns into "___kind" and the file stays in the folder.
    const OutboxWriteResult second = WriteOutboxRequest("odd/service", "../kind", {{"n", 2}});
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(fs::path(second.path).parent_path(), Outbox()) << "names from the caller do not leave the outbox";

    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].first, "000001-backend-app-opened.json");
    EXPECT_EQ(requests[1].first, "000002-odd_service-___kind.json");
    const nlohmann::json& first = requests[0].second;
    EXPECT_EQ(first["service"], "backend");
    EXPECT_EQ(first["kind"], "app-opened");
    EXPECT_EQ(first["time"], 1797500000.0);
    EXPECT_EQ(first["body"]["aps"]["alert"], "Hi");
    EXPECT_EQ(first["body"]["aps"]["badge"], 1);
    // The two data bytes 0xAB and 0x01 are expected as lowercase hex text, since JSON has no type
    // for bytes.
    EXPECT_EQ(first["body"]["blob"], "ab01");

    SetOutboxFolder("");
    {
        // Neither variable: no folder (both come back as they were at the end of the block).
        const PrivateHomeFolders home;
        // Checked before the variables are cleared, as home is what puts them back.
        ASSERT_TRUE(home.IsMade());
        unsetenv("XDG_DATA_HOME");
        unsetenv("HOME");
        const OutboxWriteResult none = WriteOutboxRequest("backend", "x", {});
        EXPECT_FALSE(none.ok);
        EXPECT_NE(none.error.find("no outbox folder"), std::string::npos);
    }
}

TEST_F(ServicesTest, KeysNeverReachTheOutboxAndADuplicateTokenGets409)
{
    // Runs of one letter are easy to find again when the written requests are searched below.
    const std::string applicationKey(64, 'a'), clientKey(64, 'b');
    BackendService& backend = BackendService::Get();
    backend.SetApplicationKeys(applicationKey, clientKey);
    EXPECT_TRUE(backend.HasKeys());
    backend.SetDeviceTokenFromData({0x01, 0xFE, 0x33});
    EXPECT_EQ(backend.CurrentInstallation().deviceToken, "01fe33");
    backend.CurrentInstallation().fields["language"] = "en";

    bool done = false, ok = false;
    backend.SaveInBackground([&](bool succeeded, const BackendError&) {
        done = true;
        ok = succeeded;
    });
    // The callback writes to done and ok by reference, so it must have run before they are read.
    backend.WaitForBackgroundWork();
    EXPECT_TRUE(done && ok);
    const std::string firstId = backend.CurrentInstallation().objectId;
    EXPECT_FALSE(firstId.empty());

    // The same device, a new installation (a reinstall): the service refuses the token twice.
    backend.CurrentInstallation() = BackendInstallation();
    backend.SetDeviceTokenFromData({0x01, 0xFE, 0x33});
    BackendError error;
    EXPECT_FALSE(backend.Save(&error));
    EXPECT_EQ(error.code, kBackendErrorDuplicateValue);
    BackendInstallation found;
    ASSERT_TRUE(backend.QueryFirstInstallation("deviceToken", "01fe33", found, &error));
    EXPECT_EQ(found.objectId, firstId);
    EXPECT_EQ(found.fields["language"], "en");
    // With the stored id taken over, the save concerns the existing installation and no longer
    // adds a second one with the same token.
    backend.CurrentInstallation().objectId = found.objectId;
    EXPECT_TRUE(backend.Save(&error)) << error.message;
    EXPECT_FALSE(backend.QueryFirstInstallation("deviceToken", "ffff", found, &error));
    EXPECT_EQ(error.code, 101);

    // Searches the whole text of each request, so a key under an unexpected field is found too.
    for (const auto& [name, request] : Requests())
    {
        const std::string text = request.dump();
        EXPECT_EQ(text.find(applicationKey), std::string::npos) << name;
        EXPECT_EQ(text.find(clientKey), std::string::npos) << name;
    }
    // A 12-character fingerprint stands in the request in place of the 64-character key.
    EXPECT_EQ(Requests().front().second["body"]["applicationKey"], ServiceKeyFingerprint(applicationKey));
    EXPECT_EQ(ServiceKeyFingerprint(applicationKey).size(), 12u);
}

TEST_F(ServicesTest, UsageTrackerAndScheduledNotifications)
{
    UsageReports& reports = UsageReports::Get();
    // Set before the tracker is made, because the tracker request records the values of that
    // moment.
    reports.SetTrackUncaughtExceptions(true);
    reports.SetDispatchInterval(20);
    reports.SetLogLevel(2);
    UsageReportTracker* tracker = reports.TrackerWithTrackingId("UA-12345678-1");
    // Set after the tracker request was written, so the field is expected in the hit that follows.
    tracker->Set("&av", "1.0(00001)");
    ASSERT_TRUE(tracker->Send("screenview", {{"cd", "Main"}}));

    LocalNotification notification;
    notification.fireDate = FixedClock() + 15;
    notification.alertBody = "New stage";
    notification.applicationIconBadgeNumber = 1;
    notification.soundName = "default";
    LocalNotifications::Get().ScheduleLocalNotification(notification);
    EXPECT_EQ(LocalNotifications::Get().GetScheduled().size(), 1u);
    LocalNotifications::Get().RegisterForRemoteNotificationTypes(7);
    EXPECT_FALSE(LocalNotifications::Get().OpenURL(""));

    const auto requests = Requests();
    // One each for the tracker, the hit, the scheduled notification and the registration, in the
    // order of the calls.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].second["body"]["dispatchInterval"], 20.0);
    EXPECT_EQ(requests[0].second["body"]["trackUncaughtExceptions"], true);
    EXPECT_EQ(requests[1].second["body"]["&av"], "1.0(00001)");
    EXPECT_EQ(requests[1].second["body"]["cd"], "Main");
    EXPECT_EQ(requests[2].second["body"]["fireDate"], FixedClock() + 15);
    EXPECT_EQ(requests[3].second["body"]["alert"], true);
    EXPECT_EQ(FormatNotificationDate(0), "1970-01-01 00:00:00 +0000");
}
} // namespace
