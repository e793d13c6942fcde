/*
 * Advances one clip's playback for an animation component: its time, speed, weight and fades, and
 * the firing of the clip's events. UpdateAnimation drives a step: it moves the unwrapped m_Time,
 * derives the wrapped clip time from the wrap mode, lets FireEvents call the handlers passed on
 * the way and ends with UpdateFading. Handlers may change the state's time or speed in mid-step;
 * the event cursor, kept in the flag word beside m_NextEventIndex, is how FireEvents notices. Init
 * sets the range, times and cursor that the steps start from, and OnClipChanged refreshes the
 * range and event flag through the list that links a clip's states.
 */
#include "Runtime/Animation/AnimationState.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

namespace
{
void DispatchAnimationStateEvent(AnimationEvent& event, AnimationState& state, Component& component)
{
    FireAnimationEvent(event, &state, component);
}

// Shared by all states; SetEventDispatch replaces it, and null brings the default back, so it can
// be called without a check.
AnimationState::EventDispatch s_AnimationStateEventDispatch = &DispatchAnimationStateEvent;

// The wrapper is no engine Object, so its pointer field is found on its own class (the shared
// Object field offset is only known once some Object wrapper was seen).
void ClearAnimationStateWrapperPointer(ScriptingObjectPtr wrapper)
{
    MonoObject* object = ToMonoObject(wrapper);
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), "m_CachedPtr"))
    {
        void* none = nullptr;
        mono_field_set_value(object, field, &none);
    }
}

// Gives 0 for a speed of zero, so that stopping and starting count as changes of direction too.
int AnimationStateSpeedSign(float x)
{
    return x > 0.0f ? 1 : (x < 0.0f ? -1 : 0);
}
} // namespace

// Maps a running time into [start, stop) or onto a limit. With range 1 to 3, looping takes 6 to 2
// and 0 to 2 as well, since floor also rounds negative turns down. Ping-pong over 0 to 2 takes 3
// to 1, on the way back. Default and unknown modes return the time unchanged.
float WrapTime(float t, float start, float stop, int wrapMode)
{
    if (t >= start && t < stop)
        return t;
    if (wrapMode == kAnimationWrapOnce || wrapMode == kAnimationWrapClampForever)
        return t >= stop ? stop : start;
    if (wrapMode == kAnimationWrapLoop || wrapMode == kAnimationWrapPingPong)
    {
        // A range of no length (every key at one time) has nowhere to wrap to; dividing by it would
        // write NaN into the time.
        const float length = stop - start;
        if (!(length > 0.0f))
            return start;
        const float a = t - start;
        if (wrapMode == kAnimationWrapLoop)
            return start + (a - length * std::floor(a / length));
        // b runs from -length to length over one there-and-back period; its absolute value folds
        // the second half back. With length 2 and a = 5, b is 5 - 4 - 2 = -1 and the result lies 1
        // after the start.
        const float b = a - 2.0f * length * std::floor(a / (2.0f * length)) - length;
        return start + (length - std::fabs(b));
    }
    return t;
}

AnimationState::AnimationState()
{
    // Lets OnClipChanged get from a list node back to its state.
    m_ClipLink.m_Owner = this;
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    FreeCurves();
    m_ClipLink.RemoveFromList();
    if (m_ManagedHandle != 0)
    {
        // Scripts may hold the wrapper longer than the state lives, so its native pointer is
        // cleared first. The target can be null, and then only the handle is left to free.
        if (ScriptingObjectPtr wrapper = ScriptingGCHandleGetTarget(m_ManagedHandle))
            ClearAnimationStateWrapperPointer(wrapper);
        ScriptingGCHandleFree(m_ManagedHandle);
        m_ManagedHandle = 0;
    }
}

void AnimationState::SetEventDispatch(EventDispatch dispatch)
{
    s_AnimationStateEventDispatch = dispatch != nullptr ? dispatch : &DispatchAnimationStateEvent;
}

void AnimationState::Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone)
{
    m_Clip = clip;
    SetFlags(kIsClone, isClone);
    SetFlags(kHasEvents, false);
    if (clip != nullptr)
    {
        const std::pair<float, float> range = clip->GetRange();
        m_RangeStart = range.first;
        m_RangeStop = range.second;
        m_ClipLink.InsertAfter(clip->GetAnimationStateList());
        m_Name = name;
        SetFlags(kHasEvents, clip->HasEvents());
    }
    m_BlendMode = kBlend;
    m_Weight = 0.0f;
    m_WrappedTime = 0.0f;
    m_AutoFadeOutLength = 0.0f;
    m_NextEventIndex = -1;
    m_Time = 0.0;
    m_LastGlobalTime = globalTime;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_SyncedSpeed = 1.0f;
    // The cursor bits share the flag word, so they are cleared here before SetCursor writes them.
    SetFlags(kFading | kEnabled | kStopWhenFaded | kQueuedClone | kAutoFadeOutStarted | kDestroyAtNextUpdate | kCursorMask,
             false);
    SetCursor(kCursorReseek);
    // Has to follow the range and speed, from which it derives the wrapped time and the stop time.
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_RangeStart, m_RangeStop, m_WrapMode);
    SetCursor(kCursorReseek);
    m_DirtyMask = kRebuildBindings | kSortStates;
}

void AnimationState::SetTime(double time)
{
    m_Time = time;
    m_WrappedTime = WrapTime(static_cast<float>(time), m_RangeStart, m_RangeStop, m_WrapMode);
    // The next event index belonged to the old time; the next FireEvents searches again from the
    // new one.
    SetCursor(kCursorReseek);
}

// Finds the time at which play ends in the current direction: range 0 to 2 gives 2 forwards and 0
// backwards for the default and once modes. Other modes get an infinity, which is never reached.
// Has to be called again whenever speed, range or mode changes.
void AnimationState::UpdateStopTime()
{
    if (m_WrapMode == kAnimationWrapDefault || m_WrapMode == kAnimationWrapOnce)
        m_StopTime = m_Speed >= 0.0f ? m_RangeStop : m_RangeStart;
    else
        m_StopTime = m_Speed >= 0.0f ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(static_cast<float>(m_Time), m_RangeStart, m_RangeStop, mode);
    UpdateStopTime();
}

// Counts whole passes through the range, so that ping-pong can tell direction from parity. With
// range 0 to 2, time 5 gives 2 (even, towards the stop) and time 3 gives 1 (odd, towards the
// start).
int AnimationState::CycleIndex(double time) const
{
    const double length = double(m_RangeStop) - double(m_RangeStart);
    if (!(length > 0.0))
        return 0;
    float q = static_cast<float>((time - m_RangeStart) / length);
    // The cast below cuts towards zero, so negative values are shifted down first: -0.5 becomes
    // about -1.5 and then -1, not 0.
    if (q < 0.0f)
        q -= 0.99999994f;
    // Far beyond the int range only the parity matters and a float holds only even numbers there.
    if (!(std::fabs(q) < 1.0e9f))
        return 0;
    return static_cast<int>(q);
}

void AnimationState::SetSpeed(float speed)
{
    // Paused means that a handler set the speed to zero at the event m_NextEventIndex names. That
    // event has fired already, so resuming steps past it: from index 2 to 3 forwards, or to 1
    // backwards.
    if (GetEventCursor() == kCursorPaused && speed != 0.0f)
    {
        int d = speed > 0.0f ? 1 : -1;
        // On an odd ping-pong pass clip time runs against the speed, so the step is turned round.
        if (m_WrapMode == kAnimationWrapPingPong && (CycleIndex(m_Time) & 1) != 0)
            d = -d;
        SetCursor(kCursorValid);
        m_NextEventIndex += d;
    }
    else if (AnimationStateSpeedSign(m_Speed) != AnimationStateSpeedSign(speed))
    {
        // The index points at the next event in the old direction and is no use in the new one.
        SetCursor(kCursorReseek);
    }
    m_Speed = speed;
    m_SyncedSpeed = speed;
    UpdateStopTime();
}

void AnimationState::SetEnabled(bool enabled)
{
    if (enabled && !GetEnabled())
    {
        // Restarts the clock, or the first update would advance by the whole time the state was
        // disabled: off at 10 and on at 15 would add 5 seconds.
        if (TimeManager* timeManager = GetTimeManager())
            m_LastGlobalTime = timeManager->GetCurTime();
    }
    SetFlags(kEnabled, enabled);
}

void AnimationState::Stop()
{
    // Tested before kEnabled is cleared below: a queued clone that was running is marked for
    // destruction, while one already disabled is not marked again.
    if (GetEnabled() && (m_Flags & kQueuedClone) != 0)
        SetFlags(kDestroyAtNextUpdate, true);
    SetFlags(kEnabled, false);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_RangeStart, m_RangeStop, m_WrapMode);
    SetFlags(kFading | kStopWhenFaded, false);
    SetCursor(kCursorReseek);
}

void AnimationState::Fade(float target, float length, bool stopWhenFaded)
{
    const float change = target - m_Weight;
    const float candidate = double(length) > 0.001 ? change / length : change * 100000.0f;
    // Asking again for the same target must not slow a running fade. From 0 to 1 in 1 second the
    // speed is 1; a second request at weight 0.5 would give only 0.5, so the faster speed stays.
    const bool keepRunning =
        IsFading() && std::fabs(m_FadeTarget - target) < 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(candidate);
    if (!keepRunning)
        m_FadeSpeed = candidate;
    // The weight is already at its target: a large speed makes the next step with time in it
    // overshoot and finish, where a speed of zero would fade for ever.
    if (std::fabs(m_FadeSpeed) < 0.0001f)
        m_FadeSpeed = 100000.0f;
    m_FadeTarget = target;
    SetFlags(kFading | kStopWhenFaded | kAutoFadeOutStarted, false);
    SetFlags(kStopWhenFaded, stopWhenFaded);
    SetFlags(kFading, true);
}

void AnimationState::SetWeightImmediate(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    SetFlags(kFading | kStopWhenFaded | kAutoFadeOutStarted, false);
    SetFlags(kStopWhenFaded, stopWhenFaded);
}

// Moves the weight and snaps it to the target once passed, or at once if immediate. Returns true
// only if the end of the fade stopped the state.
bool AnimationState::FadeStep(float dt, bool immediate)
{
    m_Weight += m_FadeSpeed * dt;
    const bool reached = immediate || (m_FadeSpeed > 0.0f && m_Weight > m_FadeTarget) ||
                         (m_FadeSpeed <= 0.0f && m_Weight < m_FadeTarget);
    if (!reached)
        return false;
    m_Weight = m_FadeTarget;
    SetFlags(kFading | kAutoFadeOutStarted, false);
    if ((m_Flags & kStopWhenFaded) == 0)
        return false;
    // Stop rewinds the wrapped time, so the place where the state stopped is kept first.
    m_StopWrappedTime = m_WrappedTime;
    Stop();
    return true;
}

bool AnimationState::UpdateFading(float dt)
{
    bool stopped = false;
    if ((m_Flags & kAutoFadeOutStarted) == 0 && (m_WrapMode == kAnimationWrapDefault || m_WrapMode == kAnimationWrapOnce))
    {
        // How far the time is past the point where the closing fade begins. With stop time 2, fade
        // length 0.5 and time 1.75, that point is 1.5 and d is 0.25. Backwards the same distance
        // is measured from the range start.
        const double d = m_Speed >= 0.0f ? m_Time - (double(m_StopTime) - m_AutoFadeOutLength)
                                         : (double(m_StopTime) + m_AutoFadeOutLength) - m_Time;
        if (d > 0.0)
        {
            Fade(0.0f, m_AutoFadeOutLength, true);
            // Set after Fade, which clears it; while it is set, later updates don't start the fade
            // anew.
            SetFlags(kAutoFadeOutStarted, true);
            stopped = FadeStep(static_cast<float>(d), m_AutoFadeOutLength == 0.0f);
        }
    }
    if (IsFading())
        stopped = FadeStep(dt, false) || stopped;
    // True if either step stopped the state.
    return stopped;
}

// Fires events from the cursor up to and including limit, in clip time. offset, base and negate
// translate an event's clip time into state time. Returns false when a handler changed the time or
// direction, and the caller must then not fire the rest of its step.
bool AnimationState::FireEvents(float limit, bool forward, float base, double offset, bool negate, Component& component)
{
    if (m_Clip == nullptr)
        return true;
    if (GetEventCursor() == kCursorReseek)
    {
        const AnimationClip::Events& events = m_Clip->GetEvents();
        const int count = static_cast<int>(events.size());
        // Still the position before this step, because UpdateAnimation stores the new one after
        // firing. With events at 0.2, 0.5 and 0.9 and a position of 0.5, both directions find
        // index 1.
        const float e = m_WrappedTime;
        int found = -1;
        if (forward)
        {
            for (int i = 0; i < count && found < 0; ++i)
                if (events[i].time >= e)
                    found = i;
        }
        else
        {
            for (int i = count - 1; i >= 0 && found < 0; --i)
                if (events[i].time <= e)
                    found = i;
        }
        if (found >= 0)
        {
            m_NextEventIndex = found;
            SetCursor(kCursorValid);
        }
        else
        {
            // Nothing left in this direction: an index that fires nothing.
            m_NextEventIndex = forward ? count : -1;
            SetCursor(kCursorNoEventLeft);
        }
    }

    int i = m_NextEventIndex;
    if (i < 0)
        return true;
    // Kept from before the handlers run, to tell a reversal, which leaves the wrapped time alone,
    // from a new time set by a handler.
    const int startSign = AnimationStateSpeedSign(m_SyncedSpeed);
    const float startWrappedTime = m_WrappedTime;
    // The handlers may edit or destroy the clip: its events are looked up again at every step.
    while (m_Clip != nullptr && i < static_cast<int>(m_Clip->GetEvents().size()))
    {
        AnimationEvent& event = const_cast<AnimationEvent&>(m_Clip->GetEvents()[i]);
        const float eventTime = event.time;
        // An event exactly at the limit fires now; the index then moves past it, so the next step
        // doesn't fire it again.
        if (forward ? eventTime > limit : eventTime < limit)
            break;
        s_AnimationStateEventDispatch(event, *this, component);
        if (GetEventCursor() != kCursorReseek)
        {
            i = m_NextEventIndex + (forward ? 1 : -1);
            m_NextEventIndex = i;
            if (i < 0)
                return true;
            continue;
        }
        // A handler set the time or reversed the speed.
        if (AnimationStateSpeedSign(m_SyncedSpeed) != startSign && m_WrappedTime == startWrappedTime)
        {
            // Reversed at this event: stand exactly at it, its own firing behind in the new direction.
            const double fromBase = double(eventTime) - double(base);
            // Example for a loop over 0 to 2 with wrapped time 1.5 at time 5.5: offset is 4, so an
            // event at 1 puts the state at time 5.
            m_Time = offset + (negate ? -fromBase : fromBase);
            m_WrappedTime = eventTime;
            if (m_SyncedSpeed != 0.0f)
            {
                // The neighbour on the side play came from is the next one in the new direction;
                // the event that just fired is left out.
                m_NextEventIndex = forward ? i - 1 : i + 1;
                SetCursor(kCursorValid);
            }
            else
            {
                // Speed zero has no direction yet, so the index stays on this event until SetSpeed
                // steps off it.
                m_NextEventIndex = i;
                SetCursor(kCursorPaused);
            }
        }
        return false;
    }
    return true;
}

bool AnimationState::UpdateAnimation(double globalTime, Component& component)
{
    const float dt = static_cast<float>(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float delta = dt * m_SyncedSpeed;
    // At zero speed time and events stand still, but the fade below still runs on dt.
    if (delta != 0.0f)
    {
        const double oldTime = m_Time;
        const double T = m_Time + delta;
        m_Time = T;
        const float w0 = m_WrappedTime;
        // The new clip position before wrapping; leaving the range shows that a turn was crossed.
        const float c = w0 + delta;
        const bool fwd = m_SyncedSpeed >= 0.0f;
        const float S = m_RangeStart;
        const float E = m_RangeStop;
        const float L = E - S;
        const bool events = (m_Flags & kHasEvents) != 0 && m_Clip != nullptr && m_Clip->HasEvents();
        float w = c;
        switch (m_WrapMode)
        {
            case kAnimationWrapDefault:
                w = c;
                if (events)
                    FireEvents(c, fwd, S, S, false, component);
                break;
            case kAnimationWrapOnce:
            case kAnimationWrapClampForever:
            {
                // Taken from the whole time, not from the clamped position, so the way back from
                // far past the stop has to be played before the pose moves.
                const float narrowed = static_cast<float>(T);
                w = narrowed < S ? S : (narrowed > E ? E : narrowed);
                if (events)
                    FireEvents(narrowed, fwd, S, S, false, component);
                break;
            }
            case kAnimationWrapLoop:
                if (c >= S && c < E)
                {
                    w = c;
                    if (events)
                        FireEvents(c, fwd, S, T - (double(c) - S), false, component);
                }
                else if (!(L > 0.0f))
                {
                    // No length: the state stands at the start, and no turn is crossed.
                    w = S;
                    if (events)
                        FireEvents(S, fwd, S, T, false, component);
                }
                else
                {
                    const double a = T - S;
                    w = static_cast<float>(S + (a - double(L) * std::floor(a / double(L))));
                    if (!events)
                        break;
                    const int count = static_cast<int>(m_Clip->GetEvents().size());
                    if (c >= E)
                    {
                        // State time at the start of the turn being left. For range 0 to 2 and a
                        // step from 3.8 to 4.5, w is 0.5 and o is 2; events fire up to the stop,
                        // then from the first one to 0.5 with offset 4.
                        const double o = T - (double(w) - S) - L;
                        if (FireEvents(E, fwd, S, o, false, component))
                        {
                            // Set by hand, since a search would start from m_WrappedTime, which
                            // still holds the position before the turn.
                            m_NextEventIndex = 0;
                            SetCursor(kCursorValid);
                            FireEvents(w, fwd, S, o + L, false, component);
                        }
                    }
                    else
                    {
                        // The state time of the crossing itself: a step back from 2.3 to 1.5 over
                        // range 0 to 2 gives w = 1.5 and o = 2. Events fire down to the start,
                        // then from the last one down to 1.5.
                        const double o = T + (double(E) - w);
                        if (FireEvents(S, fwd, S, o, false, component))
                        {
                            m_NextEventIndex = count - 1;
                            SetCursor(kCursorValid);
                            FireEvents(w, fwd, S, o - L, false, component);
                        }
                    }
                }
                break;
            case kAnimationWrapPingPong:
            {
                if (!(L > 0.0f))
                {
                    w = S;
                    if (events)
                        FireEvents(S, fwd, S, T, false, component);
                    break;
                }
                const float a = static_cast<float>(T - S);
                w = S + L - std::fabs(a - 2.0f * L * std::floor(a / (2.0f * L)) - L);
                if (!events)
                    break;
                const int k0 = CycleIndex(oldTime);
                const int k1 = CycleIndex(T);
                // True when clip time rises: forwards on an even pass or backwards on an odd one.
                const bool dir = fwd != ((k1 & 1) != 0);
                if (k0 == k1)
                {
                    FireEvents(w, dir, S, T - (double(w) - S), false, component);
                }
                else if (dir)
                {
                    // Turned at the start.
                    const double o = m_SyncedSpeed < 0.0f ? T + (double(w) - S) : T - (double(w) - S);
                    // o is the state time of the turn: from 3.8 to 4.3 over range 0 to 2, w is 0.3
                    // and o is 4. The old pass is finished down to the start before the new one
                    // begins.
                    if (FireEvents(S, false, S, o, fwd, component))
                    {
                        const bool firstAtStart =
                            m_Clip != nullptr && m_Clip->HasEvents() && m_Clip->GetEvents().front().time == S;
                        // The limit is inclusive, so an event exactly at the start has just fired
                        // and the new pass begins behind it.
                        m_NextEventIndex = firstAtStart ? 1 : 0;
                        SetCursor(kCursorValid);
                        FireEvents(w, true, E, o, !fwd, component);
                    }
                }
                else
                {
                    // Turned at the stop.
                    const double o = m_SyncedSpeed < 0.0f ? T + (double(E) - w) : T - (double(E) - w);
                    if (FireEvents(E, true, E, o, !fwd, component))
                    {
                        const int count = m_Clip != nullptr ? static_cast<int>(m_Clip->GetEvents().size()) : 0;
                        const bool lastAtStop = count > 0 && m_Clip->GetEvents().back().time == E;
                        // The same at the stop: of 3 events with the last one at the stop, the way
                        // back begins at index 1, not 2.
                        m_NextEventIndex = lastAtStop ? count - 2 : count - 1;
                        SetCursor(kCursorValid);
                        FireEvents(w, false, S, o, fwd, component);
                    }
                }
                break;
            }
            default:
                w = c;
                ReportLogMessage("Unknown wrapMode", 0, "", 0, kLogModeError, 0);
                break;
        }
        // A handler that set the time or reversed play has stored its own position, which this
        // step must not overwrite.
        if (m_WrappedTime == w0)
            m_WrappedTime = w;
    }
    // The result tells the caller whether a finished fade stopped the state.
    return UpdateFading(dt);
}

// Borrows the source's array without owning it, so the pointer holds only as long as the source
// keeps that array.
void AnimationState::ShareCurves(const AnimationState& source)
{
    FreeCurves();
    SetFlags(kOwnsCurves, false);
    m_Curves = source.m_Curves;
}

void AnimationState::AllocateCurves(int count)
{
    FreeCurves();
    const size_t slots = count > 0 ? static_cast<size_t>(count) : 0;
    // A count of zero or less still gets room for one pointer, so no zero-sized block is
    // requested.
    m_Curves = static_cast<Curves>(MallocWithLabel(slots == 0 ? sizeof(void*) : slots * sizeof(void*), alignof(void*),
                                                   kMemAnimation, 0, __FILE__, __LINE__));
    for (size_t i = 0; i < slots; ++i)
        m_Curves[i] = nullptr;
    SetFlags(kOwnsCurves, true);
}

// Frees an owned array but not what its slots point at; a borrowed array is merely forgotten.
void AnimationState::FreeCurves()
{
    if ((m_Flags & kOwnsCurves) != 0 && m_Curves != nullptr)
        FreeWithLabel(m_Curves, kMemAnimation);
    m_Curves = nullptr;
    SetFlags(kOwnsCurves, false);
}

// Called with the clip after a change, or with null to detach its states. The list is a ring with
// states as its head, so the walk ends on coming back to it.
void AnimationState::OnClipChanged(AnimationClip* clip, AnimationClipStateNode& states)
{
    for (AnimationClipStateNode* node = states.m_Next; node != &states; node = node->m_Next)
    {
        AnimationState& state = *static_cast<ClipLink*>(node)->m_Owner;
        if (clip != nullptr)
        {
            const std::pair<float, float> range = clip->GetRange();
            state.m_RangeStart = range.first;
            state.m_RangeStop = range.second;
            state.SetFlags(kHasEvents, clip->HasEvents());
        }
        else
        {
            state.m_Clip = nullptr;
            state.SetFlags(kHasEvents, false);
        }
        state.m_DirtyMask |= kRebuildBindings;
    }
    // Unlinking waits until the walk is over, because the walk reads m_Next from each node.
    if (clip == nullptr)
        while (states.IsInList())
            states.m_Next->RemoveFromList();
}
