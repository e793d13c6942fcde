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
#include <vector>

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

// Keyframe animations (the layer animations of a screen): values at key times over one cycle,
// each segment with its timing function, repeated a number of cycles, on the engine's clock like
// every tween. The animation hands the value of each step to apply (a view's scale, position,
// rotation or opacity); when it ends it either keeps the last value (removedOnCompletion false:
// filled forwards) or calls restore, which puts the model value back. When the first key time is
// above 0 the cycle starts from the values in from (the property's value before the animation).
//
//   UIKeyframeSpec spec;
//   spec.duration = 0.5;
//   spec.keyTimes = {0, 0.3, 1};
//   spec.values = {{1}, {1.2}, {0.3}};
//   spec.timings = {UITimingFunction::kEaseOut, UITimingFunction::kLinear};
//   spec.apply = [view](const std::vector<double>& v) { view->SetTransform(scale of v[0]); };
//   UIStartKeyframeAnimation(view, std::move(spec));
enum class UITimingFunction : int
{
    kLinear,
    kEaseIn,    // cubic Bezier (0.42, 0) (1, 1)
    kEaseOut,   // cubic Bezier (0, 0) (0.58, 1)
    kEaseInOut, // cubic Bezier (0.42, 0) (0.58, 1)
};
// The timing function's progress at t (0 to 1).
double UITimingValue(UITimingFunction function, double t);

struct UIKeyframeSpec
{
    double duration = 0.25;  // seconds per cycle
    int repeatCount = 1;     // cycles (1 or more)
    double delay = 0.0;
    std::vector<double> keyTimes;            // ascending, 0 to 1
    std::vector<std::vector<double>> values; // one per key time, all of one length
    std::vector<double> from;                // the value before the first key time (when it is above 0)
    std::vector<UITimingFunction> timings;   // one per segment; missing ones are linear
    bool removedOnCompletion = true;
    std::function<void(const std::vector<double>&)> apply;
    std::function<void()> restore;           // removedOnCompletion: the model value comes back
    std::function<void(bool finished)> completion;
};
// The animation's value at t of one cycle (0 to 1); empty when it has no values.
std::vector<double> UIKeyframeValueAt(const UIKeyframeSpec& spec, double t);
// Starts it as a tween owned by the view (UIHasAnimations sees it); returns its id.
int UIStartKeyframeAnimation(UIView* owner, UIKeyframeSpec spec);
