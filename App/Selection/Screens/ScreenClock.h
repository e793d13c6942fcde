#pragma once
// The root view of a pushed selection screen: it hands the window's clock (its views' ticks) to
// the screen, which polls its fetches and runs its delays on it.

#include <functional>

#include "Platform/UI/View.h"

class CScreenClockView : public UIView
{
public:
    using UIView::UIView;
    std::function<void(double seconds)> tick;
    bool Tick(double seconds) override
    {
        if (tick)
            tick(seconds);
        return false;
    }
};
