/*
 * Fetches a JSON answer on a background thread and keeps the version it names, as text and as a
 * number, for comparison with the bundle's own version. reguestAppStoreInfo starts RunLookup,
 * which publishes the number through an atomic and the text under m_Mutex. Callers poll
 * isCheckingNow or call waitForRequest, and then ask getAppVersionCheckResult. The host must be
 * set beforehand, otherwise nothing is started.
 */
#include "App/Selection/Catalogue/AppStoreManager.h"

#include "App/Selection/Screens/ShopStatusManager.h"
#include "Platform/Foundation/Bundle.h"
#include "Runtime/Core/ErrorReporting.h"

namespace
{
constexpr long kLookupTimeoutMilliseconds = 10000;
constexpr char kLookupQuery[] = "/lookup?country=jp&id=407215963";

std::string& LookupHost()
{
    static std::string host;
    return host;
}
} // namespace

CAppStoreManager& CAppStoreManager::sharedInstance()
{
    static CAppStoreManager shared;
    return shared;
}

CAppStoreManager::CAppStoreManager() { reloadAppVersion(); }

// The job uses this object's members, so its thread has to end before they are destroyed.
CAppStoreManager::~CAppStoreManager() { m_Job.join(); }

void CAppStoreManager::reloadAppVersion()
{
    m_AppVersion = GetMainBundle().GetShortVersion();
    m_AppVersionIntValue = CShopStatusManager::versionTimesTen(m_AppVersion);
}

void CAppStoreManager::setLookupHost(std::string host) { LookupHost() = std::move(host); }

std::string CAppStoreManager::lookupAddress()
{
    std::string host = LookupHost();
    if (host.empty())
        return {};
    // The answer drives a version comparison only, yet it is asked over HTTPS unless the host
    // names its scheme itself.
    if (host.find("://") == std::string::npos)
        host = "https://" + host;
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return host + kLookupQuery;
}

int CAppStoreManager::getAppVersionCheckResult() const
{
    // -1 is tested before the comparison: an app at 12 is not below -1, so an unknown store
    // version would otherwise read as 0.
    const int store = appStoreVersionIntValue();
    if (store == -1)
        return 2;
    return m_AppVersionIntValue < store ? 1 : 0;
}

std::string CAppStoreManager::appStoreVersion() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_AppStoreVersion;
}

void CAppStoreManager::reguestAppStoreInfo()
{
    // Results 0 and 2 allow another look-up, so an unknown version can be asked for again.
    if (getAppVersionCheckResult() == 1 || isCheckingNow())
        return;
    const std::string address = lookupAddress();
    if (address.empty())
    {
        ORVEL_LOG("AppStore: no look-up host is set");
        return;
    }
    m_Job.join();
    // Raised before the thread starts, so that a caller polling right after this call does not
    // take the look-up for finished.
    m_Checking.store(true, std::memory_order_release);
    m_Job.start([this, address] { RunLookup(address); });
}

void CAppStoreManager::RunLookup(const std::string& address)
{
    // Forgets the earlier number first, so a failed look-up ends with the version unknown.
    m_StoreVersion.store(-1, std::memory_order_release);
    const ShopFetchResult fetched = ShopFetch(address, kLookupTimeoutMilliseconds);
    if (fetched.ok)
    {
        ORVEL_LOG("AppStore: Success request!!");
        ORVEL_LOG("Status code = %d", static_cast<int>(fetched.status));
        std::unique_ptr<nlohmann::json> document = ShopDecodeJSON(fetched.body);
        const nlohmann::json* results = nullptr;
        if (document != nullptr && document->is_object())
        {
            const auto found = document->find("results");
            if (found != document->end() && found->is_array() && !found->empty())
                results = &*found;
        }
        if (document != nullptr && results == nullptr)
            ORVEL_LOG("JSON array error");
        if (results != nullptr)
        {
            const nlohmann::json& first = (*results)[0];
            // A first result that is not an object gives a default iterator, which must not be
            // compared with first.end(); the test below therefore asks is_object() again before it
            // does so.
            const auto version = first.is_object() ? first.find("version") : nlohmann::json::const_iterator();
            // A result without a version leaves the store's version unknown.
            if (first.is_object() && version != first.end() && version->is_string())
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_AppStoreDictionary = first;
                m_AppStoreVersion = version->get<std::string>();
                m_StoreVersion.store(CShopStatusManager::versionTimesTen(m_AppStoreVersion), std::memory_order_release);
                ORVEL_LOG("AppVerions = %s(%d)", m_AppStoreVersion.c_str(), m_StoreVersion.load());
            }
            else
                ORVEL_LOG("JSON array error");
        }
    }
    // The failure branches fall through to here too; a return above would leave the flag up and
    // block later look-ups.
    m_Checking.store(false, std::memory_order_release);
}
