#pragma once
// UIAdBannerView: an ad shown over the engine's view as a plain rectangle of the ad's size: a
// filled box with a one-point border. Its fitting size is its ad size (GetSizeThatFits), whatever
// it is offered, as an ad network's banner would keep its size.

#include "Platform/UI/View.h"

class UIAdBannerView : public UIView
{
public:
    // The ad's size in points.
    explicit UIAdBannerView(const UISize& adSize);

    const UISize& GetAdSize() const { return m_AdSize; }
    UISize GetSizeThatFits(const UISize& offered) const;

    static UIColor FillColor() { return UIColor::RGBA(0.95f, 0.75f, 0.1f, 1.0f); }
    static UIColor BorderColor() { return UIColor::RGBA(0.2f, 0.2f, 0.2f, 1.0f); }

    void Draw(cairo_t* cr) override;

private:
    UISize m_AdSize;
};
