#pragma once
// Interface of the selection screen's small views (App/Selection/Views): CViewBadge, a glossy
// pill with a short text in a corner of its superview (every carousel tile carries one, kept
// empty and so invisible), and CMaskingView, a plain view that covers part of the screen while a
// modal panel is up and hands its touches to a delegate (without one it swallows them).

#include <string>

#include "Platform/UI/TextDrawing.h"

class CViewBadge : public UIView
{
public:
    explicit CViewBadge(const UIRect& frame = {});

    const std::string& badgeString() const { return m_BadgeString; }
    // Stores a different text, then re-places and redraws the badge.
    void setBadgeString(const std::string& text);
    float minimumDiameter() const { return m_MinimumDiameter; }
    void setMinimumDiameter(float diameter);

    std::string font = "Sans Bold 13px";
    UIColor badgeColor = UIColor::RGBA(1, 0, 0, 1);
    UIColor textColor = UIColor::RGBA(1, 1, 1, 1);
    UIColor outlineColor = UIColor::RGBA(1, 1, 1, 1);
    float outlineWidth = 2.0f;
    // The superview's corner: 0 bottom left, 1 bottom right, 2 top left, 3 top right.
    int placement = 3;
    // The badge centre's distance from that corner.
    UISize adjust;
    bool displayWhenBlank = false;

    // Empty text (not displayWhenBlank): a zero frame. Else the bounds from the text's size, the
    // centre from the superview's size and the placement. The argument has no effect.
    void updateCenter(bool animated = false);
    // Bounds origin (−3, −1), each side max(minimumDiameter, text side + 14 + 2 × outlineWidth).
    void updateBounds();
    // The four stops of the gloss for a colour's hue, saturation and brightness.
    struct HSB
    {
        float h = 0, s = 0, b = 0;
    };
    static void gradientArrayWithHue(float h, float s, float b, UIColor out[4]);
    static HSB hsbOf(const UIColor& color);
    // Whether the badge draws at all (a text, or displayWhenBlank).
    bool isDrawn() const { return !m_BadgeString.empty() || displayWhenBlank; }
    void Draw(cairo_t* cr) override;

private:
    UISize TextSize() const;
    std::string m_BadgeString;
    float m_MinimumDiameter = 34.0f;
};

class CMaskingViewDelegate
{
public:
    virtual ~CMaskingViewDelegate() = default;
    virtual void maskingViewTouchesBegan(const UITouchList& touches, const UIEvent& event) { (void)touches, (void)event; }
};

class CMaskingView : public UIView
{
public:
    using UIView::UIView;
    CMaskingViewDelegate* delegate = nullptr; // not retained
    // To the delegate; without one the touches end here (nothing beneath sees them).
    void TouchesBegan(const UITouchList& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchList&, const UIEvent&) override {}
    void TouchesEnded(const UITouchList&, const UIEvent&) override {}
    void TouchesCancelled(const UITouchList&, const UIEvent&) override {}
};
