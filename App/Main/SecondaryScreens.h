#pragma once
// The small screens the main screen and the selection screens show over the engine view: the
// consent screen for usage data (CConfirmation), the how-to-play page (CHowToPlayViewController),
// a web page in a fixed 276 × 392 frame in both orientations (CWebViewController with its
// CWebView) and the navigation container of the settings screens (CNavigationController).
//
// The web view has no browser engine behind it: it fetches its page through Platform/Net (file:,
// http: and https: addresses), shows the page's text, keeps the page's links, and runs the page
// scripts this app sends it natively (the viewport tag, the close-link rewrite). Following a link
// asks its delegate first, as a browser's navigation policy would.
//
// Main thread only; fetches are polled once a frame (Tick).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Net/URLConnection.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

class CSendMessageDelegate
{
public:
    virtual ~CSendMessageDelegate() = default;
    virtual void sendMessage(const std::string& text) = 0;
};

class CMainViewControllerDelegate
{
public:
    virtual ~CMainViewControllerDelegate() = default;
    virtual void releaseDiscriptionTipsView() = 0;
};

// The consent screen: its two buttons save the answer and fade the screen out in 0.7 s.
class CConfirmation : public UIViewController
{
public:
    // The delegate answers both protocols (the main screen); not retained.
    void setDelegate(CSendMessageDelegate* messages, CMainViewControllerDelegate* screen)
    {
        m_Messages = messages;
        m_Screen = screen;
    }
    void permitButton() { permit(true); }
    void prohibitButton() { permit(false); }
    // Saves the answer under "provide_information_preference" and true under "done_confirmation_key".
    void permit(bool allowed);
    // Fades the view's opacity to 0 in 0.7 s; then sendMessage, releaseDiscriptionTipsView, and
    // the view leaves its parent.
    void closeView();
    void sendMessage();
    void releaseDiscriptionTipsView();

private:
    CSendMessageDelegate* m_Messages = nullptr;
    CMainViewControllerDelegate* m_Screen = nullptr;
};

// The how-to-play page: being popped from its navigation container plays "return".
class CHowToPlayViewController : public UIViewController
{
public:
    // stillInStack: whether the controller is still in its container's stack (covered, not popped).
    void viewWillDisappear(bool stillInStack);
};

class CWebView;

class CWebViewDelegate
{
public:
    virtual ~CWebViewDelegate() = default;
    // A touch ended on the page.
    virtual void touchesEndedWebView(CWebView& view) = 0;
};

// What the page's owner hears of its loads and links (a browser view's delegate).
class CWebViewLoadDelegate
{
public:
    virtual ~CWebViewLoadDelegate() = default;
    virtual void webViewDidFinishLoad(CWebView& view) { (void)view; }
    virtual void webViewDidFailLoadWithError(CWebView& view, const std::string& error) { (void)view, (void)error; }
    // Whether the address is loaded; linkClicked: the user followed a link (else another navigation).
    virtual bool webViewShouldStartLoad(CWebView& view, const std::string& url, bool linkClicked)
    {
        (void)view, (void)url, (void)linkClicked;
        return true;
    }
};

class CWebView : public UIView
{
public:
    explicit CWebView(const UIRect& frame = {});
    ~CWebView() override;

    void setWebViewDelegate(CWebViewDelegate* delegate) { m_TouchDelegate = delegate; }
    CWebViewDelegate* webViewDelegate() const { return m_TouchDelegate; }
    void setDelegate(CWebViewLoadDelegate* delegate) { m_Delegate = delegate; }
    CWebViewLoadDelegate* delegate() const { return m_Delegate; }
    void setScrollEnabled(bool on) { m_ScrollEnabled = on; }
    bool scrollEnabled() const { return m_ScrollEnabled; }
    void setBounces(bool on) { m_Bounces = on; }

    // Loads the address (asked of the delegate as a navigation that is no link click); extra
    // request header fields go with it. timeoutSeconds 0: none.
    void loadRequest(const std::string& url, double timeoutSeconds, std::vector<std::pair<std::string, std::string>> headers = {});
    // Shows the page text at once as if loaded from url (file pages, tests).
    void loadHTMLString(const std::string& html, const std::string& url);
    // Replaces the shown document in place (a page script that rewrote it): its links and text
    // follow, no load is reported.
    void replaceDocument(const std::string& html);
    bool isLoading() const { return m_Connection != nullptr; }
    const std::string& pageURL() const { return m_URL; }
    const std::string& html() const { return m_HTML; }
    // The response's header text of the last load ("Name: value\n" per field).
    const std::string& responseHeaders() const { return m_ResponseHeaders; }

    // The page's links, in document order: their address and click handler.
    struct Link
    {
        std::string href;
        std::string onclick;
    };
    const std::vector<Link>& links() const { return m_Links; }
    // Follows the link (a click): asks the delegate; a load it allows replaces the page.
    void clickLink(const std::string& href);
    // Runs a page script. The scripts this app sends are run natively: the viewport meta tag
    // (recorded in viewportTags) and the close-link rewrite (RewriteCloseLinksScript()). Others
    // are recorded and do nothing.
    void stringByEvaluatingJavaScriptFromString(const std::string& script);
    const std::vector<std::string>& viewportTags() const { return m_ViewportTags; }
    const std::vector<std::string>& scriptsRun() const { return m_Scripts; }
    static const std::string& RewriteCloseLinksScript();

    // Polls the fetch.
    bool Tick(double seconds) override;
    void Draw(cairo_t* cr) override;
    void TouchesEnded(const UITouchList& touches, const UIEvent& event) override;
    // A touch that ended on the page (the touch path, tests).
    void touchesEnded();

private:
    void Finish(bool ok, const std::string& error);
    void ParseLinks();

    CWebViewDelegate* m_TouchDelegate = nullptr;
    CWebViewLoadDelegate* m_Delegate = nullptr;
    bool m_ScrollEnabled = true;
    bool m_Bounces = true;
    std::string m_URL;
    std::string m_HTML;
    std::string m_Text; // what the page shows
    std::string m_ResponseHeaders;
    std::vector<Link> m_Links;
    std::vector<std::string> m_ViewportTags;
    std::vector<std::string> m_Scripts;
    std::unique_ptr<URLConnection> m_Connection;
    std::vector<uint8_t> m_Body;
    struct Events;
    std::unique_ptr<Events> m_Events;
};

// The web page screen: fixed in portrait, its web view in a 276 × 392 frame.
class CWebViewController : public UIViewController
{
public:
    CWebViewController();
    CWebView& webView() const { return *m_WebView; }
    const std::shared_ptr<CWebView>& webViewPointer() const { return m_WebView; }
    void LoadView() override;
    void ViewDidLoad() override;
    bool ShouldAutorotate() override { return false; }
    unsigned SupportedInterfaceOrientations() override { return 2; }
    // Lays the web view out for the orientation with the main screen's portrait bounds, and sets
    // the page's viewport (animated over duration).
    void willRotateToInterfaceOrientation(int orientation, double duration);
    // The web view's frame for the orientation in portrait bounds of width × height points.
    static UIRect webFrame(int orientation, float width, float height);
    static std::string viewportScript(bool landscape);

private:
    std::shared_ptr<CWebView> m_WebView;
};

class CSettings00ViewDelegate
{
public:
    virtual ~CSettings00ViewDelegate() = default;
    virtual void startSettingsView() {}
    virtual void doneSettingsView(bool done) { (void)done; }
};

// The settings screens' container: fixed in portrait; its finishing action dismisses it and
// tells its delegate.
class CNavigationController : public UIViewController
{
public:
    void setSettingsViewDelegate(CSettings00ViewDelegate* delegate) { m_Delegate = delegate; }
    CSettings00ViewDelegate* settingsViewDelegate() const { return m_Delegate; }
    bool ShouldAutorotate() override { return false; }
    unsigned SupportedInterfaceOrientations() override { return 2; }
    // How the container is dismissed (the presenting screen's; none: only its view goes).
    std::function<void()> dismiss;
    void doneSettingsView();
    // The appearance of the screen it holds, from the screen that presents it.
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}

    // The navigation stack over the first screen (the settings screens' push segues): a pushed
    // controller's view goes on top of the container's view, popping takes the top one off. A
    // popped controller is kept until the next push or pop, so that it may pop itself from its
    // own action.
    void pushViewController(std::shared_ptr<UIViewController> controller);
    void popViewController();
    const std::vector<std::shared_ptr<UIViewController>>& pushedViewControllers() const { return m_Pushed; }
    UIViewController* topPushedViewController() const { return m_Pushed.empty() ? nullptr : m_Pushed.back().get(); }

private:
    CSettings00ViewDelegate* m_Delegate = nullptr;
    std::vector<std::shared_ptr<UIViewController>> m_Pushed;
    std::shared_ptr<UIViewController> m_Popped;
};
