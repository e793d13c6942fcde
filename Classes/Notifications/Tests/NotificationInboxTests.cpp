/*
 * Checks the payload parser and the inbox without a script world or an application. The parser is
 * driven by a table of JSON texts. The other tests use an inbox of their own and not the
 * process's, so nothing carries over between them except the scheduling service, which its test
 * resets before and after use.
 */
#include <gtest/gtest.h>

#include "Classes/Notifications/NotificationInbox.h"
#include "Platform/Services/LocalNotifications.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
using nlohmann::json;

TEST(NotificationInboxTest, PayloadsParseFieldByField)
{
    struct Case
    {
        const char* payload;
        const char* body;
        bool showView;
        int badge;
        const char* sound;
        const char* userInfo; // "" for none
    };
    // The badge rows follow the number rules: 2.9 is cut to 2, while 1e12 does not fit 32 bits and
    // leaves 0.
    const Case cases[] = {
        {R"({"aps":{"alert":"Hello","badge":3}})", "Hello", true, 3, "", ""},
        {R"({"aps":{"alert":{"body":"Hi","show-view":false},"sound":"ding.caf"}})", "Hi", false, 0, "ding.caf", ""},
        {R"({"aps":{"alert":"A"},"WVID":"12","AppStoreLink":"x"})", "A", true, 0, "", R"({"AppStoreLink":"x","WVID":"12"})"},
        // Wrong types: each such field keeps its default, the rest are read.
        {R"({"aps":{"alert":7,"badge":"3","sound":"s"}})", "", true, 0, "s", ""},
        {R"({"aps":{"alert":{"body":5,"show-view":"no"},"badge":2.9,"sound":[1]}})", "", true, 2, "", ""},
        {R"({"aps":{"badge":1e12}})", "", true, 0, "", ""},
        {R"({"aps":"text","k":null})", "", true, 0, "", R"({"k":null})"},
        {R"({"aps":null})", "", true, 0, "", ""},
    };
    for (const Case& c : cases)
    {
        // Adds the payload to each failure message, since the rows all fail on the same lines.
        SCOPED_TRACE(c.payload);
        const RemoteNotificationRecord record = ParseRemoteNotification(json::parse(c.payload));
        EXPECT_EQ(record.alertBody, c.body);
        EXPECT_EQ(record.showView, c.showView);
        EXPECT_EQ(record.badge, c.badge);
        EXPECT_EQ(record.sound, c.sound);
        // A null value would dump as "null", so it is mapped to "" by hand. The dump lists keys in
        // sorted order, which is why AppStoreLink is expected before WVID although the payload has
        // them the other way round.
        EXPECT_EQ(record.userInfo.is_null() ? std::string() : record.userInfo.dump(), c.userInfo);
    }
}

TEST(NotificationInboxTest, InboxKeepsArrivalsAndRejectsWhatIsNoDictionary)
{
    NotificationInbox inbox;
    CapturedReports reports;
    EXPECT_TRUE(inbox.OnRemoteNotificationText(R"({"aps":{"alert":"one"}})"));
    // Valid JSON that is no dictionary, so it passes the parser and is refused one step later; the
    // next text is cut short and fails in the parser itself.
    EXPECT_FALSE(inbox.OnRemoteNotificationText("[1,2]"));
    EXPECT_FALSE(inbox.OnRemoteNotificationText("{\"aps\":"));
    EXPECT_TRUE(inbox.OnRemoteNotificationText(R"({"aps":{"alert":"two"}})"));
    ASSERT_EQ(inbox.GetRemoteNotifications().size(), 2U);
    EXPECT_EQ(inbox.GetRemoteNotifications()[1].alertBody, "two");
    EXPECT_TRUE(reports.Contains("not a dictionary")) << reports.Text();
    EXPECT_TRUE(reports.Contains("not JSON")) << reports.Text();

    inbox.OnRegistrationFailed("");
    EXPECT_EQ(inbox.GetRegistrationError(), "unknown error");
    inbox.OnRegistrationFailed("no network");
    EXPECT_EQ(inbox.GetRegistrationError(), "no network");
    inbox.OnDeviceTokenReceived({1, 2});
    inbox.OnDeviceTokenReceived({3});
    // The second token replaced the first and was not appended to it.
    EXPECT_EQ(inbox.GetDeviceToken(), std::vector<uint8_t>{3});
    inbox.OnLocalNotificationReceived(json{{"alertBody", "wake"}});
    EXPECT_EQ(inbox.GetLocalNotifications().size(), 1U);
}

TEST(NotificationInboxTest, ScheduledLocalNotificationsArriveOnceWhenDue)
{
    // The service is shared by the whole process, and entries left by another test would be
    // counted here.
    LocalNotifications::Get().ResetForTests();
    NotificationInbox inbox;
    LocalNotification early;
    early.fireDate = 100.0;
    early.alertBody = "early";
    LocalNotification late = early;
    late.fireDate = 200.0;
    late.alertBody = "late";
    {
        const CapturedReports quiet; // the service logs its outbox requests
        // Scheduled in reverse order of fire date, so the first entry of the list is not the first
        // to come due.
        LocalNotifications::Get().ScheduleLocalNotification(late);
        LocalNotifications::Get().ScheduleLocalNotification(early);
    }
    EXPECT_EQ(inbox.DeliverDueLocalNotifications(50.0), 0);
    // At 150 the early one, due at 100, arrives. The same poll repeated gives 0 because it is
    // marked, and at 250 the late one alone is new.
    EXPECT_EQ(inbox.DeliverDueLocalNotifications(150.0), 1);
    EXPECT_EQ(inbox.DeliverDueLocalNotifications(150.0), 0);
    EXPECT_EQ(inbox.DeliverDueLocalNotifications(250.0), 1);
    ASSERT_EQ(inbox.GetLocalNotifications().size(), 2U);
    EXPECT_EQ(inbox.GetLocalNotifications()[0]["alertBody"], "early");
    EXPECT_EQ(inbox.GetLocalNotifications()[1]["alertBody"], "late");
    LocalNotifications::Get().ResetForTests();
}

TEST(NotificationInboxTest, CalendarTablesGoBothWays)
{
    EXPECT_EQ(CalendarNumberOf("gregorian"), 0);
    EXPECT_EQ(CalendarNumberOf("iso8601"), 10);
    EXPECT_EQ(CalendarNumberOf("mayan"), -1);
    EXPECT_STREQ(CalendarIdentifierOf(5), "islamic-civil");
    // There are eleven calendars, numbered 0 to 10, so 11 is the first number past the end.
    EXPECT_STREQ(CalendarIdentifierOf(11), "");
}
} // namespace
