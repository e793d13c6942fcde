#include "Platform/UI/TextDrawing.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

namespace
{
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
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    else if (width > 0.0f)
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_alignment(layout, style.alignment == UITextAlignment::kCenter  ? PANGO_ALIGN_CENTER
                                       : style.alignment == UITextAlignment::kRight ? PANGO_ALIGN_RIGHT
                                                                                    : PANGO_ALIGN_LEFT);
    return layout;
}
} // namespace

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
    cairo_save(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    PangoLayout* layout = MakeLayout(cr, text, style, rect.size.width);
    cairo_move_to(cr, rect.origin.x, rect.origin.y);
    cairo_set_source_rgba(cr, style.color.r, style.color.g, style.color.b, style.color.a);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_restore(cr);
}

UILabel::UILabel(const UIRect& frame) : UIView(frame) {}

void UILabel::SetText(std::string text)
{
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

void UILabel::Draw(cairo_t* cr) { DrawText(cr, m_Text, GetBounds(), m_Style); }
