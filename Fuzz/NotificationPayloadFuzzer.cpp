// Fuzzes the remote notification payloads: whatever the text, the inbox takes it or refuses it
// with a report, never throws, and a record it keeps holds only what the payload's fields of the
// right type give (a user info only from keys other than "aps", which never appears in it).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Classes/Notifications/NotificationInbox.h"
#include "Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Started = [] {
        StartRuntimeForFuzzing();
        return true;
    }();
    (void)s_Started;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    NotificationInbox inbox;
    const bool kept = inbox.OnRemoteNotificationText(text);
    FuzzCheck(inbox.GetRemoteNotifications().size() == (kept ? 1U : 0U));
    if (kept)
    {
        const RemoteNotificationRecord& record = inbox.GetRemoteNotifications()[0];
        FuzzCheck(record.userInfo.is_null() || (record.userInfo.is_object() && !record.userInfo.contains("aps")));
        // The record's parse of the same payload gives the same record.
        const nlohmann::json payload = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        const RemoteNotificationRecord again = ParseRemoteNotification(payload);
        FuzzCheck(again.alertBody == record.alertBody && again.badge == record.badge && again.sound == record.sound &&
                  again.showView == record.showView);
    }
    return 0;
}
