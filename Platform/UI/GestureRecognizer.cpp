/*
 * Turns touch events into gesture states and action calls. The base class keeps the touches that
 * are down and their centroid; the recognisers' handlers update that list through it, measure the
 * touches against values stored when the gesture started, and ask for a new state through
 * SetState, the one place that runs the action. SetState also applies the links between
 * recognisers: it may hold or refuse a recognition, and it tells the dependents how this one came
 * out. A finished state stays until Reset, which has to run before the next gesture.
 */
#include "Platform/UI/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace
{
float GestureDistance(const UIPoint& a, const UIPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

UIPoint GestureCentroid(const std::vector<UITouch*>& touches)
{
    UIPoint sum;
    for (const UITouch* touch : touches)
    {
        sum.x += touch->location.x;
        sum.y += touch->location.y;
    }
    // An empty list gives (0, 0) instead of a division by zero.
    const float n = touches.empty() ? 1.0f : static_cast<float>(touches.size());
    return {sum.x / n, sum.y / n};
}
} // namespace

UIGestureRecognizer::~UIGestureRecognizer()
{
    // The links are raw pointers kept on both sides, so each side has to be removed here or the
    // other recogniser would keep a dangling one.
    for (UIGestureRecognizer* other : m_MustFail)
        std::erase(other->m_Dependents, this);
    for (UIGestureRecognizer* other : m_Dependents)
        std::erase(other->m_MustFail, this);
}

void UIGestureRecognizer::DetachFromView() { m_View = nullptr; }

void UIGestureRecognizer::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    // m_Enabled is already false here; SetState still lets kCancelled through, so the action hears
    // of the cancel before Reset clears the touches. A gesture that had not begun is dropped
    // without an action.
    if (!enabled)
    {
        if (m_State == UIGestureRecognizerState::kBegan || m_State == UIGestureRecognizerState::kChanged)
            SetState(UIGestureRecognizerState::kCancelled);
        Reset();
    }
}

void UIGestureRecognizer::RequireGestureRecognizerToFail(UIGestureRecognizer* other)
{
    // Null, itself and a repeated request are ignored, so each pair is linked once. Neither
    // recogniser owns the other.
    if (other == nullptr || other == this || std::find(m_MustFail.begin(), m_MustFail.end(), other) != m_MustFail.end())
        return;
    m_MustFail.push_back(other);
    other->m_Dependents.push_back(this);
}

UIPoint UIGestureRecognizer::LocationInView(const UIView* view) const
{
    // With no touch down the last known place answers, so an action that runs after the final
    // lift, such as a tap's, still gets a location.
    const UIPoint window = m_Touches.empty() ? m_LastLocation : GestureCentroid(m_Touches);
    return view != nullptr ? view->ConvertPointFromWindow(window) : window;
}

// Adds or removes touches without duplicates; one that is not in the list is skipped on removal.
void UIGestureRecognizer::TrackTouches(const UITouchList& touches, bool add)
{
    for (UITouch* touch : touches)
    {
        auto it = std::find(m_Touches.begin(), m_Touches.end(), touch);
        if (add && it == m_Touches.end())
            m_Touches.push_back(touch);
        else if (!add && it != m_Touches.end())
        {
            // Kept in case this is the last finger. If others remain, the centroid below replaces
            // it.
            m_LastLocation = touch->location;
            m_Touches.erase(it);
        }
    }
    if (!m_Touches.empty())
        m_LastLocation = GestureCentroid(m_Touches);
}

void UIGestureRecognizer::TouchesBegan(const UITouchList& touches, const UIEvent&) { TrackTouches(touches, true); }
void UIGestureRecognizer::TouchesMoved(const UITouchList&, const UIEvent&)
{
    if (!m_Touches.empty())
        m_LastLocation = GestureCentroid(m_Touches);
}
void UIGestureRecognizer::TouchesEnded(const UITouchList& touches, const UIEvent&) { TrackTouches(touches, false); }

// While a recognition is held the state stays possible, so each further move past the threshold
// asks for kBegan again.
void UIGestureRecognizer::BeginPastThresholdOrChange(bool pastThreshold)
{
    const UIGestureRecognizerState state = GetState();
    if (state == UIGestureRecognizerState::kPossible)
    {
        if (pastThreshold)
            SetState(UIGestureRecognizerState::kBegan);
    }
    else if (state == UIGestureRecognizerState::kBegan || state == UIGestureRecognizerState::kChanged)
        SetState(UIGestureRecognizerState::kChanged);
}

// Callers pass mayFail false while fingers remain that could still make the gesture. A gesture
// already ended, cancelled or failed is left alone.
void UIGestureRecognizer::EndOrFail(bool mayFail)
{
    const UIGestureRecognizerState state = GetState();
    if (state == UIGestureRecognizerState::kBegan || state == UIGestureRecognizerState::kChanged)
        SetState(UIGestureRecognizerState::kEnded);
    else if (state == UIGestureRecognizerState::kPossible && mayFail)
        Fail();
}
void UIGestureRecognizer::TouchesCancelled(const UITouchList& touches, const UIEvent&)
{
    TrackTouches(touches, false);
    if (m_State == UIGestureRecognizerState::kBegan || m_State == UIGestureRecognizerState::kChanged)
        SetState(UIGestureRecognizerState::kCancelled);
    else if (m_State == UIGestureRecognizerState::kPossible)
        Fail();
}

// Sets the state directly, so neither the action nor the dependents hear of it. m_LastLocation is
// kept.
void UIGestureRecognizer::Reset()
{
    m_State = UIGestureRecognizerState::kPossible;
    m_WaitingToRecognize = false;
    m_Touches.clear();
}

void UIGestureRecognizer::SendAction()
{
    // The action may remove the recogniser from its view: it runs from a copy.
    Action action = m_Action;
    if (action)
        action(*this);
}

// Runs in a fixed order: check the links, store the state, run the action, then tell the
// dependents. The action therefore already sees the new state in GetState.
void UIGestureRecognizer::SetState(UIGestureRecognizerState state)
{
    // The exception for kCancelled is what lets SetEnabled(false) cancel a gesture under way.
    if (!m_Enabled && state != UIGestureRecognizerState::kCancelled)
        return;
    const bool recognizing = state == UIGestureRecognizerState::kBegan || state == UIGestureRecognizerState::kEnded;
    // Only the step out of possible is checked; the end of a gesture that has begun is not held
    // again. Disabled recognisers in m_MustFail do not count.
    if (recognizing && m_State == UIGestureRecognizerState::kPossible)
    {
        // Held until every recogniser this one requires to fail has failed.
        for (const UIGestureRecognizer* other : m_MustFail)
            if (other->m_Enabled && other->m_State != UIGestureRecognizerState::kFailed)
            {
                // The other one has ended or was cancelled, so it can no longer fail in this
                // gesture: this one fails at once, without an action.
                if (other->IsFinished())
                {
                    m_State = UIGestureRecognizerState::kFailed;
                    return;
                }
                // m_State stays possible while held; OtherFinished takes it up again.
                m_WaitingToRecognize = true;
                return;
            }
    }
    m_State = state;
    if (state != UIGestureRecognizerState::kFailed && state != UIGestureRecognizerState::kPossible)
        SendAction();
    // kChanged is not passed on, as the dependents were already told at kBegan.
    if (state == UIGestureRecognizerState::kFailed || state == UIGestureRecognizerState::kEnded ||
        state == UIGestureRecognizerState::kBegan || state == UIGestureRecognizerState::kCancelled)
    {
        const bool recognized = state != UIGestureRecognizerState::kFailed;
        // A copy, because a dependent's action may run inside the loop and change the links.
        const std::vector<UIGestureRecognizer*> dependents = m_Dependents;
        for (UIGestureRecognizer* other : dependents)
            other->OtherFinished(this, recognized);
    }
}

// Answers a recogniser in m_MustFail that began, finished or failed. One that is not waiting
// ignores the news, as SetState looks at the others' states itself when it tries to recognise.
void UIGestureRecognizer::OtherFinished(UIGestureRecognizer*, bool recognized)
{
    if (!m_WaitingToRecognize)
        return;
    if (recognized)
    {
        m_WaitingToRecognize = false;
        m_State = UIGestureRecognizerState::kFailed;
        return;
    }
    // All of them have to fail: with two required, the first failure returns here and the second
    // releases the recognition.
    for (const UIGestureRecognizer* other : m_MustFail)
        if (other->m_Enabled && other->m_State != UIGestureRecognizerState::kFailed)
            return;
    m_WaitingToRecognize = false;
    // Discrete recognisers recognise at once; a continuous one that waited begins.
    SetState(UIGestureRecognizerState::kEnded);
}

// --- tap

void UITapGestureRecognizer::TouchesBegan(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesBegan(touches, event);
    // A second finger, or a touch after the gesture was decided, makes it no tap.
    if (GetState() != UIGestureRecognizerState::kPossible || m_Touches.size() > 1)
    {
        Fail();
        return;
    }
    if (m_Waiting && event.timestamp - m_LastTime > kMaxTapInterval)
    {
        Fail();
        return;
    }
    // Cleared while the finger is down, so ClockAdvanced cannot fail the gesture in the middle of
    // a press.
    m_Waiting = false;
    m_Start = touches.front()->location;
    // m_LastTime has two uses: the time of the touch down during a press, and the time of the lift
    // between taps.
    m_LastTime = event.timestamp;
}

void UITapGestureRecognizer::TouchesMoved(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesMoved(touches, event);
    if (GetState() == UIGestureRecognizerState::kPossible && GestureDistance(touches.front()->location, m_Start) > kAllowableMovement)
        Fail();
}

void UITapGestureRecognizer::TouchesEnded(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesEnded(touches, event);
    if (GetState() != UIGestureRecognizerState::kPossible)
        return;
    // Distance and time are measured from this tap's own touch down, so the taps of a double tap
    // may lie apart.
    if (GestureDistance(touches.front()->location, m_Start) > kAllowableMovement || event.timestamp - m_LastTime > kMaxPressDuration)
    {
        Fail();
        return;
    }
    ++m_Taps;
    m_LastTime = event.timestamp;
    // Between taps the state stays possible. With two required, the first lift sets m_Taps to 1
    // and waits; a second in time makes it 2 and ends the gesture.
    if (m_Taps >= m_TapsRequired)
        SetState(UIGestureRecognizerState::kEnded);
    else
        m_Waiting = true;
}

void UITapGestureRecognizer::ClockAdvanced(double now)
{
    // No next tap in time: the taps so far are no gesture.
    if (m_Waiting && GetState() == UIGestureRecognizerState::kPossible && now - m_LastTime > kMaxTapInterval)
    {
        m_Waiting = false;
        Fail();
    }
}

void UITapGestureRecognizer::Reset()
{
    UIGestureRecognizer::Reset();
    m_Taps = 0;
    m_Waiting = false;
}

// --- pan

UIPoint UIPanGestureRecognizer::TranslationInView(const UIView* view) const
{
    const UIPoint now = LocationInView(view);
    const UIPoint start = view != nullptr ? view->ConvertPointFromWindow(m_Start) : m_Start;
    return {now.x - start.x, now.y - start.y};
}

// Stores no translation but moves m_Start so that TranslationInView gives the wanted value.
// Setting 0 with the finger at x = 120 puts the start at 120; a move to 125 then reads 5. A client
// can so take the movement in steps.
void UIPanGestureRecognizer::SetTranslation(const UIPoint& translation, const UIView* view)
{
    const UIPoint now = LocationInView(nullptr);
    UIPoint start = view != nullptr ? view->ConvertPointFromWindow(now) : now;
    start = {start.x - translation.x, start.y - translation.y};
    m_Start = view != nullptr ? view->ConvertPointToWindow(start) : start;
}

UIPoint UIPanGestureRecognizer::VelocityInView(const UIView*) const { return m_Velocity; }

void UIPanGestureRecognizer::TouchesBegan(const UITouchList& touches, const UIEvent& event)
{
    const bool first = m_Touches.empty();
    UIGestureRecognizer::TouchesBegan(touches, event);
    // Only a pan that has not begun fails by an extra finger; one under way goes on.
    if (static_cast<int>(m_Touches.size()) > m_MaximumTouches && GetState() == UIGestureRecognizerState::kPossible)
    {
        Fail();
        return;
    }
    // Later fingers leave the start point and the clock alone. Equal times make the first step's
    // length 0 until a later event arrives.
    if (first)
    {
        m_Start = LocationInView(nullptr);
        m_LastTime = m_StepStart = event.timestamp;
        m_StepMove = {};
        m_Velocity = {};
    }
}

void UIPanGestureRecognizer::TouchesMoved(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesMoved(touches, event);
    const UIPoint now = LocationInView(nullptr);
    // The window has moved the touches before they get here, so the centroid's move is the
    // moved touches' own steps (from their previous locations) over the fingers held. Fingers
    // that move at the same instant arrive one event each: their moves add up to one step.
    UIPoint moved {};
    for (const UITouch* touch : touches)
    {
        moved.x += touch->location.x - touch->previousLocation.x;
        moved.y += touch->location.y - touch->previousLocation.y;
    }
    // At least 1, so the division holds even when no touch is tracked.
    const float fingers = static_cast<float>(std::max<size_t>(m_Touches.size(), 1));
    moved = {moved.x / fingers, moved.y / fingers};
    // A later time opens a new step that runs from the previous event's time; an equal time adds
    // to the step. Two fingers moving 6 points each in two events of one instant give 3 + 3 = 6
    // points; over 0.02 s that is 300 points per second.
    if (event.timestamp > m_LastTime)
    {
        m_StepStart = m_LastTime;
        m_StepMove = moved;
        m_LastTime = event.timestamp;
    }
    else
        m_StepMove = {m_StepMove.x + moved.x, m_StepMove.y + moved.y};
    const double dt = m_LastTime - m_StepStart;
    // No time has passed since the touch down: the old velocity stays and nothing is divided by
    // zero.
    if (dt > 0.0)
        m_Velocity = {static_cast<float>(m_StepMove.x / dt), static_cast<float>(m_StepMove.y / dt)};
    // The straight distance counts: 6 across and 8 down make 10, which begins the pan.
    BeginPastThresholdOrChange(GestureDistance(now, m_Start) >= 10.0f);
}

void UIPanGestureRecognizer::TouchesEnded(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesEnded(touches, event);
    // The pan goes on until the last finger is up.
    if (!m_Touches.empty())
        return;
    EndOrFail(true);
}

void UIPanGestureRecognizer::TouchesCancelled(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesCancelled(touches, event);
}

void UIPanGestureRecognizer::Reset()
{
    UIGestureRecognizer::Reset();
    m_Velocity = {};
}

// --- pinch

void UIPinchGestureRecognizer::TouchesBegan(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesBegan(touches, event);
    // The second finger sets the base distance; a third does not change it.
    if (m_Touches.size() == 2 && GetState() == UIGestureRecognizerState::kPossible)
    {
        m_StartDistance = GestureDistance(m_Touches[0]->location, m_Touches[1]->location);
        m_Scale = 1.0f;
        m_LastTime = event.timestamp;
    }
}

void UIPinchGestureRecognizer::TouchesMoved(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesMoved(touches, event);
    // Two touches that started on the same point give no base to divide by, so such a pair never
    // scales.
    if (m_Touches.size() < 2 || !(m_StartDistance > 0.0f))
        return;
    const float scale = GestureDistance(m_Touches[0]->location, m_Touches[1]->location) / m_StartDistance;
    const double dt = event.timestamp - m_LastTime;
    // Change of scale per second: from 1.4 to 1.5 in 0.02 s is 5. It has to be worked out before
    // m_Scale is overwritten.
    if (dt > 0.0)
        m_Velocity = static_cast<float>((scale - m_Scale) / dt);
    m_LastTime = event.timestamp;
    m_Scale = scale;
    // Fingers 100 apart at the start begin the pinch at 103 (scale 1.03).
    BeginPastThresholdOrChange(std::fabs(scale - 1.0f) > 0.02f);
}

void UIPinchGestureRecognizer::TouchesEnded(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesEnded(touches, event);
    // A begun pinch ends with the first finger lifted; one still possible fails only when no
    // finger is left.
    EndOrFail(m_Touches.empty());
}

void UIPinchGestureRecognizer::TouchesCancelled(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesCancelled(touches, event);
}

// m_Scale keeps its last value until two fingers are down again.
void UIPinchGestureRecognizer::Reset()
{
    UIGestureRecognizer::Reset();
    m_StartDistance = 0.0f;
    m_Velocity = 0.0f;
}

// --- rotation

void UIRotationGestureRecognizer::TouchesBegan(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesBegan(touches, event);
    if (m_Touches.size() == 2 && GetState() == UIGestureRecognizerState::kPossible)
    {
        // The angle of the line from the first touch to the second; m_Touches keeps the order they
        // came in, so the line does not flip between events.
        m_StartAngle = std::atan2(m_Touches[1]->location.y - m_Touches[0]->location.y, m_Touches[1]->location.x - m_Touches[0]->location.x);
        m_Rotation = 0.0f;
    }
}

void UIRotationGestureRecognizer::TouchesMoved(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesMoved(touches, event);
    if (m_Touches.size() < 2)
        return;
    double angle = std::atan2(m_Touches[1]->location.y - m_Touches[0]->location.y, m_Touches[1]->location.x - m_Touches[0]->location.x) -
                   m_StartAngle;
    // atan2 jumps at half a turn, so the difference is brought back to -pi to pi. From 170 to -170
    // degrees it is -340, which becomes the real turn of 20.
    while (angle > M_PI)
        angle -= 2.0 * M_PI;
    while (angle < -M_PI)
        angle += 2.0 * M_PI;
    m_Rotation = static_cast<float>(angle);
    BeginPastThresholdOrChange(std::fabs(m_Rotation) > 0.05f);
}

void UIRotationGestureRecognizer::TouchesEnded(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesEnded(touches, event);
    // Ends or fails like the pinch: the first lift ends a begun rotation.
    EndOrFail(m_Touches.empty());
}

void UIRotationGestureRecognizer::TouchesCancelled(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesCancelled(touches, event);
}

void UIRotationGestureRecognizer::Reset()
{
    UIGestureRecognizer::Reset();
    m_StartAngle = 0.0;
}

// --- long press

void UILongPressGestureRecognizer::TouchesBegan(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesBegan(touches, event);
    // A second finger spoils the press only before it has begun.
    if (m_Touches.size() > 1 && GetState() == UIGestureRecognizerState::kPossible)
    {
        Fail();
        return;
    }
    m_Down = true;
    m_DownTime = event.timestamp;
    m_Start = touches.front()->location;
}

void UILongPressGestureRecognizer::TouchesMoved(const UITouchList& touches, const UIEvent& event)
{
    UIGestureRecognizer::TouchesMoved(touches, event);
    const UIGestureRecognizerState state = GetState();
    if (state == UIGestureRecognizerState::kPossible)
    {
        if (GestureDistance(touches.front()->location, m_Start) > 10.0f)
            Fail();
    }
    else if (state == UIGestureRecognizerState::kBegan || state == UIGestureRecognizerState::kChanged)
        SetState(UIGestureRecognizerState::kChanged);
}

void UILongPressGestureRecognizer::TouchesEnded(const UITouchList& touches, const UIEvent& event)
{
    // The clock may not have ticked since the duration passed. Down at 10.0 and up at 10.6 with
    // 0.5 required, the press begins here and ends below. This comes before the touch is removed,
    // so the action at the beginning still sees it.
    ClockAdvanced(event.timestamp);
    UIGestureRecognizer::TouchesEnded(touches, event);
    m_Down = false;
    // A press lifted too early is still possible here and fails.
    EndOrFail(true);
}

void UILongPressGestureRecognizer::TouchesCancelled(const UITouchList& touches, const UIEvent& event)
{
    m_Down = false;
    UIGestureRecognizer::TouchesCancelled(touches, event);
}

// Time alone begins the press, with no touch event needed. m_Down keeps a recogniser without a
// finger from beginning, and the state check keeps a failed or begun one from doing so.
void UILongPressGestureRecognizer::ClockAdvanced(double now)
{
    if (m_Down && GetState() == UIGestureRecognizerState::kPossible && now - m_DownTime >= m_MinimumDuration)
        SetState(UIGestureRecognizerState::kBegan);
}

void UILongPressGestureRecognizer::Reset()
{
    UIGestureRecognizer::Reset();
    m_Down = false;
}

// --- shake

void UIShakeGestureRecognizer::Shaken()
{
    if (!IsEnabled())
        return;
    // Goes through SetState like the touch gestures, so links to other recognisers are checked.
    SetState(UIGestureRecognizerState::kEnded);
    // A shake has no touches whose lifting would finish it, so it returns to possible at once;
    // left ended, the next shake would skip the check of m_MustFail.
    Reset();
}
