#pragma once
// Interface of the local backend-service client (Platform/Services): application keys, the
// device's installation record (device token and fields), its save (in the background, or
// blocking), the query of installations by a field, and the launch analytics. Requests go to the
// outbox (Outbox.h); the installations the client saved are kept in its own store, a JSON file
// beside the outbox ("backend-installations.json"), so a second registration of one device token
// meets the duplicate answer (409) as with the real service.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"

class Thread;

inline constexpr int kBackendErrorDuplicateValue = 409;
// The key of the service's push payloads under which the rich page's link is.
inline constexpr const char kBackendRichPageKey[] = "RichPageURL";

struct BackendError
{
    int code = 0; // 0: no error
    std::string message;
};

struct BackendInstallation
{
    std::string objectId; // empty until saved
    std::string deviceToken; // hexadecimal text of the token bytes
    std::map<std::string, std::string> fields; // "osVersion", "language", ...
};

class BackendService
{
public:
    static BackendService& Get();

    // Keeps the keys (never written or logged; the outbox gets their fingerprints).
    void SetApplicationKeys(const std::string& applicationKey, const std::string& clientKey);
    bool HasKeys() const;

    BackendInstallation& CurrentInstallation() { return m_Current; }
    void SetDeviceTokenFromData(const std::vector<uint8_t>& token);

    // Saves the current installation; the completion runs on a thread of the client's own before
    // SaveInBackground returns or later (call WaitForBackgroundWork to join it).
    void SaveInBackground(std::function<void(bool succeeded, const BackendError& error)> completion);
    // The blocking save; true when saved.
    bool Save(BackendError* error);
    // The first installation whose field (or "deviceToken") equals value; error code 101 when none.
    bool QueryFirstInstallation(const std::string& field, const std::string& value, BackendInstallation& out,
                                BackendError* error);
    // The analytics' app-opened report with the launch options or a payload.
    void TrackAppOpenedWithLaunchOptions(const PropertyList& options);
    void TrackAppOpenedWithRemoteNotificationPayload(const PropertyList& payload);
    void WaitForBackgroundWork();

    // The installations store's path (beside the outbox); tests clear it with ResetForTests.
    std::string GetStorePath() const;
    void ResetForTests();

private:
    bool SaveLocked(BackendError* error);
    static void* RunBackgroundSave(void* userData);
    std::mutex m_Mutex;
    std::string m_ApplicationKey, m_ClientKey;
    BackendInstallation m_Current;
    std::vector<Thread*> m_Threads;
};
