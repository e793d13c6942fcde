/*
 * Draws label text over a blurred shadow, scrolls a line that is too long, and squeezes a text
 * that is too wide. The marquee holds its parts as tagged subviews: setText calls drawText, which
 * throws the old scroll view away and builds a new one with addScrollView and then addLabel.
 * addLabel measures the text and leaves its result in isAnimationEnabled and contentOffset, which
 * startAnimation reads, so the text has to be set before the animation is started.
 */
#include "App/Main/LabelWithBlurShadow.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "Platform/UI/Animation.h"

namespace
{
constexpr char kLabelCaptureFont[] = "Sans Bold 14px";
} // namespace

CLabelWithBlurShadowBase::CLabelWithBlurShadowBase(const UIRect& frame, bool fromLayoutFile) : UILabel(frame)
{
    if (fromLayoutFile)
        return;
    blur = 2.0f;
    // The colour is copied at construction, so a text colour set later does not carry over to the
    // shadow by itself.
    blurShadowColor = GetStyle().color;
    blurShadowOffset = {0.0f, -1.0f};
}

void CLabelWithBlurShadowBase::DrawTextInRect(cairo_t* cr, const UIRect& rect) { DrawText(cr, GetText(), rect, EffectiveStyle()); }

void CLabelWithBlurShadow::DrawTextInRect(cairo_t* cr, const UIRect& rect)
{
    cairo_save(cr);
    UITextShadow shadow;
    shadow.color = blurShadowColor;
    shadow.offset = blurShadowOffset;
    shadow.blur = blur;
    DrawTextWithShadow(cr, GetText(), rect, EffectiveStyle(), shadow);
    cairo_restore(cr);
}

// Lays the text out even when cr is null, so a caller can ask for the height alone. An empty text
// counts as zero high and the offset comes back unchanged. Passing the result on as the next
// offset stacks another text directly above this one.
float CLabelWithBlurShadow::capture(float scale, const UISize& imageSize, float offset, cairo_t* cr)
{
    UITextStyle style;
    style.font = kLabelCaptureFont;
    style.color = UIColor::RGBA(1, 1, 1, 1);
    style.wrap = false;
    style.truncateTail = true;
    const std::string& text = GetText();
    const UISize size = text.empty() ? UISize {} : MeasureTextAlone(text, style, 0.0f);
    const double tw = size.width, th = size.height;
    const double halfWidth = static_cast<double>(imageSize.width) * scale / 2.0;
    const double halfHeight = static_cast<double>(imageSize.height) * scale / 2.0;
    // The left edge never goes below 2. With a half width of 320, a text 100 wide gets x = 218 and
    // a box 100 wide; a text 400 wide gets x = 2 and a box 316 wide, where the tail is cut.
    const double x = std::max(2.0, halfWidth - tw - 2.0);
    const UIRect rect = UIRect::Make(static_cast<float>(x), static_cast<float>(halfHeight - th - offset),
                                     static_cast<float>(halfWidth - 2.0 - x), static_cast<float>(th));
    if (cr != nullptr && !text.empty())
    {
        UITextShadow shadow;
        shadow.color = blurShadowColor;
        shadow.offset = blurShadowOffset;
        shadow.blur = blur;
        cairo_save(cr);
        DrawTextWithShadow(cr, text, rect, style, shadow);
        cairo_restore(cr);
    }
    return static_cast<float>(offset + th);
}

CLabelScrollView::CLabelScrollView(const UIRect& frame) : UIView(frame) {}

const char* CLabelScrollView::MarqueeFont() { return "Sans Bold 15px"; }

// Finds the view by its tag on each call instead of keeping a pointer, so the answer is null
// before the first drawText. The subview list keeps ownership of what is returned.
UIScrollView* CLabelScrollView::scrollView() const
{
    for (const std::shared_ptr<UIView>& child : GetSubviews())
        if (child->GetTag() == kScrollViewTag)
            return dynamic_cast<UIScrollView*>(child.get());
    return nullptr;
}

CLabelWithBlurShadow* CLabelScrollView::label() const
{
    UIScrollView* scroll = scrollView();
    if (scroll == nullptr)
        return nullptr;
    for (const std::shared_ptr<UIView>& child : scroll->GetSubviews())
        if (child->GetTag() == kLabelTag)
            return dynamic_cast<CLabelWithBlurShadow*>(child.get());
    return nullptr;
}

void CLabelScrollView::setText(const std::string& text)
{
    // The same text leaves a running scroll undisturbed. The second test lets the very first call
    // build the marquee even for an empty text, which equals the initial m_Text. Colour or blur
    // changes show only after a rebuild, so they belong before setText.
    if (text == m_Text && scrollView() != nullptr)
        return;
    m_Text = text;
    drawText();
}

void CLabelScrollView::drawText()
{
    if (UIScrollView* scroll = scrollView())
    {
        if (CLabelWithBlurShadow* inner = label())
            inner->RemoveFromSuperview();
        // The tween's step holds a raw pointer to this scroll view, so it is stopped before the
        // view is removed and may be destroyed.
        UIStopAnimations(scroll);
        scroll->RemoveFromSuperview();
    }
    addScrollView();
    addLabel(m_Text);
}

void CLabelScrollView::addScrollView()
{
    auto scroll = std::make_shared<UIScrollView>(GetBounds());
    scroll->SetTag(kScrollViewTag);
    AddSubview(scroll);
}

void CLabelScrollView::addLabel(const std::string& text)
{
    UIScrollView* scroll = scrollView();
    if (scroll == nullptr)
        return;
    UIStopAnimations(scroll);
    UITextStyle style;
    style.font = MarqueeFont();
    style.wrap = false;
    scroll->SetBackgroundColor(UIColor::Clear());
    scroll->SetClipsToBounds(true);
    const UISize frameSize = scroll->GetBounds().size;
    const float single = MeasureTextAlone(text, style, 0.0f).width;
    std::string shown = text;
    float doubledWidth = 0.0f;
    float distance = 0.0f;
    // A text exactly as wide as the frame still counts as fitting: it is centred and stays still.
    const bool scrolls = single > frameSize.width;
    if (scrolls)
    {
        // The text twice with ten blanks between: when the scroll jumps back the picture is the same.
        shown = text + "          " + text;
        doubledWidth = MeasureTextAlone(shown, style, 0.0f).width;
        // What remains is one text plus the ten blanks. With a text of 300 and blanks of 40 the
        // doubled width is 640 and the distance 340, the place where the second copy starts.
        distance = doubledWidth - single;
    }
    const float labelWidth = scrolls ? std::max(frameSize.width, doubledWidth) : frameSize.width;
    auto inner = std::make_shared<CLabelWithBlurShadow>(UIRect::Make(0, 0, labelWidth, frameSize.height));
    inner->SetTag(kLabelTag);
    inner->SetClipsToBounds(false);
    inner->SetText(shown);
    inner->SetFont(style.font);
    inner->SetBackgroundColor(UIColor::Clear());
    inner->SetTextColor(textColor);
    inner->SetLineBreakMode(UILineBreakMode::kClip);
    inner->blur = blur;
    inner->blurShadowOffset = blurShadowOffset;
    inner->blurShadowColor = blurShadowColor;
    inner->SetTextAlignment(scrolls ? UITextAlignment::kLeft : UITextAlignment::kCenter);
    scroll->AddSubview(inner);
    scroll->SetContentSize({labelWidth, frameSize.height});
    scroll->SetContentOffset({0.0f, 0.0f});
    scroll->SetScrollEnabled(scrolls);
    contentOffset = {distance, 0.0f};
    isAnimationEnabled = scrolls;
}

void CLabelScrollView::startAnimation(double duration, double delay, double speed)
{
    if (!isAnimationEnabled)
        return;
    UIScrollView* scroll = scrollView();
    if (scroll == nullptr)
        return;
    UIStopAnimations(scroll);
    // Written as a negation so that NaN is turned away along with zero and negative values, before
    // the divisions by duration. The old animation is already stopped here, so a duration of 0
    // works as a stop.
    if (!(duration > 0.0))
        return;
    // Key frames of the bounds' origin: (0, 0) until delay, (x - 0.5, y) after delay + speed * x,
    // held to the end; then again from the start.
    const double x = contentOffset.x - 0.5, y = contentOffset.y;
    // Delay and end of the scroll as fractions of one cycle. A delay of 2, a speed of 0.05 and a
    // distance of 340 in a cycle of 19 seconds give t1 = 2/19 and t2 = (2 + 17)/19 = 1, so the
    // next cycle starts as soon as the scroll ends.
    const double t1 = delay / duration, t2 = (delay + speed * contentOffset.x) / duration;
    UITweenSpec spec;
    spec.duration = duration;
    spec.repeatForever = true;
    spec.step = [scroll, x, y, t1, t2](double t) {
        double k = 0.0;
        if (t >= t2)
            k = 1.0;
        else if (t > t1 && t2 > t1)
            k = (t - t1) / (t2 - t1);
        scroll->SetContentOffset({static_cast<float>(x * k), static_cast<float>(y * k)});
    };
    UIStartTween(scroll, std::move(spec));
}

// Keeps g * g + v * v = 2, so a narrower text grows taller: 100 in a frame of 80 gives g = 0.8 and
// v = sqrt(1.36), about 1.17. With g from 0 to 1 the root stays real and v is at least 1, which
// makes down zero for a text that fits and negative for a squeezed one.
CShrinkLabel::Squeeze CShrinkLabel::SqueezeFor(double textWidth, double frameWidth, double rectHeight)
{
    Squeeze s;
    s.g = textWidth < frameWidth ? 1.0 : frameWidth / textWidth;
    s.v = std::sqrt(2.0 - s.g * s.g);
    s.down = (rectHeight / s.v) * 0.5 - rectHeight * 0.5;
    return s;
}

void CShrinkLabel::DrawTextInRect(cairo_t* cr, const UIRect& rect)
{
    UITextStyle style = EffectiveStyle();
    style.wrap = false;
    style.truncateTail = false;
    const float tw = MeasureText(cr, GetText(), style, 0.0f).width;
    const Squeeze s = SqueezeFor(tw, GetFrame().size.width, rect.size.height);
    // A frame of width 0 gives g = 0, or NaN when the text is 0 wide too. Neither may reach
    // cairo_scale, where a matrix that cannot be inverted puts the context into an error state.
    if (!(s.g > 0.0) || !std::isfinite(s.g))
        return;
    cairo_save(cr);
    cairo_scale(cr, s.g, s.v);
    cairo_translate(cr, 0.0, s.down);
    // The size is divided by the scale so that the box covers the rect's own width and height once
    // scaled.
    DrawText(cr, GetText(), UIRect::Make(rect.origin.x, rect.origin.y, static_cast<float>(rect.size.width / s.g),
                                         static_cast<float>(rect.size.height / s.v)), style);
    cairo_restore(cr);
}
