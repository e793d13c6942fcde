/*
 * Turns notification payloads into records and keeps them, in arrival order, for the application
 * to read. JSON text is parsed first and then takes the same path as a ready payload: a check that
 * it is a dictionary, then a field-by-field reading that leaves defaults where a type does not
 * fit. Local notifications come in directly or from a poll of the scheduling service, which marks
 * each scheduled entry by its index so that it arrives once. The calendar functions at the end
 * share one table and none of the inbox's state.
 */
#include "Classes/Notifications/NotificationInbox.h"

#include <limits>

#include "Platform/Services/LocalNotifications.h"
#include "Runtime/Core/ErrorReporting.h"

namespace
{
// The position is the calendar's number in both directions, so a new identifier belongs at the
// end; one put in the middle would renumber those after it.
const char* const kCalendars[] = {"gregorian", "buddhist", "chinese", "hebrew",  "islamic", "islamic-civil",
                                  "japanese",  "roc",      "persian", "indian", "iso8601"};

// A JSON number as a 32-bit integer: whole numbers in range; fractions are cut toward zero.
bool BadgeNumber(const nlohmann::json& value, int32_t& out)
{
    if (value.is_number_integer())
    {
        // An unsigned value above INT64_MAX would turn negative when read as int64_t:
        // 18446744073709551615 would become -1 and pass the range check. Capped at INT64_MAX, it
        // fails that check as it should.
        const int64_t number = value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)
                                   ? INT64_MAX
                                   : value.get<int64_t>();
        // On failure the output is left untouched, so the record's badge keeps its default of 0.
        if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
            return false;
        out = static_cast<int32_t>(number);
        return true;
    }
    if (value.is_number_float())
    {
        const double number = value.get<double>();
        // The range is tested before the cast because converting a double that does not fit an
        // int32_t is undefined. Written as a negation, the test also refuses NaN, for which every
        // comparison is false.
        if (!(number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()))
            return false;
        out = static_cast<int32_t>(number);
        return true;
    }
    return false;
}
} // namespace

// Does not report failure: a payload that is no dictionary gives a record of defaults, so a caller
// that must tell the two apart checks the type first.
RemoteNotificationRecord ParseRemoteNotification(const nlohmann::json& payload)
{
    RemoteNotificationRecord record;
    if (!payload.is_object())
        return record;
    for (auto entry = payload.begin(); entry != payload.end(); ++entry)
    {
        if (entry.key() != "aps")
        {
            // The dictionary is made at the first key other than "aps", which keeps null as the
            // sign that there was none.
            if (record.userInfo.is_null())
                record.userInfo = nlohmann::json::object();
            record.userInfo[entry.key()] = entry.value();
            continue;
        }
        const nlohmann::json& aps = entry.value();
        if (!aps.is_object())
            continue; // no dictionary: nothing of it can be read
        if (const auto alert = aps.find("alert"); alert != aps.end())
        {
            if (alert->is_string())
                record.alertBody = alert->get<std::string>();
            else if (alert->is_object())
            {
                if (const auto body = alert->find("body"); body != alert->end() && body->is_string())
                    record.alertBody = body->get<std::string>();
                if (const auto show = alert->find("show-view"); show != alert->end())
                {
                    // The flag may be a boolean or a number, where 0 means false. Any other type
                    // leaves the default, true.
                    if (show->is_boolean())
                        record.showView = show->get<bool>();
                    else if (show->is_number())
                        record.showView = show->get<double>() != 0.0;
                }
            }
        }
        // The result can be ignored, since a refused badge leaves the record as it was.
        if (const auto badge = aps.find("badge"); badge != aps.end())
            BadgeNumber(*badge, record.badge);
        if (const auto sound = aps.find("sound"); sound != aps.end() && sound->is_string())
            record.sound = sound->get<std::string>();
    }
    return record;
}

void NotificationInbox::OnLocalNotificationReceived(const nlohmann::json& notification) { m_Local.push_back(notification); }

bool NotificationInbox::OnRemoteNotificationReceived(const nlohmann::json& payload)
{
    // Without this check, a payload of the wrong type would be stored as a record of defaults and
    // look like a real notification.
    if (!payload.is_object())
    {
        ORVEL_ERROR("Remote notification: the payload is a %s, not a dictionary; it is dropped", payload.type_name());
        return false;
    }
    m_Remote.push_back(ParseRemoteNotification(payload));
    return true;
}

bool NotificationInbox::OnRemoteNotificationText(std::string_view text)
{
    // The last argument turns parse exceptions off; bad text then gives a discarded value, which
    // is tested below.
    nlohmann::json payload = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (payload.is_discarded())
    {
        ORVEL_ERROR("Remote notification: the payload is not JSON; it is dropped");
        return false;
    }
    return OnRemoteNotificationReceived(payload);
}

void NotificationInbox::OnDeviceTokenReceived(const std::vector<uint8_t>& token) { m_DeviceToken = token; }

void NotificationInbox::OnRegistrationFailed(const std::string& description)
{
    // The text is kept non-empty, so an empty GetRegistrationError means that no failure was
    // recorded.
    m_RegistrationError = description.empty() ? std::string("unknown error") : description;
}

// Also forgets which scheduled notifications were delivered, so those still in the service's list
// and due arrive again at the next poll.
void NotificationInbox::Clear() { *this = NotificationInbox(); }

// The marks go by index, which relies on the service adding new notifications at the end of its
// list.
int NotificationInbox::DeliverDueLocalNotifications(double nowSecondsSince1970)
{
    const std::vector<LocalNotification>& scheduled = LocalNotifications::Get().GetScheduled();
    if (scheduled.size() < m_DeliveredScheduled.size())
        m_DeliveredScheduled.clear(); // the service started over
    // Keeps the marks already set and adds unset ones for the notifications scheduled since the
    // last call.
    m_DeliveredScheduled.resize(scheduled.size(), false);
    int delivered = 0;
    for (size_t i = 0; i < scheduled.size(); ++i)
    {
        const LocalNotification& notification = scheduled[i];
        // A fire date equal to the current time counts as due.
        if (m_DeliveredScheduled[i] || notification.fireDate > nowSecondsSince1970)
            continue;
        m_DeliveredScheduled[i] = true;
        OnLocalNotificationReceived({{"fireDate", notification.fireDate},
                                     {"timeZone", notification.timeZone},
                                     {"alertBody", notification.alertBody},
                                     {"alertAction", notification.alertAction},
                                     {"applicationIconBadgeNumber", notification.applicationIconBadgeNumber},
                                     {"soundName", notification.soundName}});
        ++delivered;
    }
    return delivered;
}

NotificationInbox& GetNotificationInbox()
{
    static NotificationInbox s_Inbox;
    return s_Inbox;
}

int CalendarNumberOf(std::string_view identifier)
{
    // The comparison is exact, so "Gregorian" with a capital gives -1.
    for (int i = 0; i < static_cast<int>(sizeof(kCalendars) / sizeof(kCalendars[0])); ++i)
        if (identifier == kCalendars[i])
            return i;
    return -1;
}

const char* CalendarIdentifierOf(int number)
{
    // The result is not null and points to static text, so the caller does not free it.
    return number >= 0 && number < static_cast<int>(sizeof(kCalendars) / sizeof(kCalendars[0])) ? kCalendars[number] : "";
}
