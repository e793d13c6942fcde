/*
 * Holds the notification state of one process-wide object and passes requests on to the outbox.
 * Registering and scheduling change the members first and then call Send, so the getters show the
 * new state even when the outbox write fails. The badge number lives in memory alone and produces
 * no request. The members have no lock, so calls from several threads need ordering by the caller.
 */
#include "Platform/Services/LocalNotifications.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "Platform/Services/Outbox.h"
#include "Runtime/Core/ErrorReporting.h"

namespace
{
void Send(const char* kind, const nlohmann::json& body)
{
    // A failed write ends here as a warning, so a true from OpenURL means the link was not empty,
    // not that its request was written.
    const OutboxWriteResult written = WriteOutboxRequest("notifications", kind, body);
    if (!written.ok)
        ORVEL_WARNING("The notification request \"%s\" could not be written to the outbox (%s)", kind, written.error.c_str());
}
} // namespace

LocalNotifications& LocalNotifications::Get()
{
    static LocalNotifications instance;
    return instance;
}

void LocalNotifications::RegisterForRemoteNotificationTypes(unsigned typesMask)
{
    m_Types = typesMask;
    // The mask is sent whole and split into flags: 5 gives badge and alert true, sound false.
    Send("register-remote", {{"types", typesMask},
                             {"badge", (typesMask & 1) != 0},
                             {"sound", (typesMask & 2) != 0},
                             {"alert", (typesMask & 4) != 0}});
}

// Negative numbers are stored as 0.
void LocalNotifications::SetApplicationIconBadgeNumber(int number) { m_Badge = number < 0 ? 0 : number; }

void LocalNotifications::ScheduleLocalNotification(const LocalNotification& notification)
{
    m_Scheduled.push_back(notification);
    Send("schedule-local", {{"fireDate", notification.fireDate},
                            {"timeZone", notification.timeZone},
                            {"alertBody", notification.alertBody},
                            {"alertAction", notification.alertAction},
                            {"applicationIconBadgeNumber", notification.applicationIconBadgeNumber},
                            {"soundName", notification.soundName},
                            {"userInfo", PropertyListToJson(notification.userInfo)}});
}

bool LocalNotifications::OpenURL(const std::string& url)
{
    if (url.empty())
        return false;
    Send("open-url", {{"url", url}});
    return true;
}

void LocalNotifications::ResetForTests()
{
    m_Types = 0;
    m_Badge = 0;
    m_Scheduled.clear();
}

std::string FormatNotificationDate(double secondsSince1970)
{
    // The cast drops the fraction, so 1.9 gives "1970-01-01 00:00:01 +0000". The literal offset
    // holds because gmtime_r yields UTC.
    const std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

