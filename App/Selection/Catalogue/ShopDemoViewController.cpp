#include "App/Selection/Catalogue/ShopDemoViewController.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "App/Main/SoundEffects.h"
#include "App/Selection/Catalogue/ShopEntries.h"
#include "App/Selection/Screens/UsageEvents.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"

CShopDemoViewController::CShopDemoViewController() = default;

// m_WebView is null if LoadView never ran. Otherwise the parent view shares ownership of it, so it
// can outlive this object and must not keep the delegate pointer.
CShopDemoViewController::~CShopDemoViewController()
{
    if (m_WebView != nullptr)
        m_WebView->setDelegate(nullptr);
}

void CShopDemoViewController::LoadView()
{
    const UIRect bounds = GetMainScreen().bounds;
    auto view = std::make_shared<UIView>(bounds);
    view->SetBackgroundColor(UIColor::RGBA(0, 0, 0, 1));
    // The top 44 units stay free for the button, which ends at 6 + 32 = 38.
    m_WebView = std::make_shared<CWebView>(UIRect::Make(0, 44, bounds.size.width, bounds.size.height - 44));
    view->AddSubview(m_WebView);
    m_BackButton = std::make_shared<UIButton>(UIRect::Make(6, 6, 80, 32));
    m_BackButton->SetTitle("Back");
    m_BackButton->SetTouchUpInsideAction([this] { onButtonBack(); });
    view->AddSubview(m_BackButton);
    SetView(view);
}

void CShopDemoViewController::ViewDidLoad()
{
    // m_StrURL is used as the video ID and must be set before the view loads.
    setupVideoPlayer(m_StrURL);
    m_WebView->setScrollEnabled(false);
    m_WebView->setBounces(false);
}

void CShopDemoViewController::viewWillAppear() { ReportScreenView("View will appear: ShopDemo"); }

void CShopDemoViewController::viewWillDisappear()
{
    if (m_WebView != nullptr)
        m_WebView->setDelegate(nullptr);
}

// Numbers are consumed in order, at most four, and the text once. With 640 first, "%.0f" gives
// "640" and "%%" gives "%". Anything else, such as the "%;" in "100%;", a second "%@" or a fifth
// "%f", is copied unchanged.
std::string CShopDemoViewController::fillTemplate(const std::string& format, const double numbers[4], const std::string& text)
{
    std::string out;
    int number = 0;
    bool textUsed = false;
    for (size_t at = 0; at < format.size(); ++at)
    {
        if (format[at] != '%' || at + 1 >= format.size())
        {
            out += format[at];
            continue;
        }
        const char next = format[at + 1];
        if (next == '%')
        {
            out += '%';
            ++at;
        }
        else if (next == '@' && !textUsed)
        {
            out += text;
            textUsed = true;
            ++at;
        }
        else
        {
            // "%f" or "%.Nf" (N one digit).
            int precision = 6;
            size_t end = at + 1;
            if (end + 1 < format.size() && format[end] == '.' && std::isdigit(static_cast<unsigned char>(format[end + 1])))
            {
                precision = format[end + 1] - '0';
                end += 2;
            }
            if (end < format.size() && format[end] == 'f' && number < 4)
            {
                char buffer[64];
                std::snprintf(buffer, sizeof(buffer), "%.*f", precision, numbers[number++]);
                out += buffer;
                // Leaves the index on the 'f'; the loop's increment then steps past it.
                at = end;
            }
            else
                out += '%';
        }
    }
    return out;
}

void CShopDemoViewController::setupVideoPlayer(const std::string& videoID)
{
    // m_WebView is created in LoadView and used below without a null check.
    GetView();
    const std::string path = GetMainBundle().PathForResource("YoutubeTemplate", "html");
    std::string format;
    if (path.empty() || !ReadTextFile(path, format))
    {
        ORVEL_LOG("Demo page: the bundle has no player template \"YoutubeTemplate.html\"");
        // An empty format yields an empty page instead of a failure.
        format.clear();
    }
    const UIRect bounds = GetMainScreen().bounds;
    // Width and height doubled, twice over: a 320 x 568 screen gives 640, 1136, 640, 1136.
    const double numbers[4] = {bounds.size.width * 2.0, bounds.size.height * 2.0, bounds.size.width * 2.0, bounds.size.height * 2.0};
    m_WebView->setDelegate(this);
    m_WebView->loadHTMLString(fillTemplate(format, numbers, videoID), "about:blank");
}

// The script's result is dropped; callers always get an empty string.
std::string CShopDemoViewController::stringFromEvaluatingJavaScript(const std::string& script)
{
    ORVEL_LOG("command html: %s", script.c_str());
    m_WebView->stringByEvaluatingJavaScriptFromString(script);
    return {};
}

void CShopDemoViewController::onButtonBack()
{
    CAudioManager::playSound("return");
    stringFromEvaluatingJavaScript("ytPlayer.pauseVideo();");
    // The pause script goes first, while the page is still up. The pop comes last because it may
    // release this screen.
    viewWillDisappear();
    if (pop)
        pop();
    else
        GetView()->RemoveFromSuperview();
}

bool CShopDemoViewController::webViewShouldStartLoad(CWebView&, const std::string& url, bool)
{
    const std::string scheme = "ytplayer://";
    if (url.rfind(scheme, 0) != 0)
        return true;
    const std::string rest = url.substr(scheme.size());
    const size_t question = rest.find('?');
    const std::string host = rest.substr(0, question);
    const std::optional<std::string> value =
        question == std::string::npos ? std::nullopt : CShopEntries::queryValue(rest.substr(question + 1));
    // Recorded before the dispatch, so unknown events are kept too. With a value of 2,
    // "onStateChange" is stored as "onStateChange=2"; without a value the bare name is stored.
    m_Events.push_back(value.has_value() ? host + "=" + *value : host);
    if (host == "onReady")
        startPlay();
    else if (host == "onStateChange" && value.has_value())
    {
        const int state = std::atoi(value->c_str());
        if (state == 1)
            ORVEL_LOG("end play(%d)", state);
        else if (state == 2)
            ORVEL_LOG("start play(%d)", state);
        else if (state == 3)
            ORVEL_LOG("pause play(%d)", state);
    }
    else if (host == "onPlaybackQualityChange")
        ORVEL_LOG("quality change(%s)", value.value_or("").c_str());
    else if (host == "onGetInfo")
        ORVEL_LOG("getInfo(%s)", value.value_or("").c_str());
    // The event is handled here; the player's address itself is nothing to load.
    return false;
}
