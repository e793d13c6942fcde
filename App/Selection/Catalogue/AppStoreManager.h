#pragma once
// CAppStoreManager: asks the app store's look-up service for the newest published version of
// this app ("<host>/lookup?country=jp&id=407215963") and compares it with the app's own short
// version, both read as single-precision decimals times 10, truncated (1.2 gives 12). No screen
// starts it; it stands ready where a store-based check is wanted.
//
// The host is a setting (none: no look-up is made). A host named without a scheme is asked over
// HTTPS; one that names "http://" (a test server on the loopback address) is asked as it stands.
// The look-up runs on a thread of its own; isCheckingNow falls last, after the results are set.
//
//   CAppStoreManager& store = CAppStoreManager::sharedInstance();
//   store.reguestAppStoreInfo(); ... once !store.isCheckingNow(): store.getAppVersionCheckResult();

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "App/Selection/Catalogue/Shop00ViewController.h"

class CAppStoreManager
{
public:
    static CAppStoreManager& sharedInstance();
    CAppStoreManager();
    ~CAppStoreManager();

    static void setLookupHost(std::string host);
    // The address a look-up asks for ("" without a host).
    static std::string lookupAddress();

    // Starts a look-up unless the store is already known to be newer.
    void reguestAppStoreInfo();
    // 2 the store's version is not known (-1), 1 the app is older than the store's, 0 otherwise.
    int getAppVersionCheckResult() const;
    bool isCheckingNow() const { return m_Checking.load(std::memory_order_acquire); }
    void waitForRequest() { m_Job.join(); }

    const std::string& appVersion() const { return m_AppVersion; }
    int appVersionIntValue() const { return m_AppVersionIntValue; }
    int appStoreVersionIntValue() const { return m_StoreVersion.load(std::memory_order_acquire); }
    std::string appStoreVersion() const;
    // Tests: the app version read again from the bundle.
    void reloadAppVersion();

private:
    void RunLookup(const std::string& address);

    std::string m_AppVersion;
    int m_AppVersionIntValue = 0;
    std::atomic<int> m_StoreVersion {-1};
    std::atomic<bool> m_Checking {false};
    mutable std::mutex m_Mutex;
    nlohmann::json m_AppStoreDictionary;
    std::string m_AppStoreVersion;
    CShopBackgroundJob m_Job;
};
