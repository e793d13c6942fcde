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
};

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
    void Draw(cairo_t* cr) override;

private:
    std::string m_Text;
    UITextStyle m_Style;
};
