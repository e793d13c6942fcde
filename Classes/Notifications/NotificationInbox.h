#pragma once
// The engine's inbox of notifications: every local and remote notification the application
// receives, the last push device token and the last registration error, and the tables between
// calendar identifiers and small numbers (the repeat calendar of local notifications).
//
// A remote payload is a JSON dictionary. "aps" holds the alert (a text, or a dictionary with a
// "body" text and a "show-view" flag), the "badge" number and the "sound" name; every other
// top-level key goes to the record's user info. Each field is type-checked on its own: a field of
// the wrong type is left at its default and the others are still read.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct RemoteNotificationRecord
{
    std::string alertBody;
    bool showView = true;
    int32_t badge = 0;
    std::string sound;
    // Every top-level key but "aps"; null when there is none.
    nlohmann::json userInfo;
};

class NotificationInbox
{
public:
    // A copy of the local notification (a JSON dictionary of its fields).
    void OnLocalNotificationReceived(const nlohmann::json& notification);
    // Parses a payload dictionary. A payload that is no dictionary is reported and not kept.
    bool OnRemoteNotificationReceived(const nlohmann::json& payload);
    // The payload's JSON text; text that does not parse is reported and not kept.
    bool OnRemoteNotificationText(std::string_view text);
    void OnDeviceTokenReceived(const std::vector<uint8_t>& token);
    // The error's description, or "unknown error" when it has none.
    void OnRegistrationFailed(const std::string& description);

    const std::vector<nlohmann::json>& GetLocalNotifications() const { return m_Local; }
    const std::vector<RemoteNotificationRecord>& GetRemoteNotifications() const { return m_Remote; }
    const std::vector<uint8_t>& GetDeviceToken() const { return m_DeviceToken; }
    const std::string& GetRegistrationError() const { return m_RegistrationError; }
    void Clear();

    // The local push service's scheduled notifications (Platform/Services) whose fire date has
    // come, each delivered once, in the order they were scheduled; answers how many came now.
    int DeliverDueLocalNotifications(double nowSecondsSince1970);

private:
    std::vector<nlohmann::json> m_Local;
    std::vector<RemoteNotificationRecord> m_Remote;
    std::vector<uint8_t> m_DeviceToken;
    std::string m_RegistrationError;
    std::vector<bool> m_DeliveredScheduled; // per scheduled notification
};

// The process's inbox.
NotificationInbox& GetNotificationInbox();

// The payload's record, field by field (see above).
RemoteNotificationRecord ParseRemoteNotification(const nlohmann::json& payload);

// Calendar identifiers and their numbers: gregorian 0, buddhist 1, chinese 2, hebrew 3, islamic
// 4, islamic-civil 5, japanese 6, roc 7, persian 8, indian 9, iso8601 10; -1 and "" for none.
int CalendarNumberOf(std::string_view identifier);
const char* CalendarIdentifierOf(int number);
