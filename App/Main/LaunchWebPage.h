#pragma once
// CLaunchWebPage: the main screen's announcement page. Once per run, after the dancers appeared,
// it checks that the static file host can be reached, fetches the launch entry list
// "<host>/miravo/Launch/Entries/LaunchEntryNNNN_<suffix>.json" (NNNN: the app's short version
// times 100), picks the entry to show (the next of the current set after the one shown last, the
// first of a changed set, or the one a notification asked for) and shows its page over the scene
// in a CWebViewController; an entry may switch on the capture controls' contest button with its
// hashtag and thanks texts. The page closes on a touch or its close link; its box keeps it from
// being chosen again.
//
// Every failure of the fetch ends with its log line and nothing shown. Main thread only: the
// reachability check and the fetch are polled from the main screen's frame step, never blocking
// it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "App/Main/SecondaryScreens.h"

class NetworkReachability;
class URLConnection;

class CLaunchWebPage : public CWebViewLoadDelegate, public CWebViewDelegate
{
public:
    CLaunchWebPage();
    ~CLaunchWebPage() override;
    CLaunchWebPage(CLaunchWebPage&& other) noexcept;
    CLaunchWebPage& operator=(CLaunchWebPage&& other) noexcept;

    // The static file host ("http://host:port", no trailing slash needed; "" none: nothing is fetched).
    static void setStaticFileHost(std::string host);
    static const std::string& staticFileHost();
    // The clock of the entries' dates (seconds since 1970; null: the system's).
    static void setClockForTests(double (*clock)());

    // The fetch (rotation unlocked, network check, address, request).
    void showLaunchWebView();
    // Starts the network check of up to seconds in 0.2 s turns; then the fetch goes on.
    void checkNetwork(float seconds);
    void checkEntries(const nlohmann::json& entries);
    static bool isValidEntry(const nlohmann::json& entry);
    // The value of key when present and of that kind ("number", "string", "array", "object"), else null.
    static const nlohmann::json* checkedObject(const nlohmann::json& dictionary, const char* key, const char* kind);
    int searchIndexOfValidEntry(const nlohmann::json& entries, bool* isShowButton);
    void setScreenCaptureTexts(const nlohmann::json& entry);
    void showWebView(const std::string& address);
    void hideWebView();
    void saveCookie();
    void loadCookie();

    // n = trunc(double(float(version)) × 100); the address path for n and the suffix.
    static int versionNumber(const std::string& shortVersion);
    static std::string entriesPath(int versionNumber, const std::string& suffix);
    // "yyyy-MM-dd'T'HH:mm:ssZ" (zone "+hhmm", "-hhmm" or "Z") as seconds since 1970; none when unreadable.
    static std::optional<double> parseDate(const std::string& text);

    // CWebViewLoadDelegate and CWebViewDelegate.
    void webViewDidFinishLoad(CWebView& view) override;
    void webViewDidFailLoadWithError(CWebView& view, const std::string& error) override;
    bool webViewShouldStartLoad(CWebView& view, const std::string& url, bool linkClicked) override;
    void touchesEndedWebView(CWebView& view) override;

    // The frame step: polls the check and the fetch.
    void advance();

    CWebViewController* webViewController() const { return m_WebViewController.get(); }
    bool isNowWebViewNotDisplay() const { return m_IsNowWebViewNotDisplay; }
    const std::vector<long long>& notDisplayList() const { return m_NotDisplay; }
    // The not-display list from the saved preferences (the view loads).
    void loadNotDisplayList();
    bool isFetching() const { return m_Connection != nullptr || m_Checking; }
    // What the last fetch came to, for tests: "" while none ended.
    const std::string& lastOutcome() const { return m_LastOutcome; }
    const std::string& lastAddress() const { return m_LastAddress; }
    int pagesShown() const { return m_PagesShown; }

private:
    void NetworkChecked(bool reachable);
    void Fetch();
    void Answered();
    void Log(const std::string& line);
    void RemovePage();

    std::shared_ptr<CWebViewController> m_WebViewController;
    bool m_IsNowWebViewNotDisplay = false;
    std::vector<long long> m_NotDisplay;
    bool m_Checking = false;
    float m_CheckRemaining = 0.0f;
    double m_NextCheck = 0.0;
    std::unique_ptr<NetworkReachability> m_Reachability;
    std::unique_ptr<URLConnection> m_Connection;
    std::vector<uint8_t> m_Body;
    std::string m_LastAddress;
    std::string m_LastOutcome;
    int m_PagesShown = 0;
};
