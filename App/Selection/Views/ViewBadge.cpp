/*
 * Sizes, places and paints a glossy text badge, and passes touches on a covering view to its
 * delegate. The two setters store a value, lay the badge out through updateCenter and ask for a
 * redraw; Draw then works from the bounds left by that layout. The public style and placement
 * fields trigger nothing themselves, so after changing one that affects layout, updateCenter has
 * to be called.
 */
#include "App/Selection/Views/ViewBadge.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

CViewBadge::CViewBadge(const UIRect& frame) : UIView(frame) { SetBackgroundColor(UIColor::Clear()); }

void CViewBadge::setBadgeString(const std::string& text)
{
    // The test saves just the copy: layout and redraw also run for an equal text, which picks up a
    // changed font or superview size.
    if (text != m_BadgeString)
        m_BadgeString = text;
    updateCenter();
    SetNeedsDisplay();
}

void CViewBadge::setMinimumDiameter(float diameter)
{
    m_MinimumDiameter = diameter;
    updateCenter();
    SetNeedsDisplay();
}

UISize CViewBadge::TextSize() const
{
    if (m_BadgeString.empty())
        return {};
    UITextStyle style;
    style.font = font;
    style.wrap = false;
    return MeasureTextAlone(m_BadgeString, style, 0.0f);
}

void CViewBadge::updateBounds()
{
    const UISize text = TextSize();
    const float o = outlineWidth;
    // With a 20 wide text and outline 2, the width is max(34, 20 + 14 + 4) = 38. A blank badge
    // measures zero and falls back to the minimum diameter if that exceeds 18.
    SetBounds(UIRect::Make(-3.0f, -1.0f, std::max(m_MinimumDiameter, text.width + 14.0f + 2.0f * o),
                           std::max(m_MinimumDiameter, text.height + 14.0f + 2.0f * o)));
}

void CViewBadge::updateCenter(bool)
{
    if (!isDrawn())
    {
        SetCenter({});
        SetBounds({});
        return;
    }
    updateBounds();
    // The superview's size is read at this moment, so a later resize needs another call. With no
    // superview the size is zero, and placement 3 with adjust (10, 10) gives (-10, 10).
    const UISize size = GetSuperview() != nullptr ? GetSuperview()->GetFrame().size : UISize {};
    const float x = placement == 0 || placement == 2 ? adjust.width : size.width - adjust.width;
    const float y = placement == 2 || placement == 3 ? adjust.height : size.height - adjust.height;
    SetCenter({x, y});
}

void CViewBadge::gradientArrayWithHue(float h, float s, float b, UIColor out[4])
{
    const auto hsb = [h](float sat, float bright) {
        // HSB to RGB, opaque.
        const float hh = std::fmod(std::max(h, 0.0f), 1.0f) * 6.0f;
        const int sector = static_cast<int>(hh);
        const float f = hh - static_cast<float>(sector);
        const float p = bright * (1 - sat), q = bright * (1 - sat * f), t = bright * (1 - sat * (1 - f));
        switch (sector % 6)
        {
        case 0: return UIColor::RGBA(bright, t, p, 1);
        case 1: return UIColor::RGBA(q, bright, p, 1);
        case 2: return UIColor::RGBA(p, bright, t, 1);
        case 3: return UIColor::RGBA(p, q, bright, 1);
        case 4: return UIColor::RGBA(t, p, bright, 1);
        default: return UIColor::RGBA(bright, p, q, 1);
        }
    };
    // Pure red (0, 1, 1) gives (1, 0.8, 0.8), (0.8, 0.16, 0.16), (0.8, 0, 0) and (1, 0, 0).
    out[0] = hsb(0.2f * s, b);
    out[1] = hsb(0.8f * s, 0.8f * b);
    out[2] = hsb(s, 0.8f * b);
    out[3] = hsb(s, b);
}

CViewBadge::HSB CViewBadge::hsbOf(const UIColor& c)
{
    const float maxC = std::max({c.r, c.g, c.b}), minC = std::min({c.r, c.g, c.b});
    HSB out;
    out.b = maxC;
    out.s = maxC > 0.0f ? (maxC - minC) / maxC : 0.0f;
    const float d = maxC - minC;
    // Greys have no hue and keep the default 0, which also avoids dividing by zero.
    if (d > 0.0f)
    {
        float h = maxC == c.r ? (c.g - c.b) / d : maxC == c.g ? 2.0f + (c.b - c.r) / d : 4.0f + (c.r - c.g) / d;
        h /= 6.0f;
        // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.083, wrapped to 0.917.
        out.h = h < 0.0f ? h + 1.0f : h;
    }
    return out;
}

void CViewBadge::Draw(cairo_t* cr)
{
    if (!isDrawn())
        return;
    const UIRect& b = GetBounds();
    // Undoes the bounds' (-3, -1) origin, so the pill starts at (0, 0); the remaining margin
    // leaves room for shadow and outline.
    const UIRect pill = UIRect::Make(b.origin.x + 3, b.origin.y + 1, b.size.width - 8, b.size.height - 8);
    const double r = pill.size.height * 0.5;
    const auto path = [&] {
        cairo_new_path(cr);
        cairo_arc(cr, pill.origin.x + pill.size.width - r, pill.origin.y + r, r, -M_PI / 2, M_PI / 2);
        cairo_arc(cr, pill.origin.x + r, pill.origin.y + r, r, M_PI / 2, 3 * M_PI / 2);
        cairo_close_path(cr);
    };
    // The shadow (offset (1, 3), opacity 0.8), then the gloss with its hard band at the middle.
    cairo_save(cr);
    cairo_translate(cr, 1, 3);
    path();
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8 * 0.5);
    cairo_fill(cr);
    cairo_restore(cr);
    const HSB hsb = hsbOf(badgeColor);
    UIColor stops[4];
    gradientArrayWithHue(hsb.h, hsb.s, hsb.b, stops);
    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, pill.origin.y, 0, pill.origin.y + pill.size.height);
    const double at[4] = {0, 0.5, 0.5, 1};
    for (int i = 0; i < 4; ++i)
        cairo_pattern_add_color_stop_rgba(gloss, at[i], stops[i].r, stops[i].g, stops[i].b, stops[i].a);
    path();
    cairo_set_source(cr, gloss);
    // Keeps the path for the outline stroke below.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(gloss);
    cairo_set_line_width(cr, outlineWidth);
    cairo_set_source_rgba(cr, outlineColor.r, outlineColor.g, outlineColor.b, outlineColor.a);
    cairo_stroke(cr);
    // A blank badge shown through displayWhenBlank ends here, as a bare pill.
    if (m_BadgeString.empty())
        return;
    UITextStyle style;
    style.font = font;
    style.color = textColor;
    style.alignment = UITextAlignment::kCenter;
    style.wrap = false;
    const UISize text = TextSize();
    DrawText(cr, m_BadgeString,
             UIRect::Make(b.origin.x + 6 + outlineWidth, pill.MidY() - text.height * 0.5f, b.size.width - 14 - 2 * outlineWidth, text.height),
             style);
}

void CMaskingView::TouchesBegan(const UITouchList& touches, const UIEvent& event)
{
    // The delegate is checked for null alone, so its owner must clear the pointer before
    // destroying it.
    if (delegate != nullptr)
        delegate->maskingViewTouchesBegan(touches, event);
}
