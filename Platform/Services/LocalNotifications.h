#pragma once
// Interface of the local push and notification service (Platform/Services): remote-notification
// registration (types mask: badge 1, sound 2, alert 4), the application's icon badge number, and
// local notifications scheduled with a fire date, alert body and action, badge, sound and user
// information. Each registration and schedule is a request in the outbox; scheduled notifications
// are also kept in a list the shell may deliver from.

#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"

struct LocalNotification
{
    double fireDate = 0.0;  // seconds since 1970, UTC
    std::string timeZone;   // the default time zone's name
    std::string alertBody;
    std::string alertAction;
    int applicationIconBadgeNumber = 0;
    std::string soundName;  // "default": the default sound
    PropertyList userInfo;
};

class LocalNotifications
{
public:
    static LocalNotifications& Get();
    void RegisterForRemoteNotificationTypes(unsigned typesMask);
    unsigned GetRegisteredTypes() const { return m_Types; }
    void SetApplicationIconBadgeNumber(int number);
    int GetApplicationIconBadgeNumber() const { return m_Badge; }
    void ScheduleLocalNotification(const LocalNotification& notification);
    const std::vector<LocalNotification>& GetScheduled() const { return m_Scheduled; }
    // Opens a link: with no browser to hand it to, the request goes to the outbox.
    bool OpenURL(const std::string& url);
    void ResetForTests();

private:
    unsigned m_Types = 0;
    int m_Badge = 0;
    std::vector<LocalNotification> m_Scheduled;
};

// The fire date's text in the log's form ("2026-12-17 19:30:00 +0000").
std::string FormatNotificationDate(double secondsSince1970);
