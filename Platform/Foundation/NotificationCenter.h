#pragma once
// Interface of the in-process notification centre (Platform/Foundation): observers register for a
// notification name (or for every name, with an empty name) and, optionally, one sender object;
// Post calls, in order of registration, every observer that matches, on the posting thread, with
// the name, the sender and the user information. An observer may add or remove observers (itself
// too) while it is called: the change takes effect for the next post. The centre locks itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/PropertyList.h"

// Names the shell posts (with the application delegate as sender).
inline constexpr const char kOrvelDidReceiveLocalNotification[] = "kOrvelDidReceiveLocalNotification";
inline constexpr const char kOrvelDidReceiveRemoteNotification[] = "kOrvelDidReceiveRemoteNotification";
inline constexpr const char kOrvelDidRegisterForRemoteNotificationsWithDeviceToken[] =
    "kOrvelDidRegisterForRemoteNotificationsWithDeviceToken";
inline constexpr const char kOrvelDidFailToRegisterForRemoteNotificationsWithError[] =
    "kOrvelDidFailToRegisterForRemoteNotificationsWithError";
inline constexpr const char kOrvelOnOpenURL[] = "kOrvelOnOpenURL";
inline constexpr const char kOrvelViewWillRotate[] = "kOrvelViewWillRotate";
inline constexpr const char kOrvelViewDidRotate[] = "kOrvelViewDidRotate";

struct Notification
{
    std::string name;
    const void* object = nullptr; // the sender
    PropertyList userInfo;        // none, or a dictionary
};

class NotificationCenter
{
public:
    using ObserverToken = uint64_t;
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& GetDefault();

    // name empty: every name; object null: every sender. The token is never 0.
    ObserverToken AddObserver(std::string_view name, const void* object, Callback callback);
    void RemoveObserver(ObserverToken token);
    void Post(const Notification& notification);
    void Post(std::string_view name, const void* object, PropertyList userInfo = {});
    size_t GetObserverCount() const;

private:
    struct Observer
    {
        ObserverToken token;
        std::string name;
        const void* object;
        std::shared_ptr<Callback> callback;
    };
    mutable std::mutex m_Mutex;
    std::vector<Observer> m_Observers;
    ObserverToken m_NextToken = 1;
};
