/*
 * Keeps one installation record in memory and registers it in a JSON store, while outbox requests
 * log what the service would be asked. Callers fill in m_Current, through CurrentInstallation or
 * SetDeviceTokenFromData, then call Save or SaveInBackground; both end in SaveLocked, which reads
 * the whole store, adds or replaces a record and writes the whole store back.
 * QueryFirstInstallation reads the same file, so it sees saved records and not unsaved edits.
 * m_Mutex serializes saves and queries, and WaitForBackgroundWork joins the threads that
 * background saves start.
 */
#include "Platform/Services/BackendService.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Platform/Services/LocalNotifications.h"
#include "Platform/Services/Outbox.h"
#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/RegularFileReader.h"
#include "Runtime/Core/Thread.h"

namespace
{
constexpr int kBackendErrorObjectNotFound = 101;
constexpr int kBackendErrorStore = 100;
constexpr int64_t kMaxStoreSize = 8 << 20;

nlohmann::json ToJson(const BackendInstallation& installation)
{
    return {{"objectId", installation.objectId}, {"deviceToken", installation.deviceToken}, {"fields", installation.fields}};
}

// A string objectId is required, and out stays untouched without one. Field values that are not
// strings are dropped, so an osVersion of 7 yields no entry.
bool FromJson(const nlohmann::json& json, BackendInstallation& out)
{
    if (!json.is_object() || !json.contains("objectId") || !json["objectId"].is_string())
        return false;
    out.objectId = json["objectId"].get<std::string>();
    out.deviceToken = json.value("deviceToken", std::string());
    out.fields.clear();
    if (json.contains("fields") && json["fields"].is_object())
        for (const auto& [key, value] : json["fields"].items())
            if (value.is_string())
                out.fields[key] = value.get<std::string>();
    return true;
}

// The arguments of one background save, allocated by SaveInBackground and freed by
// RunBackgroundSave, because the thread entry takes a single pointer.
struct BackgroundSave
{
    BackendService* service;
    std::function<void(bool, const BackendError&)> completion;
};
} // namespace

BackendService& BackendService::Get()
{
    static BackendService instance;
    return instance;
}

void BackendService::SetApplicationKeys(const std::string& applicationKey, const std::string& clientKey)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_ApplicationKey = applicationKey;
        m_ClientKey = clientKey;
    }
    // The keys themselves never leave the process: the request carries their fingerprints.
    WriteOutboxRequest("backend", "configure",
                       {{"applicationKey", ServiceKeyFingerprint(applicationKey)}, {"clientKey", ServiceKeyFingerprint(clientKey)}});
}

bool BackendService::HasKeys() const
{
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(m_Mutex));
    return !m_ApplicationKey.empty() && !m_ClientKey.empty();
}

// Writes two lowercase digits for a byte, high half first: the bytes 15 and 160 become "0fa0".
// This changes the record in memory; a save is still needed to register it.
void BackendService::SetDeviceTokenFromData(const std::vector<uint8_t>& token)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : token)
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Current.deviceToken = hex;
}

std::string BackendService::GetStorePath() const
{
    const std::string outbox = GetOutboxFolder();
    return outbox.empty() ? std::string() : JoinPath(ParentDirectory(outbox), "backend-installations.json");
}

namespace
{
// The service's stored installations; a damaged store is reported and read as empty (it is the
// local stand-in for the service's own database, rebuilt by the next saves).
std::vector<BackendInstallation> ReadStore(const std::string& path)
{
    std::vector<BackendInstallation> installations;
    std::string text;
    if (path.empty() || ReadRegularFile(path, kMaxStoreSize, text, nullptr) != RegularFileReadStatus::kRead)
        return installations;
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("installations") || !json["installations"].is_array())
    {
        ORVEL_WARNING("The backend's local store \"%s\" is damaged; it starts empty", path.c_str());
        return installations;
    }
    for (const nlohmann::json& item : json["installations"])
    {
        BackendInstallation installation;
        // An entry FromJson refuses is left out, and as saves rewrite the whole list, it is gone
        // from the file after the next one.
        if (FromJson(item, installation))
            installations.push_back(std::move(installation));
    }
    return installations;
}

bool WriteStore(const std::string& path, const std::vector<BackendInstallation>& installations, std::string& error)
{
    nlohmann::json list = nlohmann::json::array();
    for (const BackendInstallation& installation : installations)
        list.push_back(ToJson(installation));
    // The replace handler substitutes invalid UTF-8 in a token or field; the default handler would
    // throw.
    const std::string text = nlohmann::json{{"installations", list}}.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    CreateDirectoryRecursive(ParentDirectory(path));
    return WriteFileAtomically(path, text.data(), text.size(), &error);
}
} // namespace

// The caller holds m_Mutex. An empty objectId means a first registration, which must not reuse a
// stored token; a set one means an update of the record with that id. error may be null and is
// reset on success.
bool BackendService::SaveLocked(BackendError* error)
{
    const std::string path = GetStorePath();
    if (path.empty())
    {
        if (error != nullptr)
            *error = {kBackendErrorStore, "the backend has no local store (no user data folder)"};
        return false;
    }
    std::vector<BackendInstallation> installations = ReadStore(path);
    // Recorded before the checks, so a save refused as a duplicate or as not found is in the
    // outbox too.
    WriteOutboxRequest("backend", "installation-save", ToJson(m_Current));
    if (m_Current.objectId.empty())
    {
        // An empty token is exempt: installations without one do not count as duplicates of each
        // other.
        for (const BackendInstallation& other : installations)
            if (!m_Current.deviceToken.empty() && other.deviceToken == m_Current.deviceToken)
            {
                if (error != nullptr)
                    *error = {kBackendErrorDuplicateValue, "deviceToken " + m_Current.deviceToken + " is already registered"};
                return false;
            }
        // A new object identifier: ten characters from the time and the store's size, as the
        // service gives its own.
        std::ostringstream id;
        // For a time of 1700000000.0 and an empty store the product is 0, the value is 18bcfe56800
        // in hexadecimal and the first ten characters give "18bcfe5680".
        id << std::hex << (static_cast<uint64_t>(GetServicesTimeNow() * 1000.0) ^ (installations.size() * 2654435761u));
        m_Current.objectId = id.str().substr(0, 10);
        installations.push_back(m_Current);
    }
    else
    {
        bool found = false;
        for (BackendInstallation& other : installations)
            if (other.objectId == m_Current.objectId)
            {
                other = m_Current;
                found = true;
            }
        if (!found)
        {
            if (error != nullptr)
                *error = {kBackendErrorObjectNotFound, "object not found for update"};
            return false;
        }
    }
    std::string writeError;
    if (!WriteStore(path, installations, writeError))
    {
        if (error != nullptr)
            *error = {kBackendErrorStore, writeError};
        return false;
    }
    if (error != nullptr)
        *error = {};
    return true;
}

bool BackendService::Save(BackendError* error)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return SaveLocked(error);
}

// Takes ownership of the job. Save has released m_Mutex by the time the completion runs, so the
// completion may call methods that lock it.
void* BackendService::RunBackgroundSave(void* userData)
{
    std::unique_ptr<BackgroundSave> job(static_cast<BackgroundSave*>(userData));
    BackendError error;
    const bool ok = job->service->Save(&error);
    if (job->completion)
        job->completion(ok, error);
    return nullptr;
}

// Starts a thread for each call. The saves run one at a time under m_Mutex, in no fixed order, and
// store m_Current as it is when they get the lock, not as it was at the call.
void BackendService::SaveInBackground(std::function<void(bool succeeded, const BackendError& error)> completion)
{
    Thread* thread = new Thread();
    thread->SetName("BackendSave");
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Threads.push_back(thread);
    }
    thread->Run(&RunBackgroundSave, new BackgroundSave{this, std::move(completion)});
}

// Takes the first match in store order and leaves out untouched when there is none. The names
// "deviceToken" and "objectId" compare the record's own members as well as an entry of that name
// in fields.
bool BackendService::QueryFirstInstallation(const std::string& field, const std::string& value, BackendInstallation& out,
                                            BackendError* error)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    WriteOutboxRequest("backend", "installation-query", {{"where", {{field, value}}}, {"limit", 1}});
    for (const BackendInstallation& installation : ReadStore(GetStorePath()))
    {
        const auto other = installation.fields.find(field);
        if ((field == "deviceToken" && installation.deviceToken == value) ||
            (field == "objectId" && installation.objectId == value) ||
            (other != installation.fields.end() && other->second == value))
        {
            out = installation;
            if (error != nullptr)
                *error = {};
            return true;
        }
    }
    if (error != nullptr)
        *error = {kBackendErrorObjectNotFound, "no results matched the query"};
    return false;
}

void BackendService::TrackAppOpenedWithLaunchOptions(const PropertyList& options)
{
    WriteOutboxRequest("backend", "app-opened", {{"launchOptions", PropertyListToJson(options)}});
}

void BackendService::TrackAppOpenedWithRemoteNotificationPayload(const PropertyList& payload)
{
    WriteOutboxRequest("backend", "app-opened", {{"payload", PropertyListToJson(payload)}});
}

void BackendService::WaitForBackgroundWork()
{
    std::vector<Thread*> threads;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The list is taken under the lock but joined without it, because a running save needs
        // m_Mutex to finish. Threads added after the swap are left for the next call.
        threads.swap(m_Threads);
    }
    for (Thread* thread : threads)
    {
        thread->WaitForExit(false);
        delete thread;
    }
}

void BackendService::ResetForTests()
{
    // Comes before the lock, since a running save needs m_Mutex to finish, and before the
    // deletion, since a late save could create the store again.
    WaitForBackgroundWork();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_ApplicationKey.clear();
    m_ClientKey.clear();
    m_Current = BackendInstallation();
    const std::string path = GetStorePath();
    if (!path.empty())
        DeleteFileOrDirectory(path);
}
