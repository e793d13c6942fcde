// The selection screen's panels around the front item, restyled from the item's extension JSON,
// and the dancer's detail page.

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "App/Main/LabelWithBlurShadow.h"
#include "App/Main/SecondaryScreens.h"
#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "App/Selection/Screens/Settings00ViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"

// Splits on commas and writes out only once four parts are found, so a caller can load out with
// its default first and keep it when the text is too short. "1,2,3," counts as three parts, since
// nothing follows the last comma, and is refused. An empty or non-numeric part is accepted and
// reads as 0: "1,,3,4" gives y = 0.
bool CGRectFromNSString(const std::string& text, UIRect& out)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        parts.push_back(part);
    if (parts.size() < 4)
        return false;
    // Each part by its leading digits (extra parts are ignored).
    const auto number = [](const std::string& p) { return std::strtof(p.c_str(), nullptr); };
    out = UIRect::Make(number(parts[0]), number(parts[1]), number(parts[2]), number(parts[3]));
    return true;
}

UIColor UIColorFromNSString(const std::string& text)
{
    // Padding before cutting lets short texts work: "80FF00" becomes "80FF00FF", which is red
    // 128/255 (about 0.5), green 1, blue 0, alpha 1. Empty text gives opaque white, and digits
    // past the eighth are dropped.
    const std::string digits = (text + "FFFFFFFF").substr(0, 8);
    const auto byte = [&](int i) {
        const std::string pair = digits.substr(static_cast<size_t>(i) * 2, 2);
        return static_cast<float>(std::strtoul(pair.c_str(), nullptr, 16)) / 255.0f;
    };
    return UIColor::RGBA(byte(0), byte(1), byte(2), byte(3));
}

namespace
{
// Looks a key up without ever inserting it or throwing: a value that is not an object, null
// included, simply has no members. The pointer refers into the object passed in and is good only
// while that object lives unchanged.
const nlohmann::json* Member(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found != object.end() ? &*found : nullptr;
}

// The value readers: each writes its result only when the key holds a value of its kind.
void GetString(std::string& out, const char* key, const nlohmann::json& d)
{
    if (const nlohmann::json* v = Member(d, key); v != nullptr && v->is_string())
        out = v->get<std::string>();
}
// Goes through double, so a fraction is cut toward zero (2.9 gives 2) and a JSON number written as
// 2.0 is taken as well as 2.
void GetInteger(int& out, const char* key, const nlohmann::json& d)
{
    if (const nlohmann::json* v = Member(d, key); v != nullptr && v->is_number())
        out = static_cast<int>(v->get<double>());
}
void GetFloat(float& out, const char* key, const nlohmann::json& d)
{
    if (const nlohmann::json* v = Member(d, key); v != nullptr && v->is_number())
        out = v->get<float>();
}
// Two things keep the caller's default: a value that is not a string, and a string
// CGRectFromNSString refuses.
void GetRect(UIRect& out, const char* key, const nlohmann::json& d)
{
    if (const nlohmann::json* v = Member(d, key); v != nullptr && v->is_string())
        CGRectFromNSString(v->get<std::string>(), out);
}
void GetColor(UIColor& out, const char* key, const nlohmann::json& d)
{
    if (const nlohmann::json* v = Member(d, key); v != nullptr && v->is_string())
        out = UIColorFromNSString(v->get<std::string>());
}

// Returns the named section of the tile's extension, or a shared null value when it is absent or
// not an object. Callers can therefore pass the result straight to the readers, which find no key
// in it and leave their defaults standing.
const nlohmann::json& Section(const COverImageView& tile, const char* name)
{
    static const nlohmann::json none;
    const nlohmann::json* section = Member(tile.extension, name);
    return section != nullptr && section->is_object() ? *section : none;
}

// The small layout reads its own keys, "Rect3.5" instead of "Rect". There is no fall-back between
// the two: an extension holding only "Rect" leaves the small layout with the built-in default.
std::string Key(const char* key, bool is3_5Inch) { return is3_5Inch ? std::string(key) + "3.5" : std::string(key); }

// A frame of the 320-point design in the screen's view: the design column is centred and its
// heights follow the view's (as the screen lays out its own views).
UIRect InDesignColumn(const UIView& view, const UIRect& r)
{
    // Only the position is adapted; width and height stay in design points. In a 375 x 667 view,
    // left is floor(27.5) = 27 and scaleY about 1.39, so a design origin of (8, 295) lands near
    // (35, 410).
    const UISize size = view.GetBounds().size;
    const float left = std::floor((size.width - 320.0f) * 0.5f);
    const float scaleY = size.height / 480.0f;
    return UIRect::Make(left + r.origin.x, r.origin.y * scaleY, r.size.width, r.size.height);
}

void SetFrameIfDifferent(UIView& view, const UIRect& frame)
{
    if (!(view.GetFrame() == frame))
        view.SetFrame(frame);
}
} // namespace

// Each carousel drives its own panels. Without a front tile the dancer's panels stay as they were,
// because all three read the tile's extension; the stage needs only its key, so its tile may be
// null.
void CSettings00ViewController::imageScrollViewChangeItem(CImageScrollView& carousel, const std::string& key, COverImageView* tile)
{
    if (carousel.GetTag() == 0 && tile != nullptr)
    {
        descriptionFromExtention(*tile);
        detailFromExtention(*tile);
        windowFromExtention(*tile);
    }
    else if (carousel.GetTag() == 1)
        setStagePicture(key);
}

// Creates the parts hidden, to be placed and shown later by detailFromExtention and the slides.
// The view must already have its size, as the frames are computed from its bounds.
void CSettings00ViewController::BuildDetailButton()
{
    m_DetailButton = std::make_shared<UIButton>(InDesignColumn(*GetView(), UIRect::Make(8, 295, 128, 128)));
    m_DetailButton->SetTouchUpInsideAction([this] { detailButton(); });
    m_DetailButton->SetHidden(true);
    m_BalloonImage = std::make_shared<UIImageView>(InDesignColumn(*GetView(), UIRect::Make(53, 284, 64, 50)));
    m_BalloonImage->SetImage(UIImage::ImageNamed("F_Tutorial-fukidashi-02.png"));
    m_BalloonImage->SetHidden(true);
    m_BalloonLabel = std::make_shared<UILabel>(InDesignColumn(*GetView(), UIRect::Make(58, 286, 54, 32)));
    m_BalloonLabel->SetHidden(true);
    UITextStyle style = m_BalloonLabel->GetStyle();
    style.font = "Sans 11";
    style.alignment = UITextAlignment::kCenter;
    style.color = UIColor::RGBA(0.4f, 0.372549f, 0.360784f, 1.0f);
    m_BalloonLabel->SetStyle(style);
    // The balloon and then its text are added after the button, so they are drawn over it where
    // the frames overlap.
    GetView()->AddSubview(m_DetailButton);
    GetView()->AddSubview(m_BalloonImage);
    GetView()->AddSubview(m_BalloonLabel);
}

// Starts from the full set of defaults for each tile, so nothing of the previous dancer's styling
// carries over. Each property is then compared with the label's present one and set only on a
// difference, which spares needless updates while the carousel turns.
void CSettings00ViewController::descriptionFromExtention(COverImageView& tile)
{
    std::string text;
    float fontSize = 13.0f;
    UIColor color = UIColor::RGBA(1, 1, 1, 1), shadow = UIColor::RGBA(0, 0, 0, 1);
    UIRect frame = UIRect::Make(0, 408, 320, 20);
    const nlohmann::json& description = Section(tile, "Description");
    // The label is hidden when there is no "Text" key at all. A "Text" that is present but not a
    // string passes this test and shows an empty label.
    if (description.is_null() || Member(description, "Text") == nullptr)
    {
        m_DescriptionLabel->SetHidden(true);
        return;
    }
    GetString(text, "Text", description);
    GetFloat(fontSize, "FontSize", description);
    GetColor(color, "FontColor", description);
    GetColor(shadow, "FontShadow", description);
    GetRect(frame, Key("Rect", is3_5Inch).c_str(), description);
    // Converted after reading, so the default and a frame from the JSON are both taken as design
    // coordinates.
    frame = InDesignColumn(*GetView(), frame);
    CLabelWithBlurShadow& label = *m_DescriptionLabel;
    label.SetHidden(false);
    if (label.GetText() != text)
        label.SetText(text);
    // The size is cut to a whole number: 13.5 gives "Sans 13".
    const std::string font = "Sans " + std::to_string(static_cast<int>(fontSize));
    if (label.GetStyle().font != font)
        label.SetFont(font);
    if (!(label.GetStyle().color == color))
        label.SetTextColor(color);
    // The shadow colour is assigned directly to a field, so the redraw has to be requested
    // alongside it.
    if (!(label.blurShadowColor == shadow))
    {
        label.blurShadowColor = shadow;
        label.SetNeedsDisplay();
    }
    SetFrameIfDifferent(label, frame);
}

// Collects the button's and balloon's settings and hands the button to hideDetailButton, which
// takes the old picture out before the new one comes in. The "Image" key decides whether this
// dancer has a button; without it the button slides out and stays hidden.
void CSettings00ViewController::detailFromExtention(COverImageView& tile)
{
    UIRect frame = UIRect::Make(8, 295, 128, 128);
    UIRect balloonLabelFrame = UIRect::Make(58, 286, 54, 32);
    UIRect balloonFrame = UIRect::Make(53, 284, 64, 50);
    std::string fileName, balloon, image;
    const nlohmann::json& detail = Section(tile, "Detail");
    GetRect(frame, Key("Rect", is3_5Inch).c_str(), detail);
    GetString(fileName, "FileName", detail);
    GetString(balloon, "BalloonLabel", detail);
    GetRect(balloonLabelFrame, Key("BalloonLabelRect", is3_5Inch).c_str(), detail);
    GetRect(balloonFrame, Key("BalloonRect", is3_5Inch).c_str(), detail);
    GetString(image, "Image", detail);
    frame = InDesignColumn(*GetView(), frame);
    balloonLabelFrame = InDesignColumn(*GetView(), balloonLabelFrame);
    balloonFrame = InDesignColumn(*GetView(), balloonFrame);
    if (!image.empty())
    {
        // The balloon is prepared while it is still out of sight: hideDetailButton hides it below,
        // and showBalloon shows it after the slide in, for as long as the tip has not been used
        // up.
        if (isShowTipsDancerDetail && Member(detail, "BalloonLabel") != nullptr)
        {
            m_BalloonLabel->SetText(balloon);
            SetFrameIfDifferent(*m_BalloonLabel, balloonLabelFrame);
            SetFrameIfDifferent(*m_BalloonImage, balloonFrame);
        }
        // Remembered for detailButton, which opens this page when the button is tapped.
        m_DetailFileName = fileName;
        hideDetailButton(UIImage::ImageNamed(image + ".png"), &frame);
    }
    else
        hideDetailButton(nullptr, nullptr);
}

// The frames here have one set of keys for both layouts, and they bypass InDesignColumn: the name
// window is already placed in the screen's view, so adding its origin is enough. With the window
// at (100, 50), the default "NewRect" origin (40, 14) becomes (140, 64).
void CSettings00ViewController::windowFromExtention(COverImageView& tile)
{
    std::string background = "F_MENU-txtbox";
    UIRect newFrame = UIRect::Make(40, 14, 18, 6), nameFrame = UIRect::Make(5, 23, 88, 21), danceFrame = UIRect::Make(4, 40, 91, 32);
    int lines = 1;
    const nlohmann::json& window = Section(tile, "Window");
    GetString(background, "BackgroundImage", window);
    GetRect(newFrame, "NewRect", window);
    GetInteger(lines, "NameLines", window);
    GetRect(nameFrame, "NameRect", window);
    GetRect(danceFrame, "DanceRect", window);
    m_WindowBackground->SetImage(UIImage::ImageNamed(background + ".png"));
    // The window's frames are in the name window's own coordinates.
    const UIPoint base = m_WindowBackground->GetFrame().origin;
    const auto inWindow = [&](const UIRect& r) { return UIRect::Make(base.x + r.origin.x, base.y + r.origin.y, r.size.width, r.size.height); };
    // The mark shows only for a dancer whose tile is not yet flagged as used.
    m_ImageOfNew->SetHidden(tile.isUsed);
    SetFrameIfDifferent(*m_ImageOfNew, inWindow(newFrame));
    m_CharacterName->setNumberOfLines(lines);
    SetFrameIfDifferent(*m_CharacterName, inWindow(nameFrame));
    SetFrameIfDifferent(*m_DanceName, inWindow(danceFrame));
}

// A key without a "Select Image Sub" value clears the picture, so the previous stage's does not
// linger. In the small layout the name with "_i4S" is tried first.
void CSettings00ViewController::setStagePicture(const std::string& key)
{
    const std::string sub = CResources00Accessor::sharedInstance().stageResorces(key, "Select Image Sub").AsString();
    std::shared_ptr<UIImage> picture = sub.empty() ? nullptr : UIImage::ImageNamed(sub + (is3_5Inch ? "_i4S" : "") + ".png");
    if (picture == nullptr && is3_5Inch && !sub.empty())
        picture = UIImage::ImageNamed(sub + ".png"); // a stage without a picture for the small layout
    m_StageBackground->SetImage(std::move(picture));
}

void CSettings00ViewController::hideDetailButton(std::shared_ptr<UIImage> picture, const UIRect* frame)
{
    UIButton* button = m_DetailButton.get();
    const UIRect f = button->GetFrame();
    UIStopAnimations(button);
    m_BalloonImage->SetHidden(true);
    m_BalloonLabel->SetHidden(true);
    // The slide runs from the button's present centre to where its right edge touches the view's
    // left edge: a 128-point button at x = 8 goes from 72 to -64, at an unchanged height.
    const UIPoint start = {f.origin.x + f.size.width * 0.5f, f.MidY()};
    const UIPoint end = {-f.size.width * 0.5f, f.MidY()};
    // The frame is copied because the completion runs after the caller's local rectangle is gone.
    const UIRect target = frame != nullptr ? *frame : UIRect();
    const bool hasTarget = frame != nullptr;
    UIKeyframeSpec slide;
    slide.duration = 0.1;
    slide.keyTimes = {0, 1};
    slide.values = {{start.x}, {end.x}};
    slide.timings = {UITimingFunction::kEaseIn};
    slide.apply = [button, y = end.y](const std::vector<double>& v) { button->SetCenter({static_cast<float>(v[0]), y}); };
    // The weak reference tells whether the screen still exists before this is used. An unfinished
    // slide does nothing, so only a slide that ran to its end brings in its picture or hides the
    // button.
    slide.completion = [this, button, picture, target, hasTarget, alive = std::weak_ptr<bool>(m_Alive)](bool finished) {
        if (alive.expired() || !finished)
            return;
        if (hasTarget)
            showDetailButton(picture, target);
        else
            button->SetHidden(true);
    };
    // The resting position is set before the animation starts, so the button is already at the
    // left edge when the animation ends and showDetailButton reads its frame.
    button->SetCenter(end);
    UIStartKeyframeAnimation(button, std::move(slide));
}

void CSettings00ViewController::showDetailButton(std::shared_ptr<UIImage> picture, const UIRect& frame)
{
    UIButton* button = m_DetailButton.get();
    button->SetImage(std::move(picture));
    // The old frame must be read before the new one is set, since its centre is where the slide in
    // starts. Coming from hideDetailButton that is just outside the left edge; the height is the
    // target's from the first frame on.
    const UIRect f = button->GetFrame();
    button->SetFrame(frame);
    const UIPoint end = {frame.MidX(), frame.MidY()};
    UIStopAnimations(button);
    button->SetHidden(false);
    // Checks the tip flag when the slide ends rather than when it begins, so a tap on the button
    // in between keeps the balloon away.
    const auto after = [this, alive = std::weak_ptr<bool>(m_Alive)](bool) {
        if (!alive.expired() && isShowTipsDancerDetail)
            showBalloon();
    };
    if (!(f == frame))
    {
        UIKeyframeSpec slide;
        slide.duration = 0.1;
        slide.keyTimes = {0, 1};
        slide.values = {{f.origin.x + f.size.width * 0.5f}, {end.x}};
        slide.timings = {UITimingFunction::kEaseOut};
        slide.apply = [button, y = end.y](const std::vector<double>& v) { button->SetCenter({static_cast<float>(v[0]), y}); };
        slide.completion = after;
        button->SetCenter(end);
        UIStartKeyframeAnimation(button, std::move(slide));
    }
    else
    {
        // The button is already in place, so there is no slide to wait for and the balloon step
        // runs at once.
        button->SetCenter(end);
        after(true);
    }
}

void CSettings00ViewController::showBalloon()
{
    // A balloon needs a visible button to point at and a text to show; otherwise both of its parts
    // stay hidden.
    if (m_DetailButton->IsHidden() || m_BalloonLabel->GetText().empty())
        return;
    m_BalloonLabel->SetHidden(false);
    m_BalloonImage->SetHidden(false);
}

// The first tap uses up the tip: clearing the flag stops the balloon for this screen, and the
// saved value records that it has been seen.
void CSettings00ViewController::detailButton()
{
    isShowTipsDancerDetail = false;
    m_BalloonImage->SetHidden(true);
    m_BalloonLabel->SetHidden(true);
    CSaveData::sharedInstance().setSaveData(true, kSaveDataTipsDancerDetailKey);
    showWebView(m_DetailFileName);
}

namespace
{
// The detail page's delegate: its loads and links go to the screen.
class CDetailPageDelegate : public CWebViewLoadDelegate
{
public:
    CSettings00ViewController* screen = nullptr;
    std::weak_ptr<UIView> page;
    // The page is added fully transparent and fades in only here, so it is not seen while still
    // loading.
    void webViewDidFinishLoad(CWebView&) override
    {
        if (screen == nullptr || screen->webViewController() == nullptr)
            return;
        screen->webViewController()->willRotateToInterfaceOrientation(0, 0.0);
        UIView* view = screen->webViewController()->GetView().get();
        UIAnimateWithDuration(0.5, [view] { view->SetAlpha(1.0f); });
    }
    // Takes the transparent page off the screen, as it would otherwise still lie over it. The
    // controller is kept until showWebView or hideWebView replaces or releases it.
    void webViewDidFailLoadWithError(CWebView&, const std::string& error) override
    {
        ORVEL_LOG("%s", error.c_str());
        if (screen == nullptr || screen->webViewController() == nullptr)
            return;
        screen->webViewController()->GetView()->RemoveFromSuperview();
    }
    bool webViewShouldStartLoad(CWebView&, const std::string& url, bool linkClicked) override
    {
        return screen == nullptr || screen->webViewShouldStartLoad(url, linkClicked);
    }
};
CDetailPageDelegate s_DetailPageDelegate;
} // namespace

void CSettings00ViewController::showWebView(const std::string& fileName)
{
    // An earlier page is dropped at once, without a fade; its delegate is cleared first so that
    // its late callbacks are not taken for the new page's.
    if (m_WebViewController != nullptr)
    {
        m_WebViewController->webView().setDelegate(nullptr);
        m_WebViewController->GetView()->RemoveFromSuperview();
        m_WebViewController.reset();
    }
    m_WebViewController = std::make_shared<CWebViewController>();
    UIView& page = *m_WebViewController->GetView();
    page.SetFrame(GetMainScreen().bounds);
    page.SetAlpha(0.0f);
    GetView()->AddSubview(m_WebViewController->GetView());
    s_DetailPageDelegate.screen = this;
    // Set before the load begins, so that the finish that fades the page in is not missed.
    m_WebViewController->webView().setDelegate(&s_DetailPageDelegate);
    // A missing page is an empty one.
    std::string html;
    const std::string path = fileName.empty() ? std::string() : GetMainBundle().PathForResource(fileName, "html");
    if (!path.empty())
        ReadTextFile(path, html);
    // The address of the bundled baseURL page serves as the base, so relative links and pictures
    // in the HTML resolve against its folder.
    const std::string base = GetMainBundle().PathForResource("baseURL", "html");
    m_WebViewController->webView().loadHTMLString(html, base.empty() ? std::string("about:blank") : "file://" + base);
}

bool CSettings00ViewController::webViewShouldStartLoad(const std::string& url, bool linkClicked)
{
    // Loads not started by a tapped link, such as the page's own HTML, go through unexamined.
    if (!linkClicked)
        return true;
    const size_t colon = url.find(':');
    const std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    if (scheme == "command")
    {
        std::string rest = url.substr(colon + 1);
        while (!rest.empty() && rest.front() == '/')
            rest.erase(0, 1);
        if (rest == "close")
            hideWebView();
        return false;
    }
    if (scheme == "http" || scheme == "https")
    {
        if (openURL)
            openURL(url);
        else
            ORVEL_LOG("Selection screen: opening %s outside the app", url.c_str());
        return false;
    }
    // Other links, including those without a scheme, open within the page.
    return true;
}

void CSettings00ViewController::hideWebView()
{
    if (m_WebViewController == nullptr)
        return;
    m_WebViewController->webView().setDelegate(nullptr);
    // The member is released at once, so a second call returns early and a new page can open
    // during the fade. The completion's copy of the pointer keeps the old page alive until it has
    // been removed.
    std::shared_ptr<CWebViewController> page = m_WebViewController;
    m_WebViewController.reset();
    UIView* view = page->GetView().get();
    UIAnimateWithDuration(0.5, [view] { view->SetAlpha(0.0f); }, [page](bool) { page->GetView()->RemoveFromSuperview(); });
}
