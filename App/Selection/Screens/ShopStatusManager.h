#pragma once
// CShopStatusManager: the app's single source of the catalogue's server-side state (open or not,
// the newest app version, the entry list's version, a status record per offered item). A request
// fetches the shop status document "<host>/miravo/Shop/Status/ShopStatus%04d_<suffix>.json"
// (the number: the app's short version × 100, truncated after the single-precision read, so 1.3
// gives 129) from the static file host, the same host and URL loading the launch page uses
// (CLaunchWebPage::staticFileHost, URLConnection).
//
// The request runs on a thread of its own: the reachability wait for the host (at most 10 s in
// 0.2 s steps), the GET, the decoding. The main thread polls isCheckingNow and reads the result
// only once it has fallen: the thread writes the dictionary and the version first and then clears
// the flag with a release store, which the reader's acquire load pairs with. A document that is
// not a JSON object is a failure (no dictionary), as is every transport or HTTP error; failures
// only write log lines.
//
//   CShopStatusManager& shop = CShopStatusManager::sharedInstance();
//   shop.requestShopStatusFromServer();
//   ... each frame: if (!shop.isCheckingNow()) { shop.isSuccessGetShopStatus(); shop.getAllStatus(); }

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Runtime/Core/Thread.h"

// One GET as the catalogue's services make it (on the calling thread, never from a cache): the
// body and status, or a failure already logged in the services' words ("Not found hostname. utl
// = ...", "Auth error. reason = ...", "Unknown error occurred. reason = ...", "404 Not found
// error. url = ..."). ok: the request got an answer other than 404.
struct ShopFetchResult
{
    bool ok = false;
    long status = 0;
    std::string body;
};
ShopFetchResult ShopFetch(const std::string& address, long timeoutMilliseconds);
// The body as JSON (bare fragments too); none, with "JSON error. reason = ..." logged, when it
// does not decode.
std::unique_ptr<nlohmann::json> ShopDecodeJSON(const std::string& body);

class CShopStatusManager
{
public:
    static CShopStatusManager& sharedInstance();
    CShopStatusManager();
    ~CShopStatusManager();
    CShopStatusManager(const CShopStatusManager&) = delete;
    CShopStatusManager& operator=(const CShopStatusManager&) = delete;

    // Drops the held dictionary and starts a request (a request still running is waited for
    // first). Returns at once.
    void requestShopStatusFromServer();
    bool isCheckingNow() const { return m_Checking.load(std::memory_order_acquire); }
    // The readers below answer from the last finished request (none while one runs).
    bool isSuccessGetShopStatus() const;
    bool isLatestVersion() const { return m_AppVersionIntValue >= appStoreVersionIntValue(); }
    int getAllStatus() const;
    int getEntryVersion() const;
    // The first "CONTENTS_STATUS" record whose "KEY" is the product id; null when none.
    const nlohmann::json* getShopContentsDictionary(const std::string& productID) const;
    const nlohmann::json* shopStatusDictionary() const;
    int appStoreVersionIntValue() const { return m_AppStoreVersionIntValue.load(std::memory_order_acquire); }
    int appVersionIntValue() const { return m_AppVersionIntValue; }
    const std::string& appVersion() const { return m_AppVersion; }
    // The reachability wait (on the calling thread): true when the host became reachable.
    bool checkNetwork(float seconds);
    // Waits for a running request's thread (the screen's teardown, tests).
    void waitForRequest();

    // A version text as the catalogue compares it: single precision × 10, truncated.
    static int versionTimesTen(const std::string& text);
    static int versionTimesTen(const nlohmann::json& value);
    // The file number of a short version (× 100 after the single-precision read) and the path.
    static int fileNumber(const std::string& shortVersion);
    static std::string statusPath(int number, const std::string& suffix);
    // The address the next request would ask for ("" without a host or a "Version" list).
    static std::string statusAddress();
    // The address of a versioned document on the static file host: the path format filled with
    // the file number (%04d) and the "JSON Suffix" (%s); "" without a host or a "Version" list.
    static std::string versionedAddress(const char* pathFormat);

    // Tests: how one 0.2 s step of the reachability wait passes (default: the thread sleeps).
    static void setNetworkWaitStep(std::function<void()> step);
    // Tests: the app version read again from the bundle.
    void reloadAppVersion();

private:
    static void* RequestEntry(void* self);
    void RunRequest();
    void Complete(std::unique_ptr<nlohmann::json> dictionary);

    std::atomic<bool> m_Checking {false};
    std::unique_ptr<nlohmann::json> m_Dictionary; // written by the request's thread while m_Checking
    std::atomic<int> m_AppStoreVersionIntValue {-1};
    std::string m_AppVersion;
    int m_AppVersionIntValue = 0;
    Thread m_Thread;
};
