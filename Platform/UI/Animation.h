#pragma once
// Interface of the kit's animations (Platform/UI): tweens on the engine's clock (the window's
// Advance, once a frame) and view animations built on them.
//
// How to use:
//   UIAnimateWithDuration(0.5, [&] { view->SetFrame(target); view->SetAlpha(0); },
//                         [](bool finished) { ... });
// Inside the block the frame, centre and alpha of any view are not set at once: each change
// becomes a tween from the current value to the new one over the duration (ease in and out); the
// completion runs once when all of them ended (finished true) or when they were stopped (false).
// With animations switched off (UIView::SetAnimationsEnabled(false)) or a duration of 0 the block
// sets the values at once and the completion runs at once.
//
// A tween (UITween) calls its step with t from 0 to 1 over its duration; it can repeat without end.
// UIStopAnimations(view) ends every tween that belongs to a view (their completions get false).
// Tweens hold their view weakly: a view that goes away ends its tweens.

#include <functional>
#include <memory>

#include "Platform/UI/View.h"

struct UITweenSpec
{
    double duration = 0.25;   // seconds; 0 or less: one step with t = 1
    double delay = 0.0;       // seconds before it starts
    bool repeatForever = false;
    bool easeInOut = false;   // t through a smooth step
    std::function<void(double t)> step;
    std::function<void(bool finished)> completion;
};

// Starts a tween owned by view (null: by nobody). Returns its id (for UICancelTween).
int UIStartTween(UIView* owner, UITweenSpec spec);
void UICancelTween(int id);
// Stops the tweens of the view (their completions get false).
void UIStopAnimations(UIView* view);
// Whether the view has a running tween.
bool UIHasAnimations(const UIView* view);
// Advances all tweens by seconds (the window calls it from Advance); true when one stepped.
bool UIAdvanceTweens(double seconds);
// The number of running tweens.
int UIRunningTweenCount();

void UIAnimateWithDuration(double duration, const std::function<void()>& animations,
                           std::function<void(bool finished)> completion = nullptr, double delay = 0.0);

// The view setters ask this while an animation block runs: true when the change was recorded
// as a tween (and is not to be made now).
bool UIRecordAnimatedFrame(UIView& view, const UIRect& frame);
bool UIRecordAnimatedCenter(UIView& view, const UIPoint& center);
bool UIRecordAnimatedAlpha(UIView& view, float alpha);
