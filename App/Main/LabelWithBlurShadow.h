#pragma once
// Interface of the main screen's labels (App/Main): a label that draws its text over a soft
// coloured shadow (CLabelWithBlurShadow on CLabelWithBlurShadowBase), the one-line marquee built
// from it that scrolls a text too long for its width (CLabelScrollView, the song information
// line), and a label that squeezes a text too wide instead of truncating it (CShrinkLabel).
//
// How to use:
//   auto marquee = std::make_shared<CLabelScrollView>(UIRect::Make(60, 0, 200, 44));
//   marquee->setTextColor(white); marquee->setText("Title - Artist");
//   if (marquee->isAnimationEnabled) marquee->startAnimation(d + s * x, d, s);   // x: contentOffset.x
//   label->capture(2.0f, {320, 480}, offset, cr);  // the shadowed text into a capture's Cairo context
//
// Fonts are Pango descriptions with sizes in points ("px": one point is one unit of the overlay).

#include <memory>
#include <string>

#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextDrawing.h"

class CLabelWithBlurShadowBase : public UILabel
{
public:
    // Made in code: blur 2, the shadow in the text colour, offset (0, -1). fromLayoutFile: zeros
    // and no colour, as a label of an interface file starts.
    explicit CLabelWithBlurShadowBase(const UIRect& frame = {}, bool fromLayoutFile = false);
    float blur = 0.0f;
    UIColor blurShadowColor;
    UISize blurShadowOffset;
    // Draws as a plain label (no shadow).
    void DrawTextInRect(cairo_t* cr, const UIRect& rect) override;
};

class CLabelWithBlurShadow : public CLabelWithBlurShadowBase
{
public:
    using CLabelWithBlurShadowBase::CLabelWithBlurShadowBase;
    // The text over its shadow (offset blurShadowOffset, blur, blurShadowColor).
    void DrawTextInRect(cairo_t* cr, const UIRect& rect) override;
    // Draws the text into a capture (cr: the caller's context, in points): white, right-aligned 2
    // points from the right edge of a (W x H) picture at scale 2, its bottom offset points above
    // the bottom; truncated at the tail. Returns offset plus the text's height.
    float capture(float scale, const UISize& imageSize, float offset, cairo_t* cr);
};

class CLabelScrollView : public UIView
{
public:
    explicit CLabelScrollView(const UIRect& frame = {});
    static constexpr int kScrollViewTag = 6549;
    static constexpr int kLabelTag = 6548;
    // The marquee's font: the bold system font of 15 points.
    static const char* MarqueeFont();

    bool isAnimationEnabled = false;
    float blur = 2.0f;
    UIColor blurShadowColor;
    UISize blurShadowOffset {0.0f, -1.0f};
    UIColor textColor = UIColor::RGBA(1, 1, 1, 1);
    UIPoint contentOffset;

    const std::string& text() const { return m_Text; }
    // A text other than the current one rebuilds the marquee (drawText).
    void setText(const std::string& text);
    void setTextColor(const UIColor& color) { textColor = color; }
    void addScrollView();
    void addLabel(const std::string& text);
    void drawText();
    // Duration, delay (s), speed (s per point): rests, scrolls by contentOffset.x - 0.5, jumps back.
    void startAnimation(double duration, double delay, double speed);
    UIScrollView* scrollView() const;
    CLabelWithBlurShadow* label() const;

private:
    std::string m_Text;
};

class CShrinkLabel : public UILabel
{
public:
    using UILabel::UILabel;
    // The squeeze of a text tw wide in a label fw wide: horizontal g, vertical v, the downward move.
    struct Squeeze
    {
        double g = 1.0, v = 1.0, down = 0.0;
    };
    static Squeeze SqueezeFor(double textWidth, double frameWidth, double rectHeight);
    void DrawTextInRect(cairo_t* cr, const UIRect& rect) override;
};
