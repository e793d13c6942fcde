#pragma once
// CNewsViewController: one news page under a heading: an html page of the bundle in the web view
// ("$(HEIGHT)" and "$(HEIGHT-30px)" filled with the page's height less 79 and less 109, in px), a
// text page in a text view (orange links), or our own layout file (".nib": the bundle's
// "<name>.layout", see Platform/UI/LayoutFile.h) put behind the page's other views. The news list
// pushes it (return target 0, back to the list); the main screen presents it for the privacy page
// (target 1, back to the main screen).
//
// The html page fades in once it has loaded. A missing page, a failed load or a load that takes
// longer than 10 seconds ends the wait as well: the page then shows empty.

#include <functional>
#include <memory>
#include <string>

#include "App/Main/SecondaryScreens.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/TextView.h"
#include "Platform/UI/ViewController.h"

class CNewsViewController : public UIViewController, public CWebViewLoadDelegate
{
public:
    static constexpr double kLoadTimeLimitSeconds = 10.0;
    CNewsViewController();
    ~CNewsViewController() override;
    void LoadView() override;
    void ViewDidLoad() override;
    // Portrait only, never rotated.
    bool ShouldAutorotate() override { return false; }
    unsigned SupportedInterfaceOrientations() override { return 2; }
    void viewWillAppear();
    // stillInStack: covered, not leaving the stack.
    void viewWillDisappear(bool stillInStack);
    void tick(double seconds);

    void setBackTo(int target) { m_BackTo = target; }
    void setWebFileName(std::string name) { m_WebFileName = std::move(name); }
    void setHeading(std::string heading) { m_Heading = std::move(heading); }
    int backTo() const { return m_BackTo; }
    const std::string& webFileName() const { return m_WebFileName; }

    void showWebView();
    void setupWebView(const std::string& name);
    void setupTextView(const std::string& name);
    void setupNibView(const std::string& name);
    void backToNewsList();
    void backToMainView();
    // How the page leaves: popped from the list's stack, or dismissed by the main screen.
    std::function<void()> pop, dismiss;
    // The system opens http(s) links outside (none: logged).
    std::function<void(const std::string&)> openURL;

    void webViewDidFinishLoad(CWebView& view) override;
    void webViewDidFailLoadWithError(CWebView& view, const std::string& error) override;
    bool webViewShouldStartLoad(CWebView& view, const std::string& url, bool linkClicked) override;

    bool isFinishedLoad() const { return m_FinishedLoad; }
    CWebView* webView() const { return m_WebView.get(); }
    UITextView* textView() const { return m_TextView.get(); }
    UILabel* headingLabel() const { return m_HeadingLabel.get(); }
    UIButton* backToNewsListButton() const { return m_BackToList.get(); }
    UIButton* backToMainViewButton() const { return m_BackToMain.get(); }
    UIView* nibView() const { return m_NibView.get(); }
    const std::string& navigationTitle() const { return m_NavigationTitle; }
    // The page's html after the height placeholders were filled.
    static std::string fillHeights(const std::string& html, float pageHeight);

private:
    void FadeIn(UIView* view);

    int m_BackTo = 0;
    std::string m_WebFileName, m_Heading, m_NavigationTitle;
    bool m_FinishedLoad = false;
    bool m_WaitingLoad = false;
    double m_WaitedSeconds = 0.0;
    double m_ShowClock = -1.0;
    std::shared_ptr<CWebView> m_WebView;
    std::shared_ptr<UITextView> m_TextView;
    std::shared_ptr<UILabel> m_HeadingLabel;
    std::shared_ptr<UIButton> m_BackToList, m_BackToMain;
    std::shared_ptr<UIView> m_NibView;
};
