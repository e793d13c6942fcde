/*
 * Shows one news page as HTML, a layout or plain text, chosen by the ending of its file name.
 * viewWillAppear() starts a short delay that tick(), driven by the root view's clock, counts down
 * before calling showWebView(). HTML loads through the web view, whose delegate callbacks set
 * m_FinishedLoad; tick() watches that flag and fades the page in, or gives up waiting after a time
 * limit. Text fades in at once, and a layout appears without a fade. Name, heading and back target
 * have to be set before the view loads and appears.
 */
#include "App/Selection/News/NewsViewController.h"

#include "App/Main/Localize.h"
#include "App/Main/SoundEffects.h"
#include "App/Selection/Screens/ScreenClock.h"
#include "App/Selection/Screens/UsageEvents.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/LayoutFile.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"

namespace
{
constexpr double kShowDelaySeconds = 0.1;
constexpr double kFadeSeconds = 0.17;
constexpr float kHeadingHeight = 44.0f;

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The length check comes first because the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, since an empty one is found at every position.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

std::string ReadBundleText(const std::string& name, const char* type)
{
    const std::string path = GetMainBundle().PathForResource(name, type);
    std::string text;
    if (path.empty() || !ReadTextFile(path, text))
    {
        ORVEL_LOG("News page: the bundle has no page \"%s.%s\"", name.c_str(), type);
        return {};
    }
    return text;
}
} // namespace

CNewsViewController::CNewsViewController() = default;

CNewsViewController::~CNewsViewController()
{
    // The web view is shared and may outlive this controller, so its raw delegate pointer is
    // cleared here.
    if (m_WebView != nullptr)
        m_WebView->setDelegate(nullptr);
}

void CNewsViewController::LoadView()
{
    const UIRect bounds = GetMainScreen().bounds;
    auto root = std::make_shared<CScreenClockView>(bounds);
    root->tick = [this](double seconds) { tick(seconds); };
    root->SetBackgroundColor(UIColor::RGBA(0.96f, 0.94f, 0.9f, 1));
    root->SetClipsToBounds(true);
    m_HeadingLabel = std::make_shared<UILabel>(UIRect::Make(90, 6, bounds.size.width - 100, 32));
    m_HeadingLabel->SetFont("Sans Bold 15");
    m_HeadingLabel->SetTextColor(UIColor::RGBA(0.25f, 0.2f, 0.15f, 1));
    m_WebView = std::make_shared<CWebView>(UIRect::Make(0, kHeadingHeight, bounds.size.width, bounds.size.height - kHeadingHeight));
    // The text view's page sits inside insets of 30, 10, 5 and 10 points (top, left, bottom,
    // right); the kit's text view has no container insets of its own.
    m_TextView = std::make_shared<UITextView>(
        UIRect::Make(10, kHeadingHeight + 30, bounds.size.width - 20, bounds.size.height - kHeadingHeight - 35));
    m_TextView->SetClipsToBounds(true);
    UITextStyle style = m_TextView->GetStyle();
    style.color = UIColor::RGBA(0.15f, 0.12f, 0.1f, 1);
    m_TextView->SetStyle(style);
    m_TextView->SetHidden(true);
    m_BackToList = std::make_shared<UIButton>(UIRect::Make(6, 6, 80, 32));
    m_BackToList->SetTitle(CLocalize::stringForKey("Back", "Main").value_or("Back"));
    m_BackToList->SetTouchUpInsideAction([this] { backToNewsList(); });
    m_BackToMain = std::make_shared<UIButton>(UIRect::Make(6, 6, 80, 32));
    m_BackToMain->SetTitle(CLocalize::stringForKey("Close", "Main").value_or("Close"));
    m_BackToMain->SetTouchUpInsideAction([this] { backToMainView(); });
    for (const std::shared_ptr<UIView>& view : std::initializer_list<std::shared_ptr<UIView>> {m_WebView, m_TextView, m_HeadingLabel, m_BackToList, m_BackToMain})
        root->AddSubview(view);
    SetView(root);
}

void CNewsViewController::ViewDidLoad()
{
    // Both buttons occupy the same frame, so at most one may be visible: 0 shows the way back to
    // the list, 1 the way to the main view, and another value hides both.
    m_BackToList->SetHidden(m_BackTo != 0);
    m_BackToMain->SetHidden(m_BackTo != 1);
    m_HeadingLabel->SetText(m_Heading);
    // The web view starts transparent, so loading stays unseen until tick() fades it in.
    m_WebView->SetAlpha(0.0f);
}

void CNewsViewController::viewWillAppear()
{
    GetView();
    m_ShowClock = 0.0;
    ReportScreenView(FormatString("View will appear: News %s", m_Heading.c_str()));
}

void CNewsViewController::viewWillDisappear(bool stillInStack)
{
    if (!stillInStack)
        CAudioManager::playSound("return");
}

// A clock of 0 or more is counting and -1 is idle. With ticks of 0.04 s it reads 0.04, 0.08 and
// 0.12, and the third tick shows the page. showWebView() can set m_WaitingLoad, in which case the
// second block already runs in that same tick.
void CNewsViewController::tick(double seconds)
{
    if (m_ShowClock >= 0.0)
    {
        m_ShowClock += seconds;
        if (m_ShowClock >= kShowDelaySeconds)
        {
            // Made idle before the call, so the content is set up once per appearance.
            m_ShowClock = -1.0;
            showWebView();
        }
    }
    if (m_WaitingLoad)
    {
        m_WaitedSeconds += seconds;
        if (m_WaitedSeconds >= kLoadTimeLimitSeconds && !m_FinishedLoad)
        {
            ORVEL_LOG("News page: \"%s\" did not load in %.0f s; it shows empty", m_WebFileName.c_str(), kLoadTimeLimitSeconds);
            // Running out of time is treated as a finished load, so the page fades in either way.
            // A real finish that comes later just sets the flag again.
            m_FinishedLoad = true;
        }
        if (m_FinishedLoad)
        {
            m_WaitingLoad = false;
            FadeIn(m_WebView.get());
        }
    }
}

void CNewsViewController::FadeIn(UIView* view)
{
    if (view != nullptr)
        UIAnimateWithDuration(kFadeSeconds, [view] { view->SetAlpha(1.0f); });
}

// The ending is cut off before the lookup: "event.html" is looked up as "event" of type html,
// while "event.nib" is looked up as "event" of type layout. A name with another ending, or an
// empty one, shows no content and counts as finished.
void CNewsViewController::showWebView()
{
    GetView();
    m_NavigationTitle = CLocalize::stringForKey("News contents", "Main").value_or("News contents");
    const std::string& name = m_WebFileName;
    const auto stem = [&](const char* extension) { return name.substr(0, name.size() - std::string(extension).size()); };
    if (EndsWith(name, ".html"))
    {
        setupWebView(stem(".html"));
        m_WebView->setScrollEnabled(false);
        m_WebView->setBounces(false);
        // The wait runs on the clock; a load that has already ended fades in on the next tick.
        m_WaitedSeconds = 0.0;
        m_WaitingLoad = true;
    }
    else if (EndsWith(name, ".nib"))
        setupNibView(stem(".nib"));
    else if (EndsWith(name, ".txt"))
    {
        setupTextView(stem(".txt"));
        m_TextView->SetAlpha(0.0f);
        FadeIn(m_TextView.get());
    }
    else
        m_FinishedLoad = true;
}

// For a page height of 480, h is 401, so "$(HEIGHT)" becomes "401px" and "$(HEIGHT-30px)" becomes
// "371px". The order of the replacements does not matter, since neither placeholder contains the
// other.
std::string CNewsViewController::fillHeights(const std::string& html, float pageHeight)
{
    const int h = static_cast<int>(pageHeight - 79.0f);
    std::string text = html;
    ReplaceAll(text, "$(HEIGHT)", FormatString("%dpx", h));
    ReplaceAll(text, "$(HEIGHT-30px)", FormatString("%dpx", h - 30));
    return text;
}

void CNewsViewController::setupWebView(const std::string& name)
{
    m_FinishedLoad = false;
    // Set before loading starts, so that a load ending at once still reaches the callbacks.
    m_WebView->setDelegate(this);
    const std::string path = GetMainBundle().PathForResource(name, "html");
    std::string html;
    if (path.empty() || !ReadTextFile(path, html))
    {
        // Nothing will load: the wait ends at once and the page shows empty.
        ORVEL_LOG("News page: the bundle has no page \"%s.html\"", name.c_str());
        m_WebView->loadHTMLString("", "about:blank");
        m_FinishedLoad = true;
        return;
    }
    const std::string base = GetMainBundle().PathForResource("baseURL", "html");
    // Relative references in the page resolve against the base address: the folder of baseURL.html
    // if the bundle has that file, otherwise the page's own folder.
    m_WebView->loadHTMLString(fillHeights(html, GetView()->GetBounds().size.height), "file://" + (base.empty() ? path : base));
}

void CNewsViewController::setupTextView(const std::string& name)
{
    m_FinishedLoad = true;
    // The web view covers the same area and is not used for text, so it is taken out. A missing
    // file leaves an empty text view.
    m_WebView->RemoveFromSuperview();
    m_TextView->SetText(ReadBundleText(name, "txt"));
    m_TextView->SetHidden(false);
}

void CNewsViewController::setupNibView(const std::string& name)
{
    m_FinishedLoad = true;
    m_WebView->RemoveFromSuperview();
    const std::string path = GetMainBundle().PathForResource(name, "layout");
    m_NibView = path.empty() ? nullptr : LoadLayoutFile(path);
    if (m_NibView == nullptr)
    {
        ORVEL_LOG("News page: the bundle has no layout \"%s.layout\"", name.c_str());
        return;
    }
    const UIRect bounds = GetView()->GetBounds();
    m_NibView->SetCenter({bounds.size.width / 2.0f, bounds.size.height / 2.0f});
    GetView()->AddSubview(m_NibView);
    // The layout was added last and would cover the heading and the back button, so it goes behind
    // them.
    GetView()->SendSubviewToBack(m_NibView.get());
}

void CNewsViewController::backToNewsList()
{
    viewWillDisappear(false);
    if (pop)
        pop();
    else
        GetView()->RemoveFromSuperview();
}

void CNewsViewController::backToMainView()
{
    viewWillDisappear(false);
    if (dismiss)
        dismiss();
    else
        GetView()->RemoveFromSuperview();
}

void CNewsViewController::webViewDidFinishLoad(CWebView&) { m_FinishedLoad = true; }

void CNewsViewController::webViewDidFailLoadWithError(CWebView&, const std::string& error)
{
    ORVEL_LOG("News page: \"%s\" failed to load (%s); it shows empty", m_WebFileName.c_str(), error.c_str());
    // A failure also ends the wait; otherwise the page would stay transparent until the time
    // limit.
    m_FinishedLoad = true;
}

// Returning false stops the load inside the page. Loads not caused by a click, such as the page
// itself, go ahead, and so do clicked links that are not http or https; a clicked web link is
// handed to openURL instead.
bool CNewsViewController::webViewShouldStartLoad(CWebView&, const std::string& url, bool linkClicked)
{
    if (!linkClicked)
        return true;
    const bool web = url.rfind("http:", 0) == 0 || url.rfind("https:", 0) == 0;
    if (!web)
        return true;
    if (openURL)
        openURL(url);
    else
        ORVEL_LOG("News page: a link to open outside: %s", url.c_str());
    return false;
}
