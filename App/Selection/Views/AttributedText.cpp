/*
 * Keeps text as a sequence of runs, each with its own style, and draws it in a label through
 * Pango. Appending merges neighbours that look alike; the label stores the runs, hands their plain
 * text to its base class, and turns them into markup on every draw. A label without runs draws as
 * an ordinary one.
 */
#include "App/Selection/Views/AttributedText.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>

void CAttributedText::append(std::string text, const UITextStyle& style)
{
    if (text.empty())
        return;
    // Only font and colour are compared, as only they reach the markup. The merged text takes the
    // earlier run's style.
    if (!m_Runs.empty() && m_Runs.back().style.font == style.font && m_Runs.back().style.color == style.color)
    {
        m_Runs.back().text += text;
        return;
    }
    m_Runs.push_back({std::move(text), style});
}

void CAttributedText::append(const CAttributedText& other)
{
    for (const CAttributedRun& run : other.m_Runs)
        append(run.text, run.style);
}

std::string CAttributedText::string() const
{
    std::string out;
    for (const CAttributedRun& run : m_Runs)
        out += run.text;
    return out;
}

bool CAttributedText::firstAttributes(UITextStyle& style) const
{
    // With no runs, the caller's style is left untouched.
    if (m_Runs.empty())
        return false;
    style = m_Runs.front().style;
    return true;
}

std::string CAttributedText::pangoMarkup() const
{
    std::string out;
    for (const CAttributedRun& run : m_Runs)
    {
        // Pango rejects markup that is not valid UTF-8, so bad bytes are replaced before escaping.
        gchar* valid = g_utf8_make_valid(run.text.data(), static_cast<gssize>(run.text.size()));
        gchar* escaped = g_markup_escape_text(valid, -1);
        gchar* font = g_markup_escape_text(run.style.font.c_str(), -1);
        // Rounds to the nearest byte and clamps: 0.5 gives 128, or 80 in hex, and 1.2 gives 255.
        const auto byte = [](float c) { return std::clamp(static_cast<int>(c * 255.0f + 0.5f), 0, 255); };
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%02X%02X%02X%02X", byte(run.style.color.r), byte(run.style.color.g), byte(run.style.color.b),
                      byte(run.style.color.a));
        out += std::string("<span font=\"") + font + "\" foreground=\"" + colour + "\">" + escaped + "</span>";
        g_free(font);
        g_free(escaped);
        g_free(valid);
    }
    return out;
}

void CAttributedLabel::setAttributedText(CAttributedText text)
{
    m_Attributed = std::move(text);
    SetText(m_Attributed.string());
    SetNeedsDisplay();
}

void CAttributedLabel::setNumberOfLines(int lines)
{
    // Negative counts become 0, which Draw takes as no limit.
    m_Lines = std::max(lines, 0);
    SetNeedsDisplay();
}

void CAttributedLabel::Draw(cairo_t* cr)
{
    if (m_Attributed.empty())
    {
        UILabel::Draw(cr);
        return;
    }
    const UIRect& rect = GetBounds();
    cairo_save(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_markup(layout, m_Attributed.pangoMarkup().c_str(), -1);
    pango_layout_set_width(layout, static_cast<int>(rect.size.width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (m_Lines > 0)
    {
        // A negative height is Pango's way of giving a number of lines per paragraph, and it takes
        // effect only with ellipsizing on.
        pango_layout_set_height(layout, -m_Lines);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    const UITextAlignment alignment = GetStyle().alignment;
    pango_layout_set_alignment(layout, alignment == UITextAlignment::kCenter  ? PANGO_ALIGN_CENTER
                                       : alignment == UITextAlignment::kRight ? PANGO_ALIGN_RIGHT
                                                                              : PANGO_ALIGN_LEFT);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // Pango units back to cairo's: text 16 high in a label of 40 starts 12 down, and text taller
    // than the label starts at the top.
    const double height = static_cast<double>(logical.height) / PANGO_SCALE;
    // Centred vertically, as a label draws its text.
    cairo_move_to(cr, rect.origin.x, rect.origin.y + std::max(0.0, (rect.size.height - height) * 0.5));
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    // Also lifts the clip set above.
    cairo_restore(cr);
}
