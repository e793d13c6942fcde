/*
 * Shows a page as plain text in a view over the key window, with a button that closes it. Load
 * attaches both views first and then chooses by the address's scheme: web addresses are handed to
 * the system's browser, local pages are read from disk, and each failure ends in the error page in
 * the same view. Closing detaches the views but keeps them, so the controller can load again. The
 * browser switch and the pause function are static and shared by all controllers.
 */
#include "Classes/WebView/WebViewController.h"

#include <cctype>

#include "Classes/Device/SystemInfo.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/StatusBar.h"
#include "Platform/UI/TextView.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Player/PlayerStartup.h"

namespace
{
bool s_WebViewUsesBrowser = false;
// While null, Action falls back to SetPlayerPause.
void (*s_WebViewSetPause)(int) = nullptr;
// A local page larger than this is not read.
constexpr int64_t kMaxWebViewPageBytes = 4 << 20;

std::string LowerWebViewScheme(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos)
        return std::string();
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme)
    {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::string();
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

// "%20" and the like in a file: URL's path.
std::string DecodeWebViewPath(const std::string& path)
{
    std::string decoded;
    for (size_t i = 0; i < path.size(); ++i)
    {
        // Both digits must exist and be hexadecimal, which also means stoi cannot throw. In
        // "a%20b" the test at i = 1 passes (3 < 5) and adds a space; a cut-off "%2" or a "%zz" is
        // kept as written.
        if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(path[i + 2])))
        {
            decoded += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            decoded += path[i];
    }
    return decoded;
}
} // namespace

std::string MakeWebViewErrorPage(const std::string& description)
{
    return "<html><center><font size=+5 color='red'>An error occurred:<br>" + EscapeHTML(description) + "</font></center></html>";
}

void WebViewController::SetOpensWebAddressesInBrowser(bool on) { s_WebViewUsesBrowser = on; }

void WebViewController::SetPauseFunction(void (*setPause)(int state)) { s_WebViewSetPause = setPause; }

WebViewController::WebViewController()
{
    // The text view covers y 16 to 448 and the button 448 to 480, so they meet without
    // overlapping.
    m_WebView = std::make_shared<UITextView>(UIRect::Make(0, 16, 320, 432));
    m_WebView->SetBackgroundColor(UIColor::RGBA(1, 1, 1, 1));
    m_WebView->SetScalesPageToFit(true);
    m_CloseButton = std::make_shared<UIButton>(UIRect::Make(0, 448, 320, 32));
    m_CloseButton->SetTitle("Close");
    m_CloseButton->SetBackgroundColor(UIColor::Clear());
    m_CloseButton->SetTouchUpInsideAction([this] { Action(); });
}

WebViewController::~WebViewController()
{
    // The button is shared and may outlive the controller, while its action captures this;
    // clearing the action keeps it from calling a destroyed object.
    m_CloseButton->SetTouchUpInsideAction(nullptr);
    m_WebView->RemoveFromSuperview();
    m_CloseButton->RemoveFromSuperview();
}

void WebViewController::Load(const std::string& url)
{
    // Without a key window loading still goes on, and the content is set on views that are not
    // attached.
    if (UIWindow* window = UIWindow::GetKeyWindow())
    {
        window->AddSubview(m_WebView);
        window->AddSubview(m_CloseButton);
    }
    SetStatusBarHidden(false);
    WebViewDidStartLoad();
    const std::string scheme = LowerWebViewScheme(url);
    if (scheme == "http" || scheme == "https")
    {
        if (!s_WebViewUsesBrowser)
        {
            WebViewDidFailLoadWithError(FormatString("The page \"%s\" cannot be shown: this player has no window to open a browser from.",
                                                     url.c_str()));
            return;
        }
        if (!OpenURL(url))
        {
            WebViewDidFailLoadWithError(FormatString("The system's browser could not be started for \"%s\".", url.c_str()));
            return;
        }
        m_WebView->SetText("The page " + url + " opened in the system's browser.");
        WebViewDidFinishLoad();
        return;
    }
    std::string path;
    if (scheme == "file")
    {
        path = url.substr(5);
        // file://host/path: only the local host (empty or "localhost").
        if (path.rfind("//", 0) == 0)
        {
            const size_t slash = path.find('/', 2);
            const std::string host = path.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
            path = slash == std::string::npos || (!host.empty() && host != "localhost") ? std::string() : path.substr(slash);
        }
        // Decoded after the host is split off, so an encoded slash cannot shift where the host
        // ends.
        path = DecodeWebViewPath(path);
    }
    else if (scheme.empty() && !url.empty() && url.front() == '/')
        path = url;
    else
    {
        WebViewDidFailLoadWithError(FormatString("The address \"%s\" is not supported: only http, https and file addresses can be opened.",
                                                 url.c_str()));
        return;
    }
    std::string page;
    // An empty path takes the same failure branch as a negative length. The size is tested before
    // reading, so an oversized file is never loaded into memory.
    const int64_t size = path.empty() ? -1 : GetFileLength(path);
    if (size < 0 || size > kMaxWebViewPageBytes || !ReadTextFile(path, page))
    {
        WebViewDidFailLoadWithError(FormatString("The page \"%s\" could not be read.", url.c_str()));
        return;
    }
    m_WebView->LoadHTMLString(page);
    WebViewDidFinishLoad();
}

void WebViewController::Action()
{
    // The controller's own pointers keep both views alive, which matters because this can run from
    // inside the button's action.
    m_WebView->RemoveFromSuperview();
    m_CloseButton->RemoveFromSuperview();
    SetStatusBarHidden(true);
    (s_WebViewSetPause != nullptr ? s_WebViewSetPause : &SetPlayerPause)(kPlayerRunning);
}

void WebViewController::WebViewDidFailLoadWithError(const std::string& description) { m_WebView->LoadHTMLString(MakeWebViewErrorPage(description)); }
