/*
 * Draws in two passes over the current bounds, fill then border, while the fitting size comes from
 * the stored ad size, so resizing the view changes the picture but not the size it asks for.
 */
#include "Platform/UI/AdBannerView.h"

#include <cairo.h>

UIAdBannerView::UIAdBannerView(const UISize& adSize) : UIView(UIRect::Make(0, 0, adSize.width, adSize.height)), m_AdSize(adSize) {}

UISize UIAdBannerView::GetSizeThatFits(const UISize& offered) const
{
    (void)offered;
    return m_AdSize;
}

void UIAdBannerView::Draw(cairo_t* cr)
{
    const UIRect& bounds = GetBounds();
    const UIColor fill = FillColor(), border = BorderColor();
    cairo_set_source_rgba(cr, fill.r, fill.g, fill.b, fill.a);
    cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, border.r, border.g, border.b, border.a);
    cairo_set_line_width(cr, 1.0);
    // A stroke is centred on its path, so the half-point inset keeps the one-point line inside the
    // bounds.
    cairo_rectangle(cr, bounds.origin.x + 0.5, bounds.origin.y + 0.5, bounds.size.width - 1.0, bounds.size.height - 1.0);
    cairo_stroke(cr);
}
