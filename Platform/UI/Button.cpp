/*
 * Turns touches into one action call and draws the button. A touch that goes down while the button
 * is enabled starts tracking, moves switch the highlight as the finger leaves and comes back, and
 * lifting inside sends the action. The setters and touch handlers change state and ask for a
 * redraw; Draw later reads that state and paints either the picture or the box with its title.
 */
#include "Platform/UI/Button.h"

#include <cairo.h>
#include <algorithm>
#include <cmath>

#include "Platform/UI/Image.h"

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

void UIButton::SetImage(std::shared_ptr<UIImage> image)
{
    if (image == m_Image)
        return;
    m_Image = std::move(image);
    SetNeedsDisplay();
}

void UIButton::TouchesBegan(const UITouchList&, const UIEvent&)
{
    // The enabled flag is read here alone, so a touch that began on a disabled button stays
    // untracked until it ends.
    m_Tracking = m_Enabled;
    m_Highlighted = m_Tracking;
    SetNeedsDisplay();
}

void UIButton::TouchesMoved(const UITouchList& touches, const UIEvent& event)
{
    if (!m_Tracking || touches.empty())
        return;
    const bool inside = PointInside(touches.front()->LocationInView(this), &event);
    if (inside != m_Highlighted)
    {
        m_Highlighted = inside;
        SetNeedsDisplay();
    }
}

void UIButton::TouchesEnded(const UITouchList& touches, const UIEvent& event)
{
    // Decided before the flags are cleared, since m_Tracking is part of the test.
    const bool send = m_Tracking && !touches.empty() && PointInside(touches.front()->LocationInView(this), &event);
    m_Tracking = false;
    m_Highlighted = false;
    SetNeedsDisplay();
    // Last, because the action may free the button: no member may be used after this call.
    if (send)
        SendTouchUpInside();
}

void UIButton::TouchesCancelled(const UITouchList&, const UIEvent&)
{
    m_Tracking = false;
    m_Highlighted = false;
    SetNeedsDisplay();
}

void UIButton::Draw(cairo_t* cr)
{
    const UIRect& bounds = GetBounds();
    if (m_Image != nullptr && m_Image->GetSurface() != nullptr)
    {
        const UISize size = m_Image->GetSize();
        if (size.width > 0 && size.height > 0)
        {
            cairo_save(cr);
            cairo_translate(cr, bounds.origin.x, bounds.origin.y);
            // Fits a surface of size times scale pixels to the bounds: for size 50, scale 2 and
            // bounds 100 wide the factor is 100 / 50 / 2 = 1, so 100 pixels cover the width.
            cairo_scale(cr, bounds.size.width / size.width / m_Image->GetScale(), bounds.size.height / size.height / m_Image->GetScale());
            cairo_set_source_surface(cr, m_Image->GetSurface(), 0, 0);
            cairo_paint_with_alpha(cr, m_Highlighted || m_Selected ? 0.6 : 1.0);
            cairo_restore(cr);
        }
        // A button with a picture shows no box and no title.
        return;
    }
    const double radius = std::min(8.0, std::min(bounds.size.width, bounds.size.height) * 0.5);
    // Half a unit in from each edge, so the outline, 1 wide and centred on its path, stays inside
    // the bounds.
    const double x = bounds.origin.x + 0.5, y = bounds.origin.y + 0.5;
    const double w = bounds.size.width - 1.0, h = bounds.size.height - 1.0;
    if (w <= 0 || h <= 0)
        return;
    UIAddRoundedRectanglePath(cr, x, y, w, h, radius);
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
    // Centred vertically by hand: text 18 high in a button 44 high starts 13 below the top.
    DrawText(cr, m_Title, UIRect::Make(bounds.origin.x, bounds.origin.y + (bounds.size.height - size.height) * 0.5f, bounds.size.width, size.height),
             style);
}

void UIButton::SetSelected(bool selected)
{
    if (selected == m_Selected)
        return;
    m_Selected = selected;
    SetNeedsDisplay();
}
