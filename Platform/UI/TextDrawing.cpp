/*
 * Lays out UTF-8 text with Pango, paints it on a Cairo context, and builds the label view on top.
 * Measuring and drawing share MakeLayout, so both see the same font, wrapping and truncation.
 * Layouts are made and released within each call, so nothing is cached between draws. The label's
 * setters store a value and ask for a redraw. Its Draw then measures the text, centres it, and
 * passes through DrawTextInRect and DrawTextWithShadow to DrawText.
 */
#include "Platform/UI/TextDrawing.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>

namespace
{
// The caller owns the returned layout and must release it with g_object_unref. A width of zero or
// less sets no limit, so the text then runs as wide as it needs.
PangoLayout* MakeLayout(cairo_t* cr, const std::string& text, const UITextStyle& style, float width)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // Pango takes valid UTF-8 only: invalid bytes become replacement marks.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
    PangoFontDescription* font = pango_font_description_from_string(style.font.c_str());
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    if (style.wrap && width > 0.0f)
    {
        // Pango counts in 1/1024 units, so a width of 100 becomes 102400. The wrap mode breaks
        // between words, and inside a word only when it does not fit on a line by itself.
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    else if (width > 0.0f)
    {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        if (style.truncateTail)
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    pango_layout_set_alignment(layout, style.alignment == UITextAlignment::kCenter  ? PANGO_ALIGN_CENTER
                                       : style.alignment == UITextAlignment::kRight ? PANGO_ALIGN_RIGHT
                                                                                    : PANGO_ALIGN_LEFT);
    return layout;
}
} // namespace

// Uses the logical extents, which follow line height and advance and not the inked pixels, so
// texts of one font line up whatever their letters. An empty text still measures one line high.
UISize MeasureText(cairo_t* cr, const std::string& text, const UITextStyle& style, float width)
{
    PangoLayout* layout = MakeLayout(cr, text, style, width);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return {static_cast<float>(logical.width) / PANGO_SCALE, static_cast<float>(logical.height) / PANGO_SCALE};
}

void DrawText(cairo_t* cr, const std::string& text, const UIRect& rect, const UITextStyle& style)
{
    if (text.empty() || rect.size.width <= 0 || rect.size.height <= 0)
        return;
    // Save and restore keep the clip and the colour from leaking into later drawing. The clip is
    // made from the context's current path, so callers should have no path of their own pending.
    cairo_save(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    PangoLayout* layout = MakeLayout(cr, text, style, rect.size.width);
    // Pango places the layout's top left corner, not its baseline, at the current point.
    cairo_move_to(cr, rect.origin.x, rect.origin.y);
    cairo_set_source_rgba(cr, style.color.r, style.color.g, style.color.b, style.color.a);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_restore(cr);
}

UILabel::UILabel(const UIRect& frame) : UIView(frame) {}

void UILabel::SetText(std::string text)
{
    // Setting the same text again costs no redraw. The other setters do not compare and ask for
    // one each time.
    if (text == m_Text)
        return;
    m_Text = std::move(text);
    SetNeedsDisplay();
}

void UILabel::SetStyle(const UITextStyle& style)
{
    m_Style = style;
    SetNeedsDisplay();
}

UISize MeasureTextAlone(const std::string& text, const UITextStyle& style, float width)
{
    // One pixel is enough because nothing is drawn on it. The surface is created on the first call
    // and kept for the life of the process, while the context is made anew each time.
    static cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    const UISize size = MeasureText(cr, text, style, width);
    cairo_destroy(cr);
    return size;
}

void DrawTextWithShadow(cairo_t* cr, const std::string& text, const UIRect& rect, const UITextStyle& style, const UITextShadow& shadow)
{
    if (shadow.IsVisible() && !text.empty())
    {
        UITextStyle shadowStyle = style;
        shadowStyle.color = shadow.color;
        UIRect shadowRect = rect;
        shadowRect.origin.x += shadow.offset.width;
        shadowRect.origin.y += shadow.offset.height;
        // The clip grows by the blur so that the soft edge shows.
        const float r = std::max(0.0f, shadow.blur);
        // A negative blur has been raised to zero by now and gives the single hard copy.
        if (r <= 0.0f)
            DrawText(cr, text, shadowRect, shadowStyle);
        else
        {
            // A soft shadow: copies around the offset, each faint, adding up to about the colour.
            static const float kRing[8][2] = {{1, 0}, {0.7071f, 0.7071f}, {0, 1}, {-0.7071f, 0.7071f},
                                              {-1, 0}, {-0.7071f, -0.7071f}, {0, -1}, {0.7071f, -0.7071f}};
            // Seventeen copies are drawn, one in the middle and eight directions at two distances.
            // Where all overlap, an opaque shadow colour reaches 1 - 0.75^17, about 0.99, and it
            // fades outwards where fewer copies meet.
            shadowStyle.color.a = shadow.color.a * 0.25f;
            DrawText(cr, text, shadowRect, shadowStyle);
            for (const float* d : kRing)
                for (float k : {0.5f, 1.0f})
                {
                    // The whole rectangle moves, and with it the clip in DrawText, so a copy is
                    // not cut off at the unmoved edge. With a blur of 4, the copies lie 2 and 4
                    // points out.
                    UIRect moved = shadowRect;
                    moved.origin.x += d[0] * r * k;
                    moved.origin.y += d[1] * r * k;
                    DrawText(cr, text, moved, shadowStyle);
                }
        }
    }
    DrawText(cr, text, rect, style);
}

UITextStyle UILabel::EffectiveStyle() const
{
    UITextStyle style = m_Style;
    // The label's line break mode overrides both flags of the stored style, so wrap or
    // truncateTail passed to SetStyle has no effect on what a label draws.
    style.wrap = m_LineBreak == UILineBreakMode::kWordWrap;
    style.truncateTail = m_LineBreak == UILineBreakMode::kTruncateTail;
    return style;
}

void UILabel::SetFont(std::string font)
{
    m_Style.font = std::move(font);
    SetNeedsDisplay();
}

void UILabel::SetTextColor(const UIColor& color)
{
    m_Style.color = color;
    SetNeedsDisplay();
}

void UILabel::SetTextAlignment(UITextAlignment alignment)
{
    m_Style.alignment = alignment;
    SetNeedsDisplay();
}

void UILabel::SetLineBreakMode(UILineBreakMode mode)
{
    m_LineBreak = mode;
    SetNeedsDisplay();
}

void UILabel::SetShadow(const UITextShadow& shadow)
{
    m_Shadow = shadow;
    SetNeedsDisplay();
}

void UILabel::DrawTextInRect(cairo_t* cr, const UIRect& rect) { DrawTextWithShadow(cr, m_Text, rect, EffectiveStyle(), m_Shadow); }

void UILabel::Draw(cairo_t* cr)
{
    const UIRect& bounds = GetBounds();
    const UITextStyle style = EffectiveStyle();
    const UISize size = MeasureText(cr, m_Text, style, bounds.size.width);
    // A 20 high text in 40 high bounds starts 10 down. A text taller than the bounds starts at
    // their top and is clipped at the bottom, since the height passed on is limited to the bounds.
    const float top = bounds.origin.y + std::max(0.0f, (bounds.size.height - size.height) * 0.5f);
    DrawTextInRect(cr, UIRect::Make(bounds.origin.x, top, bounds.size.width, std::min(bounds.size.height, size.height)));
}
