#pragma once
// Interface of the kit's activity indicator (Platform/UI): a spinner of twelve spokes whose
// brightest spoke goes round once a second while animating. Styles: 0 large white (37 points),
// 1 white (20 points), 2 gray (20 points); another style draws as 1. Hidden when stopped (unless
// told otherwise).

#include "Platform/UI/View.h"

enum UIActivityIndicatorViewStyle : int
{
    kUIActivityIndicatorViewStyleWhiteLarge = 0,
    kUIActivityIndicatorViewStyleWhite = 1,
    kUIActivityIndicatorViewStyleGray = 2,
};

class UIActivityIndicatorView : public UIView
{
public:
    explicit UIActivityIndicatorView(int style);
    int GetStyle() const { return m_Style; }
    void StartAnimating();
    void StopAnimating();
    bool IsAnimating() const { return m_Animating; }
    bool GetHidesWhenStopped() const { return m_HidesWhenStopped; }
    void SetHidesWhenStopped(bool on);
    // The spoke that is brightest now, 0..11.
    int GetPhase() const;
    void Draw(cairo_t* cr) override;
    bool Tick(double seconds) override;

private:
    int m_Style;
    bool m_Animating = false;
    bool m_HidesWhenStopped = true;
    double m_Time = 0.0;
};
