/*
 * Fetches a list of launch entries from the static file host, picks one and shows its page over
 * the main view. showLaunchWebView only starts the work; advance has to be called repeatedly to
 * carry it through the reachability check, the download and, in Answered, the parsing and choice
 * of an entry. showWebView then loads the page unseen, and the web view's callbacks fade it in,
 * drop it or hide it. The host, the clock and the cookies are file-wide and shared by all
 * instances, while the last entry, the group and the hidden IDs live in CSaveData.
 * loadNotDisplayList should run before a page is chosen or hidden.
 */
#include "App/Main/LaunchWebPage.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include <nlohmann/json.hpp>

#include "App/Main/MainViewController.h"
#include "App/Selection/SaveData.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Net/NetworkReachability.h"
#include "Platform/Net/URLConnection.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/StringUtility.h"

namespace
{
std::string s_LaunchHost;
double (*s_LaunchClock)() = nullptr;
// The shared cookie store of the pages: "name=value" texts, the latest of a name kept.
std::vector<std::string> s_LaunchCookies;
constexpr char kSavedCookiesKey[] = "SavedHTTPCookiesKey";
constexpr double kLaunchRequestTimeout = 30.0;
constexpr float kLaunchCheckTurn = 0.2f;

// Seconds since the epoch in UTC, the same scale parseDate answers in, so the two can be compared
// directly.
double LaunchNow() { return s_LaunchClock != nullptr ? s_LaunchClock() : static_cast<double>(std::time(nullptr)); }

// Reads without checks, so the entry must have passed isValidEntry: the const operator[] of the
// JSON library has undefined behaviour for a missing key. A fraction in the number is dropped.
long long EntryID(const nlohmann::json& entry) { return static_cast<long long>(entry["ID"].get<double>()); }

// A JSON boolean counts as itself and a number counts as true unless it is 0. As in EntryID, the
// key has to be present.
bool EntryFlag(const nlohmann::json& entry, const char* key)
{
    const nlohmann::json& value = entry[key];
    return value.is_boolean() ? value.get<bool>() : value.is_number() && value.get<double>() != 0.0;
}

// Goes through a header block line by line and keeps the name and value of each Set-Cookie field.
// "Set-Cookie: sid=42; Path=/" is stored as "sid=42": the field name matches in either case, and
// everything from the first semicolon on, attributes included, is dropped. loadCookie feeds its
// saved texts through here too, in the same form.
void RememberCookies(const std::string& headerText)
{
    size_t at = 0;
    while (at < headerText.size())
    {
        size_t end = headerText.find('\n', at);
        if (end == std::string::npos)
            end = headerText.size();
        const std::string line = headerText.substr(at, end - at);
        at = end + 1;
        constexpr std::string_view field = "set-cookie:";
        if (line.size() <= field.size())
            continue;
        std::string name = line.substr(0, field.size());
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name != field)
            continue;
        std::string cookie = line.substr(field.size());
        cookie.erase(0, cookie.find_first_not_of(' '));
        cookie = cookie.substr(0, cookie.find(';'));
        while (!cookie.empty() && (cookie.back() == '\r' || cookie.back() == ' '))
            cookie.pop_back();
        const size_t equals = cookie.find('=');
        // A cookie without "=" or with an empty name is passed over. An all-blank value ends here
        // as well, since the erase above has emptied it.
        if (equals == std::string::npos || equals == 0)
            continue;
        // The key keeps its "=", so that a new "sid=" replaces the old "sid=" but leaves "sid2="
        // alone.
        const std::string key = cookie.substr(0, equals + 1);
        std::erase_if(s_LaunchCookies, [&](const std::string& kept) { return kept.rfind(key, 0) == 0; });
        s_LaunchCookies.push_back(cookie);
    }
}
} // namespace

CLaunchWebPage::CLaunchWebPage() = default;
CLaunchWebPage::~CLaunchWebPage() { RemovePage(); }
CLaunchWebPage::CLaunchWebPage(CLaunchWebPage&& other) noexcept { *this = std::move(other); }

// The web view holds plain pointers to its delegates, so after the page has moved they must be
// pointed at this object. The source ends up without page, connection or check and can be
// destroyed without touching the page.
CLaunchWebPage& CLaunchWebPage::operator=(CLaunchWebPage&& other) noexcept
{
    if (this == &other)
        return *this;
    RemovePage();
    m_WebViewController = std::move(other.m_WebViewController);
    if (m_WebViewController != nullptr)
    {
        m_WebViewController->webView().setDelegate(this);
        // A null pointer here means that the page asked for cancelAutoHide; setting it again would
        // undo that choice.
        if (m_WebViewController->webView().webViewDelegate() != nullptr)
            m_WebViewController->webView().setWebViewDelegate(this);
    }
    m_IsNowWebViewNotDisplay = other.m_IsNowWebViewNotDisplay;
    m_NotDisplay = std::move(other.m_NotDisplay);
    m_Checking = other.m_Checking;
    m_CheckRemaining = other.m_CheckRemaining;
    m_NextCheck = other.m_NextCheck;
    m_Reachability = std::move(other.m_Reachability);
    m_Connection = std::move(other.m_Connection);
    m_Body = std::move(other.m_Body);
    m_LastAddress = std::move(other.m_LastAddress);
    m_LastOutcome = std::move(other.m_LastOutcome);
    m_PagesShown = other.m_PagesShown;
    other.m_Checking = false;
    return *this;
}

// Trailing slashes go because entriesPath starts with one. An empty host switches the whole fetch
// off in checkNetwork.
void CLaunchWebPage::setStaticFileHost(std::string host)
{
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    s_LaunchHost = std::move(host);
}
const std::string& CLaunchWebPage::staticFileHost() { return s_LaunchHost; }
void CLaunchWebPage::setClockForTests(double (*clock)()) { s_LaunchClock = clock; }

void CLaunchWebPage::Log(const std::string& line)
{
    m_LastOutcome = line;
    ORVEL_LOG("%s", line.c_str());
}

// Parses up to the first character that does not belong to a number and cuts the hundredfold value
// to an integer: "1.2" gives 120, and so does "1.2.3", as parsing stops at the second dot. A text
// that is no number gives 0.
int CLaunchWebPage::versionNumber(const std::string& shortVersion)
{
    const float v = std::strtof(shortVersion.c_str(), nullptr);
    return static_cast<int>(std::trunc(static_cast<double>(v) * 100.0));
}

// The number is padded to four digits, so 120 gives a name that starts with LaunchEntry0120.
std::string CLaunchWebPage::entriesPath(int versionNumber, const std::string& suffix)
{
    return FormatString("/miravo/Launch/Entries/LaunchEntry%04d_%s.json", versionNumber, suffix.c_str());
}

// Accepts a date and time of fixed width followed by "Z" or a signed four-digit zone, and answers
// in UTC seconds. Any other zone, such as one with a colon or none at all, gives no value, and
// searchIndexOfValidEntry then passes the entry over.
std::optional<double> CLaunchWebPage::parseDate(const std::string& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    // %n stores how many characters were read without adding to the result, which is why 6 is
    // expected. Asking for 19 turns away shortened fields such as a one-digit month, and it
    // guarantees that the substr below is in range.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) != 6 || used != 19)
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    const std::string zone = text.substr(19);
    int offset = 0;
    if (zone == "Z")
        offset = 0;
    else if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-') && zone.find_first_not_of("0123456789", 1) == std::string::npos)
        offset = (zone[0] == '-' ? -1 : 1) * (std::stoi(zone.substr(1, 2)) * 3600 + std::stoi(zone.substr(3, 2)) * 60);
    else
        return std::nullopt;
    std::tm time {};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    // timegm reads the fields as UTC, so the zone is taken off afterwards: 09:00:00+0900 has an
    // offset of 32400 seconds and becomes 00:00 UTC. A day past the end of a short month rolls
    // over into the next month.
    return static_cast<double>(timegm(&time)) - offset;
}

// Answers null for a missing key, a value of another kind or a dictionary that is no object, so
// callers need a single test. "number" also takes booleans. The pointer leads into the dictionary
// and is good only as long as that lives.
const nlohmann::json* CLaunchWebPage::checkedObject(const nlohmann::json& dictionary, const char* key, const char* kind)
{
    if (!dictionary.is_object())
        return nullptr;
    const auto found = dictionary.find(key);
    if (found == dictionary.end())
        return nullptr;
    const std::string k = kind;
    const bool matches = (k == "number" && (found->is_number() || found->is_boolean())) || (k == "string" && found->is_string()) ||
                         (k == "array" && found->is_array()) || (k == "object" && found->is_object());
    return matches ? &*found : nullptr;
}

// The gate for the unchecked reads in EntryID, EntryFlag, setScreenCaptureTexts and checkEntries:
// a key they read has to be listed here. Dates are checked only for being text; parseDate judges
// their form later.
bool CLaunchWebPage::isValidEntry(const nlohmann::json& entry)
{
    for (const char* key : {"ID", "POST_BTN", "KIND"})
        if (checkedObject(entry, key, "number") == nullptr)
            return false;
    for (const char* key : {"START_DATE", "EXPIRE_DATE", "URL", "HASHTAG"})
        if (checkedObject(entry, key, "string") == nullptr)
            return false;
    const nlohmann::json* thanks = checkedObject(entry, "THANKS_TEXT", "array");
    return thanks != nullptr && thanks->size() == 2 && (*thanks)[0].is_string() && (*thanks)[1].is_string();
}

// Replaces the list in memory with the saved one. hideWebView writes the whole list back, so
// without this call the earlier IDs would be lost from the saved data at the next write.
void CLaunchWebPage::loadNotDisplayList()
{
    m_NotDisplay.clear();
    const PropertyList list = CSaveData::sharedInstance().getSaveData(kSaveDataLaunchNotDisplayKey);
    for (size_t i = 0; i < list.Items().size(); ++i)
        m_NotDisplay.push_back(list.Items()[i].AsInteger());
}

void CLaunchWebPage::showLaunchWebView()
{
    // Happens even when a fetch is already running and nothing new is started.
    CMainViewController::sharedInstance().unlockRotation();
    if (isFetching())
        return; // the fetch asked for before is still on its way
    checkNetwork(10.0f);
}

void CLaunchWebPage::checkNetwork(float seconds)
{
    if (s_LaunchHost.empty())
    {
        Log("No static file host is set; no launch page is fetched");
        return;
    }
    m_Reachability = std::make_unique<NetworkReachability>();
    m_Reachability->Start(s_LaunchHost);
    m_Checking = true;
    m_CheckRemaining = seconds;
    // Due at once, so the advance call below already takes the first reading instead of waiting a
    // turn.
    m_NextCheck = CMainViewController::sharedInstance().now();
    advance();
}

void CLaunchWebPage::NetworkChecked(bool reachable)
{
    m_Checking = false;
    m_Reachability.reset();
    if (reachable)
        Fetch();
    else
        Log("Launch page: the static file host is not reachable");
}

// Builds the address from the bundle's version number and its localized suffix and starts the
// download. The answer is picked up later by advance.
void CLaunchWebPage::Fetch()
{
    const std::string versionPath = GetMainBundle().PathForResource("Version", "plist");
    PropertyList version;
    if (versionPath.empty() || !ReadPropertyListFile(versionPath, version).ok)
    {
        Log("Launch page: the bundle has no \"Version\" list");
        return;
    }
    const int n = versionNumber(version.Get("CFBundleShortVersionString").AsString());
    const std::string suffix = GetMainBundle().LocalizedString("JSON Suffix", "");
    m_LastAddress = s_LaunchHost + entriesPath(n, suffix);
    ORVEL_LOG("%s", m_LastAddress.c_str());
    m_Connection = std::make_unique<URLConnection>();
    // Bytes left from an earlier answer that ended in an error would otherwise stand in front of
    // the new document.
    m_Body.clear();
    URLRequest request;
    request.url = m_LastAddress;
    request.headers.emplace_back("Cache-Control", "no-cache");
    request.timeoutMilliseconds = static_cast<long>(kLaunchRequestTimeout * 1000.0);
    if (!m_Connection->Start(request))
    {
        Log(FormatString("Unknown error occurred. reason = %s", m_Connection->GetError().c_str()));
        // Without the reset advance would go on to treat the failed connection as a running
        // download.
        m_Connection.reset();
    }
}

// Drives the work without blocking: at most one reachability turn per call, then whatever the
// connection has received. A check that succeeds starts the fetch from inside this call.
void CLaunchWebPage::advance()
{
    CMainViewController& main = CMainViewController::sharedInstance();
    // The small tolerance keeps a turn from slipping to the next call when the clock lands a
    // rounding error short of the due time.
    if (m_Checking && main.now() + 1e-9 >= m_NextCheck)
    {
        // One 0.2 s turn: the status now, then the next turn (a reachable host still costs one).
        if (m_CheckRemaining <= 0.0f)
        {
            NetworkChecked(m_Reachability != nullptr && m_Reachability->GetStatus() != NetworkReachability::kNotReachable);
        }
        else
        {
            const int status = m_Reachability != nullptr ? m_Reachability->GetStatus() : 0;
            if (status == NetworkReachability::kReachableViaWiFi || status == NetworkReachability::kReachableViaWWAN)
            {
                ORVEL_LOG("Launch page: %s is reachable", s_LaunchHost.c_str());
                // Ends the countdown but not the check: the next turn, 0.2 s later, reads the
                // status again and decides.
                m_CheckRemaining = 0.0f;
            }
            else
            {
                ORVEL_LOG("Launch page: %s is not reachable", s_LaunchHost.c_str());
                m_CheckRemaining -= kLaunchCheckTurn;
                // A lookup that ended unresolved will not change its mind (its status is final
                // once it is done, so it is read again after).
                if (m_Reachability != nullptr && m_Reachability->IsDone() &&
                    m_Reachability->GetStatus() == NetworkReachability::kNotReachable)
                    m_CheckRemaining = std::min(m_CheckRemaining, 0.0f);
            }
            m_NextCheck = main.now() + kLaunchCheckTurn;
            // When time has run out on an unreachable host the answer is given now, without a
            // further turn. With 10 seconds and turns of 0.2 that is after about 50 turns, or
            // earlier if the lookup itself ends unresolved.
            if (m_CheckRemaining <= 0.0f && status == NetworkReachability::kNotReachable)
                NetworkChecked(false);
        }
    }
    if (m_Connection != nullptr)
    {
        m_Connection->TakeReceivedData(m_Body);
        if (m_Connection->IsDone())
        {
            // Takes what arrived between the first read and the moment the connection finished;
            // without it the end of the document could be missing.
            m_Connection->TakeReceivedData(m_Body);
            Answered();
        }
    }
    if (m_WebViewController != nullptr)
        m_WebViewController->webView().Tick(0.0);
}

void CLaunchWebPage::Answered()
{
    // Taking the connection out of the member first means that advance cannot answer it twice, and
    // that it is freed on each of the returns below.
    std::unique_ptr<URLConnection> connection = std::move(m_Connection);
    const long status = connection->GetResponseCode();
    const URLTransportError transport = connection->GetTransportError();
    const std::string error = connection->GetError();
    if (transport == URLTransportError::kHostNotFound)
        return Log(FormatString("Not found hostname. utl = %s", m_LastAddress.c_str()));
    if (transport == URLTransportError::kAuthentication)
        return Log(FormatString("Auth error. reason = %s", error.c_str()));
    // An error text that comes with a status from 400 to 599 passes through, so that the branches
    // below can report the status. The 404 test must stay ahead of the general one for 400 to 499.
    if (!error.empty() && (status < 400 || status > 599))
        return Log(FormatString("Unknown error occurred. reason = %s", error.c_str()));
    if (status == 404)
        return Log(FormatString("404 Not found error. url = %s", m_LastAddress.c_str()));
    if (status >= 400 && status <= 499)
        return Log(FormatString("%ld Client error. url = %s", status, m_LastAddress.c_str()));
    if (status >= 500 && status <= 599)
        return Log(FormatString("%ld Server error. url = %s", status, m_LastAddress.c_str()));
    ORVEL_LOG("Success request!!");
    ORVEL_LOG("Status code = %ld", status);
    const std::string body(m_Body.begin(), m_Body.end());
    m_Body.clear();
    nlohmann::json document;
    try
    {
        document = nlohmann::json::parse(body);
    }
    catch (const nlohmann::json::exception& failure)
    {
        return Log(FormatString("JSON error. reason = %s", failure.what()));
    }
    // A document whose top level is no object, or whose entries are no list, holds nothing to show.
    const nlohmann::json* entries = checkedObject(document, "Entries", "array");
    if (entries == nullptr || entries->empty())
        return Log("Launch page: the document holds no entries");
    m_LastOutcome = "Success request!!";
    checkEntries(*entries);
}

// Chooses the entry to show and returns its index, or -1. Without a request it rotates: entries 1,
// 2 and 3 with 1 shown last give 2, then 3, then 1 again. The saved group "1-2-3-" names the
// entries that could be shown last time; if the new one differs, the rotation starts over at the
// first. isShowButton is only ever set to true, so the caller has to start it at false.
int CLaunchWebPage::searchIndexOfValidEntry(const nlohmann::json& entries, bool* isShowButton)
{
    CSaveData& data = CSaveData::sharedInstance();
    CMainViewController& main = CMainViewController::sharedInstance();
    const long long last = data.getSaveDataIntegerForKey(kSaveDataLaunchLastIdKey);
    const double now = LaunchNow();
    // The app controller's request is taken and cleared at once.
    std::optional<long long> request;
    const std::string requested = main.takeRequestWebViewID();
    if (!requested.empty())
    {
        char* end = nullptr;
        const long long id = std::strtoll(requested.c_str(), &end, 10);
        // The whole text must be a number. Any other request is ignored and the normal rotation
        // applies.
        if (end != requested.c_str() && *end == '\0')
            request = id;
    }
    std::string group;
    int first = -1, next = -1, found = -1;
    bool previousWasLast = false;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const nlohmann::json& entry = entries[i];
        if (!isValidEntry(entry))
            continue;
        const long long id = EntryID(entry);
        const int index = static_cast<int>(i);
        // A requested entry is taken whatever its dates, its KIND or the not-display list say. The
        // search goes on, as later entries can still set the button and the capture texts.
        if (request.has_value() && id == *request)
        {
            first = next = found = index;
            if (EntryFlag(entry, "POST_BTN"))
            {
                *isShowButton = true;
                setScreenCaptureTexts(entry);
            }
            continue;
        }
        // Entries with KIND set stay out of the rotation; they can be shown only by request.
        if (!request.has_value() && EntryFlag(entry, "KIND"))
            continue;
        const std::string expires = entry["EXPIRE_DATE"].get<std::string>();
        const std::optional<double> start = parseDate(entry["START_DATE"].get<std::string>());
        const std::optional<double> end =
            expires == "Unlimited" ? std::optional<double>(std::numeric_limits<double>::infinity()) : parseDate(expires);
        // Both ends are inclusive, and "Unlimited" has become infinity, which no current time
        // exceeds.
        if (!start.has_value() || !end.has_value() || *start > now || *end < now)
            continue;
        if (!request.has_value())
        {
            // Skipped before the group text is built, so hiding an entry changes the group and
            // restarts the rotation.
            if (std::find(m_NotDisplay.begin(), m_NotDisplay.end(), id) != m_NotDisplay.end())
                continue;
            if (first == -1)
                first = index;
            // Uses previousWasLast from the entry before, so it has to stand ahead of the update
            // below. When the last shown entry is also the final one, next remains -1 and the
            // choice wraps to first.
            if (id != last && previousWasLast && next == -1)
                next = index;
            previousWasLast = id == last;
            group += FormatString("%lld-", id);
        }
        // Looks at each entry that got this far, not just the one finally chosen. When several
        // have POST_BTN set, the texts of the last in the list remain.
        if (EntryFlag(entry, "POST_BTN"))
        {
            *isShowButton = true;
            setScreenCaptureTexts(entry);
        }
    }
    // Returns before anything is saved, so a requested page does not move the rotation on.
    if (request.has_value())
        return found;
    if (first == -1)
        return -1;
    const int answer = group == data.getSaveDataStringForKey(kSaveDataLaunchLastGroupKey) && next != -1 ? next : first;
    data.setSaveData(static_cast<int>(EntryID(entries[static_cast<size_t>(answer)])), kSaveDataLaunchLastIdKey);
    data.setSaveData(std::string_view(group), kSaveDataLaunchLastGroupKey);
    return answer;
}

void CLaunchWebPage::setScreenCaptureTexts(const nlohmann::json& entry)
{
    CScreenCapture& capture = CMainViewController::sharedInstance().screenCaptureObject();
    capture.setHashtag(entry["HASHTAG"].get<std::string>());
    capture.setThanksText(entry["THANKS_TEXT"][0].get<std::string>());
    capture.setThanksButton(entry["THANKS_TEXT"][1].get<std::string>());
}

// When no entry is found the contest button keeps its earlier setting, because it is changed only
// once there is a page to show.
void CLaunchWebPage::checkEntries(const nlohmann::json& entries)
{
    bool showButton = false;
    const int index = searchIndexOfValidEntry(entries, &showButton);
    if (index == -1)
    {
        Log("Entry not found.");
        return;
    }
    CMainViewController::sharedInstance().screenCaptureObject().setIsShowApplyContestButton(showButton);
    const std::string url = entries[static_cast<size_t>(index)]["URL"].get<std::string>();
    Log(FormatString("URL = %s", url.c_str()));
    showWebView(url);
}

// Takes the page down at once, without the fade of hideWebView. The delegates are cleared first,
// so that a web view still held elsewhere cannot call back into this object.
void CLaunchWebPage::RemovePage()
{
    if (m_WebViewController == nullptr)
        return;
    m_WebViewController->webView().setDelegate(nullptr);
    m_WebViewController->webView().setWebViewDelegate(nullptr);
    if (const std::shared_ptr<UIView>& view = m_WebViewController->GetView())
        view->RemoveFromSuperview();
    m_WebViewController.reset();
}

void CLaunchWebPage::showWebView(const std::string& address)
{
    RemovePage();
    CMainViewController& main = CMainViewController::sharedInstance();
    m_WebViewController = std::make_shared<CWebViewController>();
    const std::shared_ptr<UIView>& view = m_WebViewController->GetView();
    m_WebViewController->ViewDidLoad();
    UIRect bounds = GetMainScreen().bounds;
    // In orientations 3 and 4 the sides are swapped: a screen of 320 x 480 gives a page of 480 x
    // 320.
    if (main.orientation() == 3 || main.orientation() == 4)
        bounds = UIRect::Make(0, 0, bounds.size.height, bounds.size.width);
    view->SetFrame(bounds);
    if (UIView* mainView = main.mainView())
        mainView->AddSubview(view);
    // The page stays invisible while it loads. webViewDidFinishLoad fades it in, and a page that
    // fails is removed unseen.
    view->SetAlpha(0.0f);
    CWebView& web = m_WebViewController->webView();
    web.setDelegate(this);
    web.setWebViewDelegate(this);
    std::vector<std::pair<std::string, std::string>> headers;
    if (!s_LaunchCookies.empty())
    {
        std::string cookies;
        for (const std::string& cookie : s_LaunchCookies)
            cookies += (cookies.empty() ? "" : "; ") + cookie;
        headers.emplace_back("Cookie", cookies);
    }
    web.loadRequest(address, kLaunchRequestTimeout, std::move(headers));
    // The checkbox state belongs to a single page, so a tick made on the previous one must not
    // hide this one for good.
    m_IsNowWebViewNotDisplay = false;
    ++m_PagesShown;
}

void CLaunchWebPage::webViewDidFinishLoad(CWebView& view)
{
    // A late callback from a page that has been replaced or removed is ignored; the address of the
    // web view tells them apart.
    if (m_WebViewController == nullptr || &view != &m_WebViewController->webView())
        return;
    RememberCookies(view.responseHeaders());
    CMainViewController& main = CMainViewController::sharedInstance();
    m_WebViewController->willRotateToInterfaceOrientation(main.orientation(), 0.0);
    view.stringByEvaluatingJavaScriptFromString(CWebView::RewriteCloseLinksScript());
    // Tested again after the script has run, since a callback that ended in RemovePage would leave
    // nothing to fade in.
    if (m_WebViewController != nullptr)
        main.animateAlpha(m_WebViewController->GetView(), 1.0f, 0.5, nullptr);
}

void CLaunchWebPage::webViewDidFailLoadWithError(CWebView& view, const std::string& error)
{
    if (m_WebViewController == nullptr || &view != &m_WebViewController->webView())
        return;
    RemovePage();
    Log(error);
}

// Answers whether the web view may load the address itself. The launchwv scheme is a message from
// the page and is handled for each load, clicked or not. Of the rest only clicked links are
// treated specially: "command" acts on the page, and http or https goes to the host's openURL.
// Other schemes load in place.
bool CLaunchWebPage::webViewShouldStartLoad(CWebView& view, const std::string& url, bool linkClicked)
{
    const size_t colon = url.find(':');
    std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string rest = colon == std::string::npos ? url : url.substr(colon + 1);
    if (scheme == "launchwv")
    {
        std::string host = rest.rfind("//", 0) == 0 ? rest.substr(2) : rest;
        const size_t question = host.find('?');
        const std::string query = question == std::string::npos ? std::string() : host.substr(question + 1);
        // Cuts at whichever comes first, the question mark or a slash. With neither present both
        // are npos and the whole text stays.
        host = host.substr(0, std::min(question, host.find('/')));
        ORVEL_LOG("%s", host.c_str());
        if (host == "clickedCheckBox" && !query.empty())
        {
            // A query without "=" holds no value to read: the box's state stays as it was.
            const size_t equals = query.find('=');
            if (equals != std::string::npos)
            {
                // The value runs from the first "=" to the next one or to the end, so "a=1" and
                // "a=1=2" both give "1".
                const std::string value = query.substr(equals + 1, query.find('=', equals + 1) - equals - 1);
                const bool checked = TextBoolValue(value);
                ORVEL_LOG("str = %s isChicked = %d", query.c_str(), checked ? 1 : 0);
                m_IsNowWebViewNotDisplay = checked;
            }
        }
        return false;
    }
    if (!linkClicked)
        return true;
    if (scheme == "command")
    {
        if (rest == "close")
            hideWebView();
        else if (rest == "cancelAutoHide")
        {
            view.setWebViewDelegate(nullptr);
            ORVEL_LOG("Cancel automatic hiding.");
        }
        return false;
    }
    if (scheme != "http" && scheme != "https")
        return true;
    CMainViewController::sharedInstance().host().openURL(url);
    return false;
}

void CLaunchWebPage::touchesEndedWebView(CWebView&) { hideWebView(); }

void CLaunchWebPage::hideWebView()
{
    if (m_WebViewController == nullptr)
        return;
    m_WebViewController->webView().setDelegate(nullptr);
    // The second reference keeps the page alive until the fade has ended, even if showWebView
    // replaces the member meanwhile.
    std::shared_ptr<CWebViewController> page = m_WebViewController;
    CMainViewController::sharedInstance().animateAlpha(page->GetView(), 0.0f, 0.5, [this, page] {
        page->webView().setWebViewDelegate(nullptr);
        if (const std::shared_ptr<UIView>& view = page->GetView())
            view->RemoveFromSuperview();
        // If a new page has been put up during the fade, the member belongs to that one and must
        // be left alone.
        if (m_WebViewController == page)
            m_WebViewController.reset();
    });
    if (m_IsNowWebViewNotDisplay)
    {
        CSaveData& data = CSaveData::sharedInstance();
        // The ID is the one searchIndexOfValidEntry saved when the rotation chose an entry. The
        // list is then written back whole, not just the new ID.
        m_NotDisplay.push_back(data.getSaveDataIntegerForKey(kSaveDataLaunchLastIdKey));
        PropertyList list = PropertyList::MakeArray();
        for (long long id : m_NotDisplay)
            list.Append(PropertyList::Integer(id));
        data.setSaveData(list, kSaveDataLaunchNotDisplayKey);
    }
}

// Stores the bare "name=value" texts, the form in which loadCookie can read them back.
void CLaunchWebPage::saveCookie()
{
    PropertyList list = PropertyList::MakeArray();
    for (const std::string& cookie : s_LaunchCookies)
        list.Append(PropertyList::String(cookie));
    CSaveData::sharedInstance().setSaveData(list, kSavedCookiesKey);
}

void CLaunchWebPage::loadCookie()
{
    const PropertyList list = CSaveData::sharedInstance().getSaveData(kSavedCookiesKey);
    if (list.Items().size() == 0)
        return;
    ORVEL_LOG("load cookies");
    // Each text is dressed up as a header line so that RememberCookies applies its rule of one
    // cookie per name. A saved cookie therefore replaces one of the same name already in memory,
    // which is why loading belongs before the first page.
    for (size_t i = 0; i < list.Items().size(); ++i)
        RememberCookies("Set-Cookie: " + list.Items()[i].AsString() + "\n");
}
