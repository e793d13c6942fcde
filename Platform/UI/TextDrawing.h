#pragma once
// Interface of the kit's text (Platform/UI): UTF-8 text laid out and drawn with Pango on a Cairo
// context, and a label view. Font descriptions are Pango's ("Sans Bold 14").

#include <string>

#include "Platform/UI/View.h"

enum class UITextAlignment : int
{
    kLeft,
    kCenter,
    kRight,
};

struct UITextStyle
{
    std::string font = "Sans 14";
    UIColor color = UIColor::RGBA(1, 1, 1, 1);
    UITextAlignment alignment = UITextAlignment::kLeft;
    bool wrap = true; // wraps at the rectangle's width by words
    bool truncateTail = false; // without wrapping: a text too wide ends in an ellipsis
};

// A label's line break: wrap by words, clip, or truncate the tail with an ellipsis (one line).
enum class UILineBreakMode : int
{
    kWordWrap,
    kClip,
    kTruncateTail,
};

// Text shadow: colour, offset in points (y down), blur radius in points (0: a hard shadow).
struct UITextShadow
{
    UIColor color;
    UISize offset;
    float blur = 0.0f;
    bool IsVisible() const { return color.a > 0.0f; }
};
// The size the text takes without a context (a scratch surface), for layout before drawing.
UISize MeasureTextAlone(const std::string& text, const UITextStyle& style, float width);
// Draws the text as DrawText does with its shadow under it (blurred by several soft copies).
void DrawTextWithShadow(cairo_t* cr, const std::string& text, const UIRect& rect, const UITextStyle& style, const UITextShadow& shadow);

// The size the text takes at width (0: unbounded), in the context's units.
UISize MeasureText(cairo_t* cr, const std::string& text, const UITextStyle& style, float width);
// Draws the text in rect (clipped to it), top-aligned. Invalid UTF-8 is drawn with replacement marks.
void DrawText(cairo_t* cr, const std::string& text, const UIRect& rect, const UITextStyle& style);

class UILabel : public UIView
{
public:
    explicit UILabel(const UIRect& frame = {});
    const std::string& GetText() const { return m_Text; }
    void SetText(std::string text);
    const UITextStyle& GetStyle() const { return m_Style; }
    void SetStyle(const UITextStyle& style);
    // The parts of the style one by one (each asks for a redraw).
    void SetFont(std::string font);
    void SetTextColor(const UIColor& color);
    void SetTextAlignment(UITextAlignment alignment);
    UILineBreakMode GetLineBreakMode() const { return m_LineBreak; }
    void SetLineBreakMode(UILineBreakMode mode);
    const UITextShadow& GetShadow() const { return m_Shadow; }
    void SetShadow(const UITextShadow& shadow);
    // The text is centred vertically in the bounds (as a label draws it).
    void Draw(cairo_t* cr) override;
    // Draws the text in rect with the label's style, line break and shadow.
    virtual void DrawTextInRect(cairo_t* cr, const UIRect& rect);
    // The style with the line break applied (wrap and truncation).
    UITextStyle EffectiveStyle() const;

private:
    std::string m_Text;
    UITextStyle m_Style;
    UILineBreakMode m_LineBreak = UILineBreakMode::kTruncateTail;
    UITextShadow m_Shadow;
};
