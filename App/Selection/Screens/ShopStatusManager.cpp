/*
 * Fetches the shop status document from the static file host on a thread of its own and answers
 * questions about the last one that arrived. A request passes through the reachability wait, the
 * address, the GET and the decoding, and ends in Complete, which publishes the result. The main
 * thread and the request's thread share the dictionary, the announced version and the m_Checking
 * flag; the flag decides who may touch the dictionary. A new request first waits for the previous
 * one, so two never run at once.
 */
#include "App/Selection/Screens/ShopStatusManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "App/Main/LaunchWebPage.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Net/NetworkReachability.h"
#include "Platform/Net/URLConnection.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Mutex.h"

namespace
{
constexpr float kNetworkStep = 0.2f;
constexpr float kNetworkBudget = 10.0f;
constexpr long kRequestTimeoutMilliseconds = 30000;

Mutex s_StepMutex;
// The step that replaces the sleep in checkNetwork. Touch the returned reference only with
// s_StepMutex held: the setter may run on another thread than the wait.
std::function<void()>& NetworkWaitStep()
{
    static std::function<void()> step;
    return step;
}

std::string ShortVersion()
{
    const std::string path = GetMainBundle().PathForResource("Version", "plist");
    PropertyList version;
    if (path.empty() || !ReadPropertyListFile(path, version).ok)
        return {};
    return version.Get("CFBundleShortVersionString").AsString();
}

// ShortVersion returns an empty text when the list cannot be read, which looks the same as an
// empty version. This check tells the two apart, so that no address is built without a list.
bool HasVersionList()
{
    const std::string path = GetMainBundle().PathForResource("Version", "plist");
    PropertyList version;
    return !path.empty() && ReadPropertyListFile(path, version).ok;
}

// A number as the document may send it: a JSON number, or a text read by its numeric value.
double NumberOf(const nlohmann::json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return std::strtod(value.get_ref<const std::string&>().c_str(), nullptr);
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    // Null, arrays and objects count as 0, as does a text without a leading number; "7" gives 7.
    return 0.0;
}
} // namespace

CShopStatusManager& CShopStatusManager::sharedInstance()
{
    static CShopStatusManager shared;
    return shared;
}

CShopStatusManager::CShopStatusManager() { reloadAppVersion(); }

// The request's thread works on this object through a raw pointer, so it has to end before the
// members go.
CShopStatusManager::~CShopStatusManager() { waitForRequest(); }

void CShopStatusManager::reloadAppVersion()
{
    m_AppVersion = ShortVersion();
    m_AppVersionIntValue = versionTimesTen(m_AppVersion);
}

int CShopStatusManager::versionTimesTen(const std::string& text)
{
    const float v = std::strtof(text.c_str(), nullptr);
    // The product has to stay in single precision. "1.3" reads as about 1.29999995, and ten times
    // that rounds to 13 as a float; in double precision it would be 12.9999995 and truncate to 12.
    // An empty text gives 0.
    return static_cast<int>(std::trunc(v * 10.0f));
}

int CShopStatusManager::versionTimesTen(const nlohmann::json& value)
{
    if (value.is_string())
        return versionTimesTen(value.get<std::string>());
    // Narrowed to float before the product, so that 1.3 sent as a JSON number gives 13 just as the
    // text "1.3" does.
    return static_cast<int>(std::trunc(static_cast<float>(NumberOf(value)) * 10.0f));
}

int CShopStatusManager::fileNumber(const std::string& shortVersion) { return CLaunchWebPage::versionNumber(shortVersion); }

std::string CShopStatusManager::statusPath(int number, const std::string& suffix)
{
    return FormatString("/miravo/Shop/Status/ShopStatus%04d_%s.json", number, suffix.c_str());
}

std::string CShopStatusManager::statusAddress() { return versionedAddress("/miravo/Shop/Status/ShopStatus%04d_%s.json"); }

// The version comes from the bundle at each call, not from m_AppVersion, so the address follows
// the bundle even without reloadAppVersion. The format must take the number first and the suffix
// second.
std::string CShopStatusManager::versionedAddress(const char* pathFormat)
{
    const std::string& host = CLaunchWebPage::staticFileHost();
    if (host.empty() || !HasVersionList())
        return {};
    std::string base = host;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + FormatString(pathFormat, fileNumber(ShortVersion()), GetMainBundle().LocalizedString("JSON Suffix", "").c_str());
}

void CShopStatusManager::setNetworkWaitStep(std::function<void()> step)
{
    Mutex::AutoLock lock(s_StepMutex);
    NetworkWaitStep() = std::move(step);
}

bool CShopStatusManager::checkNetwork(float seconds)
{
    const std::string& host = CLaunchWebPage::staticFileHost();
    NetworkReachability reachability;
    reachability.Start(host);
    bool success = false;
    // Whole 0.2 s steps (a float budget counted down would take one step too many).
    const int steps = std::max(1, static_cast<int>(std::ceil(seconds / kNetworkStep - 1e-3f)));
    for (int step = 0; step < steps && !success; ++step)
    {
        const int status = reachability.GetStatus();
        if (status == NetworkReachability::kReachableViaWiFi || status == NetworkReachability::kReachableViaWWAN)
        {
            ORVEL_LOG("Reachability:YES");
            success = true;
        }
        else
            ORVEL_LOG("Reachability:NO");
        std::function<void()> wait;
        {
            // Copied under the lock and called outside it, so a slow step does not hold up
            // setNetworkWaitStep, and a step may itself call the setter without a deadlock.
            Mutex::AutoLock lock(s_StepMutex);
            wait = NetworkWaitStep();
        }
        if (wait)
            wait();
        else
            Thread::Sleep(kNetworkStep);
    }
    reachability.Stop();
    return success;
}

void CShopStatusManager::waitForRequest()
{
    if (m_Thread.IsRunning() || m_Thread.HasPlatformThread())
        m_Thread.WaitForExit(false);
}

void CShopStatusManager::requestShopStatusFromServer()
{
    // Before the reset: a thread still running would write m_Dictionary at the same time, or put
    // its old result back afterwards.
    waitForRequest();
    m_Dictionary.reset();
    // The flag covers the whole request, the reachability wait included, so that the main
    // thread keeps drawing frames while it polls.
    m_Checking.store(true, std::memory_order_release);
    m_Thread.Run(&CShopStatusManager::RequestEntry, this);
}

void* CShopStatusManager::RequestEntry(void* self)
{
    static_cast<CShopStatusManager*>(self)->RunRequest();
    return nullptr;
}

// Ends a request, with null for a failure. Each way out of RunRequest has to come through here, or
// isCheckingNow would stay true.
void CShopStatusManager::Complete(std::unique_ptr<nlohmann::json> dictionary)
{
    if (dictionary != nullptr)
    {
        const auto version = dictionary->find("APP_VERSION");
        // Stored only when the document names a version, so a failure or a document without the
        // key keeps the last known one. Until a first one arrives the value is -1, below any
        // version of 0 or more, and isLatestVersion is true. "1.2" is stored as 12.
        if (version != dictionary->end())
            m_AppStoreVersionIntValue.store(versionTimesTen(*version), std::memory_order_release);
    }
    m_Dictionary = std::move(dictionary);
    // Last: a reader that sees the flag fall sees the dictionary and the version.
    m_Checking.store(false, std::memory_order_release);
}

void CShopStatusManager::RunRequest()
{
    if (!checkNetwork(kNetworkBudget))
    {
        Complete(nullptr);
        return;
    }
    const std::string address = statusAddress();
    if (address.empty())
    {
        ORVEL_LOG("Shop status: the bundle has no \"Version\" list");
        Complete(nullptr);
        return;
    }
    ORVEL_LOG("%s", address.c_str());
    const ShopFetchResult fetched = ShopFetch(address, kRequestTimeoutMilliseconds);
    if (!fetched.ok)
    {
        Complete(nullptr);
        return;
    }
    ORVEL_LOG("StoreManager: Success request!!");
    ORVEL_LOG("Status code = %d", static_cast<int>(fetched.status));
    std::unique_ptr<nlohmann::json> dictionary = ShopDecodeJSON(fetched.body);
    // Valid JSON may still be an array, a number or null. The readers look up keys, so anything
    // but an object is dropped here.
    if (dictionary != nullptr && !dictionary->is_object())
    {
        ORVEL_LOG("JSON error. reason = %s", "the shop status is no JSON object");
        dictionary.reset();
    }
    Complete(std::move(dictionary));
}

ShopFetchResult ShopFetch(const std::string& address, long timeoutMilliseconds)
{
    ShopFetchResult result;
    URLConnection connection;
    URLRequest request;
    request.url = address;
    // Never a cached copy: the documents change on the server.
    request.headers.emplace_back("Cache-Control", "no-cache");
    request.headers.emplace_back("Pragma", "no-cache");
    request.timeoutMilliseconds = timeoutMilliseconds;
    std::vector<uint8_t> body;
    if (!connection.Start(request))
    {
        ORVEL_LOG("Unknown error occurred. reason = %s", connection.GetError().c_str());
        // ok is still false and the status 0, since no answer came.
        return result;
    }
    while (!connection.IsDone())
    {
        connection.WaitForActivity();
        connection.TakeReceivedData(body);
    }
    // Picks up the bytes that came between the loop's last take and the end of the connection.
    connection.TakeReceivedData(body);
    result.status = connection.GetResponseCode();
    if (result.status == 404)
    {
        ORVEL_LOG("404 Not found error. url = %s", address.c_str());
        return result;
    }
    if (!connection.GetError().empty() && result.status < 300)
    {
        // The kind of error chooses only the log line; the result is a failure in each case.
        switch (connection.GetTransportError())
        {
        case URLTransportError::kHostNotFound:
            ORVEL_LOG("Not found hostname. utl = %s", address.c_str());
            break;
        case URLTransportError::kAuthentication:
            ORVEL_LOG("Auth error. reason = %s", connection.GetError().c_str());
            break;
        default:
            ORVEL_LOG("Unknown error occurred. reason = %s", connection.GetError().c_str());
            break;
        }
        return result;
    }
    result.ok = true;
    result.body.assign(body.begin(), body.end());
    return result;
}

// A null pointer means the text did not decode; the text "null" gives a valid pointer to a JSON
// null. The exception is caught here because the caller runs on the request's thread, where
// nothing above would catch it.
std::unique_ptr<nlohmann::json> ShopDecodeJSON(const std::string& body)
{
    try
    {
        return std::make_unique<nlohmann::json>(nlohmann::json::parse(body));
    }
    catch (const nlohmann::json::exception& error)
    {
        ORVEL_LOG("JSON error. reason = %s", error.what());
        return nullptr;
    }
}

// The flag has to be read first: its acquire load is what makes m_Dictionary readable. With the
// operands swapped, the pointer would be read while the thread may be writing it.
bool CShopStatusManager::isSuccessGetShopStatus() const { return !isCheckingNow() && m_Dictionary != nullptr; }

// The pointer leads into m_Dictionary and dies with the next requestShopStatusFromServer, so don't
// keep it across requests.
const nlohmann::json* CShopStatusManager::shopStatusDictionary() const { return isSuccessGetShopStatus() ? m_Dictionary.get() : nullptr; }

// 0 stands both for "no status" and for a status sent as 0; ask isSuccessGetShopStatus to tell
// them apart.
int CShopStatusManager::getAllStatus() const
{
    const nlohmann::json* d = shopStatusDictionary();
    // The empty iterator only gives the expression its type; it is never compared, because the
    // null test below comes first.
    const auto found = d != nullptr ? d->find("ALL_STATUS") : nlohmann::json::const_iterator();
    return d != nullptr && found != d->end() ? static_cast<int>(NumberOf(*found)) : 0;
}

int CShopStatusManager::getEntryVersion() const
{
    const nlohmann::json* d = shopStatusDictionary();
    const auto found = d != nullptr ? d->find("ENTRY_VERSION") : nlohmann::json::const_iterator();
    return d != nullptr && found != d->end() ? static_cast<int>(NumberOf(*found)) : 0;
}

// Searches in document order, so a duplicated key answers with its first record. Entries that are
// no objects, or whose "KEY" is no text, are passed over. The record belongs to the held
// dictionary and goes with it.
const nlohmann::json* CShopStatusManager::getShopContentsDictionary(const std::string& productID) const
{
    const nlohmann::json* d = shopStatusDictionary();
    if (d == nullptr)
        return nullptr;
    const auto records = d->find("CONTENTS_STATUS");
    if (records == d->end() || !records->is_array())
        return nullptr;
    for (const nlohmann::json& record : *records)
    {
        if (!record.is_object())
            continue;
        const auto key = record.find("KEY");
        if (key != record.end() && key->is_string() && key->get_ref<const std::string&>() == productID)
            return &record;
    }
    return nullptr;
}
