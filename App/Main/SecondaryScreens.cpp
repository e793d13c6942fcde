/*
 * Implements the smaller screens around the main one: a consent question, a how-to-play page, a
 * web page view with its controller, and a simple navigation stack. The web view has no browser
 * engine: it fetches HTML, reduces it to plain text and a list of links, and imitates the effect
 * of the few scripts it is given. A load starts in loadRequest, moves on only while Tick is
 * called, and ends in Finish, which tells the delegate. The delegate can refuse a load or a
 * clicked link beforehand.
 */
#include "App/Main/SecondaryScreens.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "App/Main/SoundEffects.h"
#include "App/Selection/SaveData.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/TextDrawing.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

// ---- CConfirmation ----

void CConfirmation::permit(bool allowed)
{
    // Both values are stored before the screen closes. The second is true for a refusal too, as it
    // records that the question was answered, not how.
    CSaveData& data = CSaveData::sharedInstance();
    data.setSaveData(allowed, kSaveDataProvideInformationKey);
    data.setSaveData(true, kSaveDataDoneConfirmationKey);
    closeView();
}

void CConfirmation::closeView()
{
    const std::shared_ptr<UIView>& view = GetView();
    std::weak_ptr<UIViewController> self = weak_from_this();
    auto finished = [this, self, view](bool) {
        // The screen may be gone already when nobody holds it.
        const std::shared_ptr<UIViewController> alive = self.lock();
        if (alive == nullptr && !self.expired())
            return;
        // This runs once the fade is over: the scripts get their message first, then the tips view
        // is released, and the faded view leaves its parent last.
        sendMessage();
        releaseDiscriptionTipsView();
        if (view != nullptr)
            view->RemoveFromSuperview();
    };
    // The single-precision 0.7 the layer animation is given.
    UITweenSpec fade;
    // The float 0.7 widens to about 0.699999988, not to the double 0.7.
    fade.duration = static_cast<double>(0.7f);
    const float from = view != nullptr ? view->GetAlpha() : 1.0f;
    UIView* target = view.get();
    // The fade starts from the view's present alpha, so a half-transparent view does not jump:
    // from 0.8 it stands at 0.4 when t is 0.5. The raw target relies on the completion, which
    // holds a shared pointer to the same view.
    fade.step = [target, from](double t) {
        if (target != nullptr)
            target->SetAlpha(static_cast<float>(from * (1.0 - t)));
    };
    fade.completion = std::move(finished);
    UIStartTween(view.get(), std::move(fade));
}

void CConfirmation::sendMessage()
{
    // The same text as kConfirmationViewDone in ScriptMessages.h; the two must change together.
    if (m_Messages != nullptr)
        m_Messages->sendMessage("Confirmation-view-Done:YES");
}

void CConfirmation::releaseDiscriptionTipsView()
{
    if (m_Screen != nullptr)
        m_Screen->releaseDiscriptionTipsView();
}

// ---- CHowToPlayViewController ----

void CHowToPlayViewController::viewWillDisappear(bool stillInStack)
{
    // The sound belongs to going back, so it stays silent when the screen is merely covered and
    // remains in the stack.
    if (!stillInStack)
        CAudioManager::playSound("return");
}

// ---- CWebView ----

namespace
{
// viewportScript fills the three %s with one scale. stringByEvaluatingJavaScriptFromString
// recognises this script by "newNode.content = '" and "'viewport'", so those pieces must keep
// their exact spelling.
const char kWebViewportScriptFormat[] =
    "var bodyNode = document.getElementsByTagName('head').item(0);var titleNode = "
    "document.getElementsByTagName('title').item(0);var newNode = document.createElement('meta');newNode.name = "
    "'viewport';newNode.content = 'width = 276, initial-scale = %s, minimum-scale = %s, maximum-scale = %s';"
    "bodyNode.insertBefore(newNode, titleNode);";

// The length stays the same, so a position found in the lowered copy also fits the original text.
// The unsigned char matters because tolower is undefined for negative values.
std::string LowerText(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The value of attribute name in a tag's text ("" when absent); quoted or bare.
std::string TagAttribute(const std::string& tag, const std::string& name)
{
    // The search runs on the lowered copy, so name must be lower case; the value is cut from the
    // original tag and keeps its case. <a HREF = 'Top.html'> gives "Top.html" for "href".
    const std::string lower = LowerText(tag);
    size_t at = 0;
    while ((at = lower.find(name, at)) != std::string::npos)
    {
        // A blank must stand before the name, or "data-href" would be taken for "href". Without a
        // following "=" the search goes on behind this match.
        const bool startsWord = at > 0 && std::isspace(static_cast<unsigned char>(lower[at - 1]));
        size_t p = at + name.size();
        while (p < lower.size() && std::isspace(static_cast<unsigned char>(lower[p])))
            ++p;
        if (!startsWord || p >= lower.size() || lower[p] != '=')
        {
            at += name.size();
            continue;
        }
        ++p;
        while (p < lower.size() && std::isspace(static_cast<unsigned char>(lower[p])))
            ++p;
        if (p < tag.size() && (tag[p] == '"' || tag[p] == '\''))
        {
            const char quote = tag[p];
            const size_t end = tag.find(quote, p + 1);
            // A quote that is never closed takes the rest of the tag as the value.
            return tag.substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1);
        }
        size_t end = p;
        while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>')
            ++end;
        return tag.substr(p, end - p);
    }
    return std::string();
}

// The page's text without its tags, scripts and styles, blanks folded.
std::string PageText(const std::string& html)
{
    std::string text;
    const std::string lower = LowerText(html);
    for (size_t i = 0; i < html.size();)
    {
        if (html[i] == '<')
        {
            for (const char* skipped : {"<script", "<style", "<title"})
                if (lower.compare(i, std::strlen(skipped), skipped) == 0)
                {
                    // skipped + 1 drops the "<", so "<script" is looked for as "</script". i stops
                    // at that closing tag, and the search for ">" below then steps over it;
                    // without a closing tag the rest of the page is dropped.
                    const std::string close = std::string("</") + (skipped + 1);
                    const size_t end = lower.find(close, i);
                    i = end == std::string::npos ? html.size() : end;
                    break;
                }
            const size_t end = html.find('>', i);
            i = end == std::string::npos ? html.size() : end + 1;
            // A tag counts as a blank, so words in neighbouring elements do not run together:
            // "a<b>b</b>" becomes "a b " with a blank left at the end.
            if (!text.empty() && text.back() != ' ')
                text += ' ';
            continue;
        }
        const char c = std::isspace(static_cast<unsigned char>(html[i])) ? ' ' : html[i];
        if (c != ' ' || (!text.empty() && text.back() != ' '))
            text += c;
        ++i;
    }
    return text;
}
} // namespace

// Receives a connection's reports during Poll. Body bytes go straight into the view's m_Body,
// while the headers wait here until Tick copies them at the end of the load. view must be set
// before the first Poll.
struct CWebView::Events : URLConnectionDelegate
{
    CWebView* view = nullptr;
    std::string headers;
    int status = 0;
    void DidReceiveResponse(int code, int32_t, const std::string& headerText) override
    {
        status = code;
        headers = headerText;
    }
    void DidReceiveData(const uint8_t* bytes, size_t count, uint64_t, int32_t) override
    {
        view->m_Body.insert(view->m_Body.end(), bytes, bytes + count);
    }
};

CWebView::CWebView(const UIRect& frame) : UIView(frame) { SetUserInteractionEnabled(true); }

// Defined here because Events is a complete type only in this file, and destroying m_Events needs
// that.
CWebView::~CWebView() = default;

// The text is also a key: the view compares a script with it as a whole and then does the same
// work in C++. The 8 in it is the length of ".close()": "window.close()" has 14 characters and its
// ".close()" begins at 6.
const std::string& CWebView::RewriteCloseLinksScript()
{
    static const std::string script =
        "var links = document.getElementsByTagName('a');var changed = 0;for (var i = 0; i < links.length; i++) {var handler = "
        "links[i].getAttribute('onclick');if (handler && handler.indexOf('window.') == 0 && handler.lastIndexOf('.close()') == "
        "handler.length - 8) {links[i].href = 'command:close';links[i].removeAttribute('onclick');changed++;}}if (changed > 0) "
        "{var link = document.createElement('a');link.href = 'command:cancelAutoHide';var event = "
        "document.createEvent('MouseEvents');event.initEvent('click', true, true);link.dispatchEvent(event);}";
    return script;
}

void CWebView::loadRequest(const std::string& url, double timeoutSeconds, std::vector<std::pair<std::string, std::string>> headers)
{
    // A refusal leaves everything as it was, including a load already running.
    if (m_Delegate != nullptr && !m_Delegate->webViewShouldStartLoad(*this, url, false))
        return;
    // The old load is dropped before the body is emptied, so its bytes cannot mix with the new
    // page's. m_HTML, the links and the text keep the old page until the new one has arrived.
    m_Connection.reset();
    m_Body.clear();
    m_URL = url;
    m_Events = std::make_unique<Events>();
    m_Events->view = this;
    m_Connection = std::make_unique<URLConnection>();
    URLRequest request;
    request.url = url;
    request.headers = std::move(headers);
    // The page is fetched afresh, never from a cache on the way.
    request.headers.emplace_back("Cache-Control", "no-cache");
    request.timeoutMilliseconds = static_cast<long>(timeoutSeconds * 1000.0);
    if (!m_Connection->Start(request))
    {
        // The error is read before the connection that holds it goes. This failure is reported
        // before loadRequest returns, not from a later Tick.
        const std::string error = m_Connection->GetError();
        m_Connection.reset();
        Finish(false, error);
    }
}

// Drops a running load and shows the given page at once. The delegate is not asked first, but
// hears of the finish before this returns.
void CWebView::loadHTMLString(const std::string& html, const std::string& url)
{
    m_Connection.reset();
    m_URL = url;
    m_HTML = html;
    ParseLinks();
    m_Text = PageText(m_HTML);
    SetNeedsDisplay();
    Finish(true, std::string());
}

// Changes the page without a report to the delegate and keeps the URL. A running load goes on and
// replaces this page if it succeeds.
void CWebView::replaceDocument(const std::string& html)
{
    m_HTML = html;
    ParseLinks();
    m_Text = PageText(m_HTML);
    SetNeedsDisplay();
}

// True only on the call in which a load ended, whether well or badly.
bool CWebView::Tick(double)
{
    if (m_Connection == nullptr)
        return false;
    m_Connection->Poll(*m_Events);
    if (!m_Connection->IsDone())
        return false;
    // A second Poll collects what may have come in between the first one and IsDone; the
    // connection is dropped right after, and such data would be lost with it.
    m_Connection->Poll(*m_Events);
    std::string error = m_Connection->GetError();
    // The connection goes before Finish is called, because the delegate may start a new load from
    // there, and a later reset would end that one.
    m_Connection.reset();
    m_ResponseHeaders = m_Events->headers;
    if (error.empty())
    {
        m_HTML.assign(m_Body.begin(), m_Body.end());
        m_Body.clear();
        ParseLinks();
        m_Text = PageText(m_HTML);
        SetNeedsDisplay();
    }
    Finish(error.empty(), error);
    return true;
}

void CWebView::Finish(bool ok, const std::string& error)
{
    if (m_Delegate == nullptr)
        return;
    if (ok)
        m_Delegate->webViewDidFinishLoad(*this);
    else
        m_Delegate->webViewDidFailLoadWithError(*this, error);
}

// Must run whenever m_HTML changes. Changes made to the links by a script live only in m_Links, so
// parsing again discards them.
void CWebView::ParseLinks()
{
    m_Links.clear();
    const std::string lower = LowerText(m_HTML);
    for (size_t at = lower.find("<a"); at != std::string::npos; at = lower.find("<a", at + 2))
    {
        // "<a" also begins tags such as "<abbr"; only a blank or ">" after it makes a link.
        if (at + 2 < lower.size() && !std::isspace(static_cast<unsigned char>(lower[at + 2])) && lower[at + 2] != '>')
            continue;
        const size_t end = m_HTML.find('>', at);
        const std::string tag = m_HTML.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        m_Links.push_back({TagAttribute(tag, "href"), TagAttribute(tag, "onclick")});
    }
}

// Asks the delegate with the flag true, where loadRequest passes false. A "command:" address gets
// no special treatment here: unless the delegate refuses it, it is loaded like a page.
void CWebView::clickLink(const std::string& href)
{
    if (m_Delegate != nullptr && !m_Delegate->webViewShouldStartLoad(*this, href, true))
        return;
    CWebViewLoadDelegate* delegate = m_Delegate;
    m_Delegate = nullptr; // the navigation was allowed already
    loadRequest(href, 30.0);
    m_Delegate = delegate;
}

void CWebView::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    // Every script is recorded, but only two kinds have an effect: the close-link rewrite and the
    // viewport tag.
    m_Scripts.push_back(script);
    if (script == RewriteCloseLinksScript())
    {
        int changed = 0;
        for (Link& link : m_Links)
        {
            const std::string& handler = link.onclick;
            const std::string close = ".close()";
            // The handler must begin with "window." and end with ".close()"; the two may share the
            // dot, so "window.close()" fits as well as "window.top.close()".
            if (handler.rfind("window.", 0) == 0 && handler.size() >= close.size() &&
                handler.compare(handler.size() - close.size(), close.size(), close) == 0)
            {
                link.href = "command:close";
                link.onclick.clear();
                ++changed;
            }
        }
        // One click is sent however many links changed, and only after the loop, since the
        // delegate may replace the page and with it m_Links. A second run on the same page finds
        // the handlers cleared and sends nothing.
        if (changed > 0)
            clickLink("command:cancelAutoHide");
        return;
    }
    const size_t meta = script.find("newNode.content = '");
    if (meta != std::string::npos && script.find("'viewport'") != std::string::npos)
    {
        // Takes the text between the quotes, for example "width = 276, initial-scale = 1.0,
        // minimum-scale = 1.0, maximum-scale = 1.0".
        const size_t start = meta + std::strlen("newNode.content = '");
        m_ViewportTags.push_back(script.substr(start, script.find('\'', start) - start));
    }
}

void CWebView::Draw(cairo_t* cr)
{
    const UIRect bounds = GetBounds();
    cairo_set_source_rgba(cr, 1, 1, 1, 0.96);
    cairo_rectangle(cr, 0, 0, bounds.size.width, bounds.size.height);
    cairo_fill(cr);
    UITextStyle style;
    style.color = UIColor::RGBA(0.1f, 0.1f, 0.12f, 1);
    DrawText(cr, m_Text, UIRect::Make(8, 8, bounds.size.width - 16, bounds.size.height - 16), style);
}

void CWebView::TouchesEnded(const UITouchList&, const UIEvent&) { touchesEnded(); }

void CWebView::touchesEnded()
{
    // The touches stop here: the page's own handling does not see them.
    if (m_TouchDelegate != nullptr)
        m_TouchDelegate->touchesEndedWebView(*this);
}

// ---- CWebViewController ----

CWebViewController::CWebViewController() : m_WebView(std::make_shared<CWebView>(UIRect::Make(0, 0, 276, 392))) {}

void CWebViewController::LoadView()
{
    SetView(std::make_shared<UIView>(GetMainScreen().bounds));
    GetView()->AddSubview(m_WebView);
}

void CWebViewController::ViewDidLoad()
{
    m_WebView->setScrollEnabled(false);
    m_WebView->setBounces(false);
}

// width and height are the portrait ones even in landscape, where height is therefore the long
// side. 69 / 98 is 276 / 392 reduced, so the page keeps its shape. For 320 × 480, landscape gives
// about 209.8 × 298 at (135.1, 11) and portrait 276 × 392 at (22, 44).
UIRect CWebViewController::webFrame(int orientation, float width, float height)
{
    if (orientation == 3 || orientation == 4)
    {
        const double w = (static_cast<double>(width) - 22.0) * 69.0 / 98.0;
        return UIRect::Make(static_cast<float>((height - w) * 0.5), 11.0f, static_cast<float>(w), width - 22.0f);
    }
    return UIRect::Make((width - 276.0f) * 0.5f, (height - 392.0f) * 0.5f, 276.0f, 392.0f);
}

std::string CWebViewController::viewportScript(bool landscape)
{
    // 0.760204081 is 298 / 392: the landscape page height for a portrait width of 320, over the
    // portrait page height.
    const char* scale = landscape ? "0.760204081" : "1.0";
    return FormatString(kWebViewportScriptFormat, scale, scale, scale);
}

void CWebViewController::willRotateToInterfaceOrientation(int orientation, double duration)
{
    const UIRect& bounds = GetMainScreen().bounds;
    // The main screen's bounds as the portrait orientation has them.
    const UIRect frame = webFrame(orientation, bounds.size.width, bounds.size.height);
    UIAnimateWithDuration(duration, [&] { m_WebView->SetFrame(frame); });
    m_WebView->stringByEvaluatingJavaScriptFromString(viewportScript(orientation == 3 || orientation == 4));
}

// ---- CNavigationController ----

void CNavigationController::pushViewController(std::shared_ptr<UIViewController> controller)
{
    // The controller popped last is held until the next push or pop, so one that pops itself is
    // not destroyed while its own method still runs. A null push releases it too.
    m_Popped.reset();
    if (controller == nullptr)
        return;
    // The view is added before the move, which leaves controller empty.
    GetView()->AddSubview(controller->GetView());
    m_Pushed.push_back(std::move(controller));
}

void CNavigationController::popViewController()
{
    if (m_Pushed.empty())
        return;
    m_Popped = std::move(m_Pushed.back());
    m_Pushed.pop_back();
    m_Popped->GetView()->RemoveFromSuperview();
}

void CNavigationController::doneSettingsView()
{
    // dismiss, when set, replaces the plain removal of the view. The delegate is told afterwards
    // in both cases, with true.
    if (dismiss)
        dismiss();
    else if (const std::shared_ptr<UIView>& view = GetView())
        view->RemoveFromSuperview();
    if (m_Delegate != nullptr)
        m_Delegate->doneSettingsView(true);
}
