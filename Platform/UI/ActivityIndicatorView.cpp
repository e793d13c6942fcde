/*
 * Runs a spinner off one clock: StartAnimating shows the view, Tick moves the clock on, and
 * GetPhase turns it into the spoke that Draw paints brightest. The view starts out hidden and its
 * clock stands still until it is started. Stopping leaves the clock where it is, so the next start
 * goes on from the same spoke.
 */
#include "Platform/UI/ActivityIndicatorView.h"

#include <cairo.h>
#include <cmath>

namespace
{
constexpr int kSpokes = 12;
constexpr double kTurnSeconds = 1.0;

float SideOf(int style) { return style == kUIActivityIndicatorViewStyleWhiteLarge ? 37.0f : 20.0f; }
} // namespace

UIActivityIndicatorView::UIActivityIndicatorView(int style)
    : UIView(UIRect::Make(0, 0, SideOf(style), SideOf(style))), m_Style(style)
{
    SetHidden(true);
}

void UIActivityIndicatorView::StartAnimating()
{
    m_Animating = true;
    SetHidden(false);
    SetNeedsDisplay();
}

void UIActivityIndicatorView::StopAnimating()
{
    m_Animating = false;
    if (m_HidesWhenStopped)
        SetHidden(true);
    SetNeedsDisplay();
}

void UIActivityIndicatorView::SetHidesWhenStopped(bool on)
{
    // Turning this off does not bring back a view that is already hidden; StartAnimating does
    // that.
    m_HidesWhenStopped = on;
    if (on && !m_Animating)
        SetHidden(true);
}

int UIActivityIndicatorView::GetPhase() const
{
    return static_cast<int>(std::floor(std::fmod(m_Time, kTurnSeconds) / kTurnSeconds * kSpokes)) % kSpokes;
}

bool UIActivityIndicatorView::Tick(double seconds)
{
    // The negated comparison also turns away NaN. An infinite step would make fmod return NaN and
    // spoil the clock for good.
    if (!m_Animating || !(seconds > 0.0) || !std::isfinite(seconds))
        return false;
    const int before = GetPhase();
    m_Time = std::fmod(m_Time + seconds, kTurnSeconds);
    return GetPhase() != before;
}

void UIActivityIndicatorView::Draw(cairo_t* cr)
{
    const UIRect& bounds = GetBounds();
    const double radius = std::min(bounds.size.width, bounds.size.height) * 0.5;
    const double grey = m_Style == kUIActivityIndicatorViewStyleGray ? 0.5 : 1.0;
    cairo_translate(cr, bounds.MidX(), bounds.MidY());
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, radius * 0.2);
    const int phase = GetPhase();
    for (int i = 0; i < kSpokes; ++i)
    {
        // The spoke at the phase is brightest; those behind it fade.
        const int behind = (phase - i + kSpokes) % kSpokes;
        // Alpha runs from 1.0 at the phase down to 0.25 for the spoke 11 behind; with phase 2,
        // spoke 5 is 9 behind and gets about 0.39.
        const double alpha = 1.0 - 0.75 * behind / (kSpokes - 1);
        // The quarter turn back puts spoke 0 at the top.
        const double angle = 2.0 * M_PI * i / kSpokes - M_PI / 2;
        cairo_move_to(cr, std::cos(angle) * radius * 0.5, std::sin(angle) * radius * 0.5);
        cairo_line_to(cr, std::cos(angle) * radius * 0.9, std::sin(angle) * radius * 0.9);
        cairo_set_source_rgba(cr, grey, grey, grey, alpha);
        cairo_stroke(cr);
    }
}
