#pragma once
// The shell's minimal in-app browser: a text view of the kit (Platform/UI/TextView.h) with a
// "Close" button, placed on the key window. Opening it does not pause the engine; closing it
// sets the engine running.
//
// There is no browser engine. A local page (a file: URL or an absolute path) is read and shown as
// its text; an http or https address opens in the system's browser through xdg-open when the
// player has its window (the URL as one argument, no shell), and without a window it cannot be
// shown. Any other scheme is refused. Whatever fails to load shows the red error page with the
// error's description, escaped before it goes into the page.

#include <memory>
#include <string>

class UIButton;
class UITextView;

class WebViewController
{
public:
    WebViewController();
    ~WebViewController();
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    // Adds the web view and then the button to the key window, shows the status bar and loads
    // the URL.
    void Load(const std::string& url);
    // The close button's action: removes both views, hides the status bar, sets the engine running.
    void Action();

    void WebViewDidStartLoad() {}
    void WebViewDidFinishLoad() {}
    // Loads the error page with the description (escaped).
    void WebViewDidFailLoadWithError(const std::string& description);

    UITextView& GetWebView() { return *m_WebView; }
    UIButton& GetCloseButton() { return *m_CloseButton; }

    // Whether http(s) addresses go to the system's browser (the player's --window); off by default.
    static void SetOpensWebAddressesInBrowser(bool on);
    // What closing calls to set the engine running (SetPlayerPause; tests replace it, null restores).
    static void SetPauseFunction(void (*setPause)(int state));

private:
    std::shared_ptr<UITextView> m_WebView;
    std::shared_ptr<UIButton> m_CloseButton;
};

// The error page for a description (the description escaped).
std::string MakeWebViewErrorPage(const std::string& description);
