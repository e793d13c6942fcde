#include "Classes/InputFeed/InputFeedGestures.h"

#include <algorithm>
#include <cmath>

#include "Classes/InputFeed/InputFeed.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"

namespace
{
struct GestureVerb
{
    const char* name;
    GestureFeedChange::Kind kind;
    int count; // numbers after the verb
};
constexpr GestureVerb kGestureVerbs[] = {
    {"touch-tap", GestureFeedChange::kTap, 2},          {"pinch", GestureFeedChange::kPinch, 3},
    {"pan", GestureFeedChange::kPan, 4},                {"long-press", GestureFeedChange::kLongPress, 3},
    {"rotate", GestureFeedChange::kRotate, 3},          {"shake", GestureFeedChange::kShake, 0},
    {"app-background", GestureFeedChange::kAppBackground, 0}, {"app-foreground", GestureFeedChange::kAppForeground, 0},
    {"app-active", GestureFeedChange::kAppActive, 0},   {"app-resign", GestureFeedChange::kAppResign, 0},
    {"swipe", GestureFeedChange::kSwipe, 4},
};
constexpr int kGestureFirstFinger = 1001;
constexpr int kGestureSteps = 4;
constexpr double kGestureStepSeconds = 0.02;
constexpr double kGestureLongPressSeconds = 0.6;
constexpr float kGestureHalfSpan = 50.0f;
constexpr float kGestureSwipeStep = 16.0f; // points per step of a swipe

std::function<void(InputFeedAppState)>& GestureAppStateHandler()
{
    static std::function<void(InputFeedAppState)> handler;
    return handler;
}

GestureFeedCounts s_GestureCounts;

// The finger of a long press while it is held: it goes up at the first frame on which the
// window's touch clock (advanced a frame's time each frame) reaches its release, or before the
// next gesture's touches. The window is only compared with the key window, never reached
// through this pointer once it may have gone.
struct HeldGesture
{
    UIWindow* window = nullptr;
    int finger = 0;
    UIPoint point;
    double releaseAt = 0.0;
} s_Held;

void ReleaseHeldGesture()
{
    if (s_Held.window == nullptr)
        return;
    if (s_Held.window == UIWindow::GetKeyWindow())
        s_Held.window->SendTouch(s_Held.finger, kUITouchPhaseEnded, s_Held.point);
    s_Held = HeldGesture();
}

const GestureVerb* FindGestureVerb(std::string_view verb)
{
    for (const GestureVerb& v : kGestureVerbs)
        if (verb == v.name)
            return &v;
    return nullptr;
}

// One finger's path: the points it passes, down at the first, up at the last.
struct GestureFinger
{
    std::vector<UIPoint> points;
};

// The fingers of a gesture (the same number of points each), and the seconds it is held.
std::vector<GestureFinger> ExpandGesture(const GestureFeedChange& change, double& outHoldSeconds)
{
    outHoldSeconds = 0.0;
    const float* v = change.values;
    std::vector<GestureFinger> fingers;
    switch (change.kind)
    {
    case GestureFeedChange::kTap: fingers.push_back({{{v[0], v[1]}, {v[0], v[1]}}}); break;
    case GestureFeedChange::kLongPress:
        fingers.push_back({{{v[0], v[1]}, {v[0], v[1]}}});
        outHoldSeconds = v[2];
        break;
    case GestureFeedChange::kPan:
    case GestureFeedChange::kSwipe:
    {
        // A swipe's two fingers stroke side by side, one above and one below the line, in steps
        // short enough that between the two fingers' moves of a step their span stays within a
        // pinch's threshold (a pan, not a pinch, is what the screen sees).
        const bool swipe = change.kind == GestureFeedChange::kSwipe;
        const float length = std::hypot(v[2] - v[0], v[3] - v[1]);
        const int steps = swipe ? std::max(kGestureSteps, static_cast<int>(std::ceil(length / kGestureSwipeStep))) : kGestureSteps;
        for (const float offset : {swipe ? -kGestureHalfSpan : 0.0f, kGestureHalfSpan})
        {
            if (!swipe && offset != 0.0f)
                break;
            GestureFinger finger;
            for (int i = 0; i <= steps; ++i)
            {
                const float t = static_cast<float>(i) / static_cast<float>(steps);
                finger.points.push_back({v[0] + (v[2] - v[0]) * t, v[1] + (v[3] - v[1]) * t + offset});
            }
            fingers.push_back(finger);
        }
        break;
    }
    case GestureFeedChange::kPinch:
    case GestureFeedChange::kRotate:
    {
        GestureFinger a, b;
        for (int i = 0; i <= kGestureSteps; ++i)
        {
            const float t = static_cast<float>(i) / kGestureSteps;
            float span = kGestureHalfSpan, angle = 0.0f;
            if (change.kind == GestureFeedChange::kPinch)
                span = kGestureHalfSpan * (1.0f + (v[2] - 1.0f) * t);
            else
                angle = v[2] * t;
            const float dx = span * std::cos(angle), dy = span * std::sin(angle);
            a.points.push_back({v[0] - dx, v[1] - dy});
            b.points.push_back({v[0] + dx, v[1] + dy});
        }
        fingers.push_back(a);
        fingers.push_back(b);
        break;
    }
    default: break;
    }
    return fingers;
}

void DeliverGesture(UIWindow& window, const std::vector<GestureFinger>& fingers, double holdSeconds)
{
    for (size_t f = 0; f < fingers.size(); ++f)
        window.SendTouch(kGestureFirstFinger + static_cast<int>(f), kUITouchPhaseBegan, fingers[f].points.front());
    // Every point after the first is a move 0.02 s after the one before (a tap has none).
    const size_t steps = fingers.front().points.size();
    const bool moves = steps > 2;
    for (size_t i = 1; moves && i < steps; ++i)
    {
        window.AdvanceTouchClock(kGestureStepSeconds);
        for (size_t f = 0; f < fingers.size(); ++f)
            window.SendTouch(kGestureFirstFinger + static_cast<int>(f), kUITouchPhaseMoved, fingers[f].points[i]);
    }
    if (holdSeconds > 0.0)
    {
        // Held over the frames to come, so that what the press drives runs while it is down.
        s_Held = {&window, kGestureFirstFinger, fingers.front().points.back(), window.GetTouchClock() + holdSeconds};
        return;
    }
    for (size_t f = 0; f < fingers.size(); ++f)
        window.SendTouch(kGestureFirstFinger + static_cast<int>(f), kUITouchPhaseEnded, fingers[f].points.back());
}
} // namespace

bool GestureFeedChange::operator==(const GestureFeedChange& other) const
{
    return kind == other.kind && values[0] == other.values[0] && values[1] == other.values[1] && values[2] == other.values[2] &&
           values[3] == other.values[3];
}

bool IsGestureFeedVerb(std::string_view verb) { return FindGestureVerb(verb) != nullptr; }

std::string ParseGestureFeedChange(const std::vector<std::string_view>& words, InputFeedLine& line)
{
    const GestureVerb* verb = FindGestureVerb(words.front());
    GestureFeedChange change;
    change.kind = verb->kind;
    // A long press's SECONDS may be left out.
    const int given = static_cast<int>(words.size()) - 1;
    const bool optionalLeft = verb->kind == GestureFeedChange::kLongPress && given == verb->count - 1;
    if (optionalLeft)
        change.values[2] = static_cast<float>(kGestureLongPressSeconds);
    bool numbers = given == verb->count || optionalLeft;
    for (int i = 0; numbers && i < given; ++i)
        numbers = ParseInputFeedNumber(words[static_cast<size_t>(1 + i)], change.values[i]);
    if (!numbers)
    {
        static const char* const kShapes[] = {"X Y", "X Y SCALE", "X0 Y0 X1 Y1", "X Y [SECONDS]", "X Y RADIANS", "nothing", "nothing",
                                              "nothing", "nothing", "nothing", "X0 Y0 X1 Y1"};
        return std::string("'") + verb->name + "' takes " + kShapes[verb->kind];
    }
    if (verb->kind == GestureFeedChange::kPinch && !(change.values[2] > 0.0f))
        return "'pinch' takes a SCALE above 0";
    // Long enough for the press to be recognised (0.5 s) and short of holding the finger for
    // the rest of the run.
    if (verb->kind == GestureFeedChange::kLongPress && !(change.values[2] >= 0.5f && change.values[2] <= 60.0f))
        return "'long-press' takes SECONDS from 0.5 to 60";
    line.gestureChanges.push_back(change);
    return std::string();
}

std::string FormatGestureFeedChange(const GestureFeedChange& change)
{
    for (const GestureVerb& verb : kGestureVerbs)
        if (verb.kind == change.kind)
        {
            std::string text = verb.name;
            for (int i = 0; i < verb.count; ++i)
                text += " " + FormatInputFeedNumber(change.values[i]);
            return text;
        }
    return std::string();
}

void ApplyGestureFeedChanges(const InputFeedLine& line)
{
    for (const GestureFeedChange& change : line.gestureChanges)
    {
        switch (change.kind)
        {
        case GestureFeedChange::kAppBackground:
        case GestureFeedChange::kAppForeground:
        case GestureFeedChange::kAppActive:
        case GestureFeedChange::kAppResign:
            if (GestureAppStateHandler())
                GestureAppStateHandler()(static_cast<InputFeedAppState>(change.kind - GestureFeedChange::kAppBackground));
            continue;
        default: break;
        }
        // A press still held goes up before the next gesture's fingers come down.
        ReleaseHeldGesture();
        UIWindow* window = UIWindow::GetKeyWindow();
        if (window == nullptr)
            continue;
        if (change.kind == GestureFeedChange::kShake)
        {
            window->SendShake();
            ++s_GestureCounts.gestures;
            continue;
        }
        double hold = 0.0;
        const std::vector<GestureFinger> fingers = ExpandGesture(change, hold);
        const UISize size = window->GetBounds().size;
        bool inside = true;
        for (const GestureFinger& finger : fingers)
            for (const UIPoint& p : finger.points)
                inside = inside && p.x >= 0.0f && p.y >= 0.0f && p.x < size.width && p.y < size.height;
        if (!inside)
        {
            ++s_GestureCounts.outside;
            ORVEL_WARNING("Input file line %d: '%s' lies outside the screen (%.0f x %.0f points); the gesture is ignored",
                          line.lineNumber, FormatGestureFeedChange(change).c_str(), size.width, size.height);
            continue;
        }
        DeliverGesture(*window, fingers, hold);
        ++s_GestureCounts.gestures;
    }
}

void AdvanceGestureFeed()
{
    if (s_Held.window == nullptr)
        return;
    if (s_Held.window != UIWindow::GetKeyWindow())
        s_Held = HeldGesture(); // the window went: its touches went with it
    else if (s_Held.window->GetTouchClock() >= s_Held.releaseAt)
        ReleaseHeldGesture();
}

void EndGestureFeed() { ReleaseHeldGesture(); }

bool IsGestureFeedHolding() { return s_Held.window != nullptr; }

void SetInputFeedAppStateHandler(std::function<void(InputFeedAppState)> handler) { GestureAppStateHandler() = std::move(handler); }

const GestureFeedCounts& GetGestureFeedCounts() { return s_GestureCounts; }
void ResetGestureFeedCounts() { s_GestureCounts = GestureFeedCounts(); }
