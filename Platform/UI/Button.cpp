#include "Platform/UI/Button.h"

#include <cairo.h>
#include <algorithm>
#include <cmath>

UIButton::UIButton(const UIRect& frame) : UIView(frame) {}

void UIButton::SetTitle(std::string title)
{
    m_Title = std::move(title);
    SetNeedsDisplay();
}

void UIButton::SendTouchUpInside()
{
    // The action may free the button (a controller that closes): it runs from a copy.
    std::function<void()> action = m_Action;
    if (action)
        action();
}

void UIButton::Draw(cairo_t* cr)
{
    const UIRect& bounds = GetBounds();
    const double radius = std::min(8.0, std::min(bounds.size.width, bounds.size.height) * 0.5);
    const double x = bounds.origin.x + 0.5, y = bounds.origin.y + 0.5;
    const double w = bounds.size.width - 1.0, h = bounds.size.height - 1.0;
    if (w <= 0 || h <= 0)
        return;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.6, 0.6, 0.6, 1);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    UITextStyle style;
    style.font = "Sans Bold 15";
    style.color = UIColor::RGBA(0.2f, 0.3f, 0.5f, 1.0f);
    style.alignment = UITextAlignment::kCenter;
    style.wrap = false;
    const UISize size = MeasureText(cr, m_Title, style, bounds.size.width);
    DrawText(cr, m_Title, UIRect::Make(bounds.origin.x, bounds.origin.y + (bounds.size.height - size.height) * 0.5f, bounds.size.width, size.height),
             style);
}
