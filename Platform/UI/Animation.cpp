/*
 * Keeps running tweens in one global list that UIAdvanceTweens moves on by the time passed,
 * calling each tween's step with its progress. UIAnimateWithDuration records the changes made
 * inside a block through the UIRecordAnimated functions, then starts one tween for each. Keyframe
 * animations are wrapped into a single tween whose step looks up the value between keys. Steps and
 * completions may change the list, so tweens are found by id and taken out before their completion
 * runs. The list and the recording pointer have no lock, so the calls must come from one thread.
 */
#include "Platform/UI/Animation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct UIRunningTween
{
    int id = 0;
    UIView* owner = nullptr;
    std::weak_ptr<UIView> ownerAlive;
    // Tells a tween that never had an owner from one whose owner has died; the weak pointer is
    // expired in both cases.
    bool hasOwner = false;
    UITweenSpec spec;
    double elapsed = 0.0;
};

std::vector<UIRunningTween>& UITweenList()
{
    static std::vector<UIRunningTween> list;
    return list;
}
int s_UINextTweenID = 1;

// The animation block being recorded (UIAnimateWithDuration), null outside one.
struct UIAnimationBlock
{
    double duration = 0.0;
    double delay = 0.0;
    std::vector<std::function<void(double)>> steps;
    std::vector<UIView*> owners;
    std::vector<std::weak_ptr<UIView>> alive;
};
UIAnimationBlock* s_UIRecording = nullptr;

// Flat at both ends: 0 stays 0, 0.25 gives about 0.16, 0.5 stays 0.5 and 1 stays 1.
double UIEase(double t) { return t * t * (3.0 - 2.0 * t); }

void UIFinishTween(UIRunningTween tween, bool finished)
{
    if (tween.spec.completion)
        tween.spec.completion(finished);
}

float UILerpFloat(float a, float b, double t) { return static_cast<float>(a + (b - a) * t); }
} // namespace

int UIStartTween(UIView* owner, UITweenSpec spec)
{
    UIRunningTween tween;
    tween.id = s_UINextTweenID++;
    tween.owner = owner;
    if (owner != nullptr)
    {
        tween.hasOwner = true;
        // A view not held by a shared_ptr gives an expired pointer here, and its tween would be
        // dropped at the first advance.
        tween.ownerAlive = owner->weak_from_this();
    }
    tween.spec = std::move(spec);
    UITweenList().push_back(std::move(tween));
    return UITweenList().back().id;
}

void UICancelTween(int id)
{
    auto& list = UITweenList();
    auto it = std::find_if(list.begin(), list.end(), [id](const UIRunningTween& t) { return t.id == id; });
    if (it == list.end())
        return;
    // Moved out and erased before the completion runs, since the completion may start or cancel
    // tweens and so invalidate the iterator.
    UIRunningTween tween = std::move(*it);
    list.erase(it);
    UIFinishTween(std::move(tween), false);
}

void UIStopAnimations(UIView* view)
{
    // Cancelling erases from the list, so the ids are gathered first. A null view matches the
    // tweens without an owner.
    std::vector<int> ids;
    for (const UIRunningTween& tween : UITweenList())
        if (tween.owner == view)
            ids.push_back(tween.id);
    for (int id : ids)
        UICancelTween(id);
}

bool UIHasAnimations(const UIView* view)
{
    for (const UIRunningTween& tween : UITweenList())
        if (tween.owner == view)
            return true;
    return false;
}

int UIRunningTweenCount() { return static_cast<int>(UITweenList().size()); }

bool UIAdvanceTweens(double seconds)
{
    // Written so that NaN becomes 0 as well as a negative time.
    if (!(seconds >= 0.0))
        seconds = 0.0;
    bool stepped = false;
    // Steps and completions may start or stop tweens: work on ids.
    std::vector<int> ids;
    // Tweens started during this pass are not in the ids and wait for the next call; those
    // cancelled during it are no longer found and are skipped.
    for (const UIRunningTween& tween : UITweenList())
        ids.push_back(tween.id);
    for (int id : ids)
    {
        auto& list = UITweenList();
        auto it = std::find_if(list.begin(), list.end(), [id](const UIRunningTween& t) { return t.id == id; });
        if (it == list.end())
            continue;
        // A tween whose owner is gone is dropped with neither a step nor a completion, as its step
        // may hold a plain pointer to that view.
        if (it->hasOwner && it->ownerAlive.expired())
        {
            list.erase(it);
            continue;
        }
        it->elapsed += seconds;
        // With a delay of 0.2 and a duration of 0.1, an elapsed time of 0.25 gives 0.05 active and
        // t = 0.5.
        const double active = it->elapsed - it->spec.delay;
        if (active < 0.0)
            continue;
        const double duration = it->spec.duration;
        double t = duration > 0.0 ? active / duration : 1.0;
        bool done = false;
        if (t >= 1.0)
        {
            // A repeating tween keeps just the fraction of the turn: 2.5 seconds at a duration of
            // 1 gives t = 0.5. With no duration it ends like any other.
            if (it->spec.repeatForever && duration > 0.0)
                t = active / duration - static_cast<double>(static_cast<long long>(active / duration));
            else
            {
                t = 1.0;
                done = true;
            }
        }
        const double eased = it->spec.easeInOut ? UIEase(t) : t;
        // Copied because the step may cancel its own tween or grow the list, either of which would
        // destroy or move the stored function while it runs.
        std::function<void(double)> step = it->spec.step;
        stepped = true;
        if (step)
            step(eased);
        if (done)
        {
            // Looked up again after the step. If the step cancelled this tween, its completion has
            // already run with false and must not run twice.
            auto& again = UITweenList();
            auto doneIt = std::find_if(again.begin(), again.end(), [id](const UIRunningTween& x) { return x.id == id; });
            if (doneIt != again.end())
            {
                UIRunningTween tween = std::move(*doneIt);
                again.erase(doneIt);
                UIFinishTween(std::move(tween), true);
            }
        }
    }
    return stepped;
}

void UIAnimateWithDuration(double duration, const std::function<void()>& animations, std::function<void(bool)> completion,
                           double delay)
{
    // Here the changes run without a new block. In a nested call they are recorded in the outer
    // block with its duration and delay, while the inner completion runs at once.
    if (!UIView::AreAnimationsEnabled() || !(duration > 0.0) || s_UIRecording != nullptr)
    {
        if (animations)
            animations();
        if (completion)
            completion(true);
        return;
    }
    UIAnimationBlock block;
    block.duration = duration;
    block.delay = delay;
    s_UIRecording = &block;
    if (animations)
        animations();
    // Cleared before any tween starts, since the block is a local and the pointer must not outlive
    // it.
    s_UIRecording = nullptr;
    if (block.steps.empty())
    {
        if (completion)
            completion(true);
        return;
    }
    // One tween per change; the completion runs when the last one ends, with whether all finished.
    auto remaining = std::make_shared<int>(static_cast<int>(block.steps.size()));
    auto allFinished = std::make_shared<bool>(true);
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(completion));
    for (size_t i = 0; i < block.steps.size(); ++i)
    {
        UITweenSpec spec;
        spec.duration = duration;
        spec.delay = delay;
        spec.easeInOut = true;
        spec.step = block.steps[i];
        // The tweens share one counter and one flag: of three changes, the third to end calls the
        // completion, with false if any was cancelled.
        spec.completion = [remaining, allFinished, shared](bool finished) {
            *allFinished = *allFinished && finished;
            if (--*remaining == 0 && *shared)
                (*shared)(*allFinished);
        };
        UIStartTween(block.owners[i], std::move(spec));
    }
}

bool UIRecordAnimatedFrame(UIView& view, const UIRect& frame)
{
    // False tells the caller that nothing was recorded and the change is still its own to make.
    if (s_UIRecording == nullptr)
        return false;
    const UIRect from = view.GetFrame();
    UIView* target = &view;
    s_UIRecording->owners.push_back(target);
    // The start value is captured now and the step blends from it. The plain pointer relies on the
    // same view being the tween's owner, which UIAdvanceTweens checks before stepping.
    s_UIRecording->steps.push_back([target, from, frame](double t) {
        const bool enabled = UIView::AreAnimationsEnabled();
        // The in-between frame is set with animations off, and the earlier setting is put back
        // afterwards.
        UIView::SetAnimationsEnabled(false);
        target->SetFrame(UIRect::Make(UILerpFloat(from.origin.x, frame.origin.x, t), UILerpFloat(from.origin.y, frame.origin.y, t),
                                      UILerpFloat(from.size.width, frame.size.width, t),
                                      UILerpFloat(from.size.height, frame.size.height, t)));
        UIView::SetAnimationsEnabled(enabled);
    });
    return true;
}

bool UIRecordAnimatedCenter(UIView& view, const UIPoint& center)
{
    if (s_UIRecording == nullptr)
        return false;
    const UIPoint from = view.GetCenter();
    UIView* target = &view;
    // Owners and steps are pushed together, because UIAnimateWithDuration pairs them by index.
    s_UIRecording->owners.push_back(target);
    s_UIRecording->steps.push_back([target, from, center](double t) {
        const bool enabled = UIView::AreAnimationsEnabled();
        UIView::SetAnimationsEnabled(false);
        target->SetCenter({UILerpFloat(from.x, center.x, t), UILerpFloat(from.y, center.y, t)});
        UIView::SetAnimationsEnabled(enabled);
    });
    return true;
}

bool UIRecordAnimatedAlpha(UIView& view, float alpha)
{
    if (s_UIRecording == nullptr)
        return false;
    const float from = view.GetAlpha();
    UIView* target = &view;
    s_UIRecording->owners.push_back(target);
    s_UIRecording->steps.push_back([target, from, alpha](double t) {
        const bool enabled = UIView::AreAnimationsEnabled();
        UIView::SetAnimationsEnabled(false);
        target->SetAlpha(UILerpFloat(from, alpha, t));
        UIView::SetAnimationsEnabled(enabled);
    });
    return true;
}

namespace
{
// x(s) and y(s) of a cubic Bezier from (0, 0) to (1, 1) with the control points (x1, y1), (x2, y2).
double UIBezierCoordinate(double s, double p1, double p2)
{
    // The end points are 0 and 1, so the term for the first one drops out.
    const double u = 1.0 - s;
    return 3.0 * u * u * s * p1 + 3.0 * u * s * s * p2 + s * s * s;
}

double UIBezierProgress(double t, double x1, double y1, double x2, double y2)
{
    // The curve parameter whose x is t, by bisection (x is monotonic for these control points).
    double low = 0.0, high = 1.0, s = t;
    // Forty halvings narrow the range to below 1e-12. Ease-in at t = 0.5 finds s near 0.37 and
    // returns about 0.32.
    for (int i = 0; i < 40; ++i)
    {
        s = (low + high) * 0.5;
        if (UIBezierCoordinate(s, x1, x2) < t)
            low = s;
        else
            high = s;
    }
    return UIBezierCoordinate(s, y1, y2);
}
} // namespace

double UITimingValue(UITimingFunction function, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (function)
    {
    case UITimingFunction::kEaseIn:
        return UIBezierProgress(t, 0.42, 0.0, 1.0, 1.0);
    case UITimingFunction::kEaseOut:
        return UIBezierProgress(t, 0.0, 0.0, 0.58, 1.0);
    case UITimingFunction::kEaseInOut:
        return UIBezierProgress(t, 0.42, 0.0, 0.58, 1.0);
    case UITimingFunction::kLinear:
        break;
    }
    return t;
}

std::vector<double> UIKeyframeValueAt(const UIKeyframeSpec& spec, double t)
{
    // Keys without a value, or values without a key time, are left out. The key times must ascend
    // for the search below to work.
    const size_t n = std::min(spec.keyTimes.size(), spec.values.size());
    if (n == 0)
        return {};
    // The segments: (from at 0) when the first key time is above 0, then key to key.
    std::vector<double> times(spec.keyTimes.begin(), spec.keyTimes.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<const std::vector<double>*> values;
    for (size_t i = 0; i < n; ++i)
        values.push_back(&spec.values[i]);
    size_t timingOffset = 0;
    if (times.front() > 0.0 && spec.from.size() == spec.values.front().size())
    {
        times.insert(times.begin(), 0.0);
        values.insert(values.begin(), &spec.from);
        timingOffset = 1; // the lead-in segment is linear; the given timings start at the first key
    }
    if (t <= times.front())
        return *values.front();
    for (size_t i = 0; i + 1 < times.size(); ++i)
    {
        // Passes over segments that end before t, but never the last one, so a t beyond the final
        // key is clamped to its value. With keys at 0, 0.5 and 1, t = 0.75 lands halfway through
        // the second segment.
        if (t > times[i + 1] && i + 2 < times.size())
            continue;
        const double span = times[i + 1] - times[i];
        // Two keys at the same time have no span and jump straight to the later value.
        double local = span > 0.0 ? std::clamp((t - times[i]) / span, 0.0, 1.0) : 1.0;
        // A segment without a timing of its own stays linear.
        if (i >= timingOffset && i - timingOffset < spec.timings.size())
            local = UITimingValue(spec.timings[i - timingOffset], local);
        const std::vector<double>& a = *values[i];
        const std::vector<double>& b = *values[i + 1];
        std::vector<double> out(a.size());
        for (size_t k = 0; k < a.size() && k < b.size(); ++k)
            out[k] = a[k] + (b[k] - a[k]) * local;
        return out;
    }
    // Reached when there is a single key and t is past it.
    return *values.back();
}

int UIStartKeyframeAnimation(UIView* owner, UIKeyframeSpec spec)
{
    // A repeat count below 1 still plays once. The tween spans all cycles: 3 cycles of 2 seconds
    // last 6.
    const int cycles = std::max(spec.repeatCount, 1);
    auto shared = std::make_shared<UIKeyframeSpec>(std::move(spec));
    UITweenSpec tween;
    tween.duration = shared->duration * cycles;
    tween.delay = shared->delay;
    tween.step = [shared, cycles](double t) {
        double cycle = t * cycles;
        // At the end the fraction would wrap to 0 and show the first key again, so 1.0 is used.
        // Midway through 3 cycles, 1.5 becomes 0.5.
        cycle = t >= 1.0 ? 1.0 : cycle - std::floor(cycle);
        if (shared->apply)
            shared->apply(UIKeyframeValueAt(*shared, cycle));
    };
    tween.completion = [shared](bool finished) {
        // The old state is put back before the completion is told, on a cancel as well as on a
        // normal end.
        if (shared->removedOnCompletion && shared->restore)
            shared->restore();
        if (shared->completion)
            shared->completion(finished);
    };
    return UIStartTween(owner, std::move(tween));
}
