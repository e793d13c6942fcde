/*
 * Keeps a list of observers under one mutex and hands each posted notification to those whose name
 * and object filters match. Tokens count up from 1 and are the only handle for removal. Post works
 * in two steps, collecting under the lock and calling after it, so the list may change between
 * them.
 */
#include "Platform/Foundation/NotificationCenter.h"

NotificationCenter& NotificationCenter::GetDefault()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverToken NotificationCenter::AddObserver(std::string_view name, const void* object,
                                                                  Callback callback)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const ObserverToken token = m_NextToken++;
    // The callback is held by shared pointer, so a Post that has already collected it can still
    // call it after RemoveObserver erased the entry.
    m_Observers.push_back({token, std::string(name), object, std::make_shared<Callback>(std::move(callback))});
    return token;
}

void NotificationCenter::RemoveObserver(ObserverToken token)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Tokens are unique, so the search ends at the first match; an unknown token changes nothing.
    for (auto it = m_Observers.begin(); it != m_Observers.end(); ++it)
        if (it->token == token)
        {
            m_Observers.erase(it);
            return;
        }
}

void NotificationCenter::Post(const Notification& notification)
{
    // The matching observers are taken under the lock and called without it, so that an observer
    // may add or remove observers, or post, while it runs.
    std::vector<std::shared_ptr<Callback>> matching;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const Observer& observer : m_Observers)
            if ((observer.name.empty() || observer.name == notification.name) &&
                (observer.object == nullptr || observer.object == notification.object))
                matching.push_back(observer.callback);
    }
    // An empty std::function would throw when called, so it is skipped.
    for (const std::shared_ptr<Callback>& callback : matching)
        if (*callback)
            (*callback)(notification);
}

void NotificationCenter::Post(std::string_view name, const void* object, PropertyList userInfo)
{
    Notification notification;
    notification.name = std::string(name);
    notification.object = object;
    notification.userInfo = std::move(userInfo);
    Post(notification);
}

size_t NotificationCenter::GetObserverCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Observers.size();
}
