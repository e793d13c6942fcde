/*
 * Turns platform touch events into a per-frame list of touches and feeds those touches to the
 * mouse emulation. UpdateTouches may run several times in a window, merging events into fixed
 * slots stamped with the current counter. InputProcess then closes the window: it fills in slots
 * that got no event, raises the counter, and drives the mouse from the result. GetTouchCount and
 * GetTouch show only slots stamped in the window just closed, so read them after InputProcess and
 * before the next UpdateTouches. All of this shares one static state with no locking.
 */
#include "Runtime/Player/TouchInput.h"

#include <algorithm>
#include <map>
#include <set>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/IMGUI/Events/InputEvent.h"
#include "Runtime/Player/GameControllers.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/MotionSensors.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
struct TouchSlot
{
    Touch touch;
    intptr_t platformTouch = 0; // 0: free
    // Counter value of the window that last updated this slot. It decides both snapshot membership
    // and when a finished slot may be freed.
    uint32_t frameStamp = 0;
    float lastTimestamp = 0.0F;
    // An end or cancel that arrived in the same window as the began, held back until the next
    // InputProcess; 0 when none is waiting.
    int32_t pendingEndPhase = 0;
};

// Position and size of a view. The origin is used only to shift touches of engine views; the size
// scales points to the screen.
struct TouchViewBoundsRecord
{
    float x = 0.0F;
    float y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
};

struct TouchState
{
    uint32_t counter = 1;
    TouchSlot slots[kMaxTouchSlots];
    std::set<int> engineViews;
    std::set<int> ignoredViews;
    std::map<int, TouchViewBoundsRecord> bounds;
    // Mouse emulation.
    int previousUnfinished = 0;
    // Average touch position at the last snapshot that had touches. It also stands in for the
    // mouse position when there is no input manager.
    float previousAverage[2] = {0.0F, 0.0F};
    // Button states as last sent to the event queue, so that down and up are queued only on a
    // change.
    bool reportedPressed[2] = {false, false};
};

TouchState s_TouchState;

bool IsTouchFinished(int32_t phase) { return phase == kTouchEnded || phase == kTouchCancelled; }

void ResetTouchSlots()
{
    for (int i = 0; i < kMaxTouchSlots; ++i)
    {
        TouchSlot& slot = s_TouchState.slots[i];
        slot = TouchSlot();
        // The finger id is the slot index. ResetTouchSlot leaves it alone, so it stays fixed for
        // the life of a touch and is reused by the slot's next one.
        slot.touch.fingerId = i;
        slot.touch.phase = kTouchCancelled;
    }
}

// The slot must be occupied as well as stamped: after InputInit the counter is 1 and the stamps
// are 0, so the stamp test alone would match every empty slot.
bool IsInTouchSnapshot(const TouchSlot& slot) { return slot.platformTouch != 0 && slot.frameStamp + 1 == s_TouchState.counter; }

void ResetTouchSlot(TouchSlot& slot, int32_t phase)
{
    slot.touch.positionDelta[0] = slot.touch.positionDelta[1] = 0.0F;
    slot.touch.timeDelta = 0.0F;
    slot.touch.tapCount = 0;
    slot.touch.phase = phase;
    slot.pendingEndPhase = 0;
}

// Finds the slot that follows this identity, or claims the first free one; returns null when none
// is free. A touch that has already ended in this window, or whose end is pending, is passed over,
// so a new touch reusing its identity gets a slot of its own and the earlier end is still
// reported.
TouchSlot* FindTouchSlot(intptr_t identity, uint32_t counter)
{
    for (TouchSlot& slot : s_TouchState.slots)
    {
        if (slot.platformTouch != identity || IsTouchFinished(slot.pendingEndPhase))
            continue;
        if (slot.frameStamp >= counter && IsTouchFinished(slot.touch.phase))
            continue;
        return &slot;
    }
    for (TouchSlot& slot : s_TouchState.slots)
    {
        if (slot.platformTouch == 0)
        {
            slot.platformTouch = identity;
            return &slot;
        }
    }
    return nullptr;
}

// False when the service is not set, when it fails, or when either dimension is not positive;
// callers then need a fallback size.
bool TouchScreenSize(float& width, float& height)
{
    const PlayerLoopServices& loop = GetPlayerLoopServices();
    return loop.getScreenSize != nullptr && loop.getScreenSize(&width, &height) && width > 0.0F && height > 0.0F;
}
} // namespace

uint32_t GetInputFrameCounter() { return s_TouchState.counter; }

// View registrations and bounds are kept; only the counter, slots, mouse emulation state and
// acceleration events start over.
void InputInit()
{
    s_TouchState.counter = 1;
    ResetTouchSlots();
    s_TouchState.previousUnfinished = 0;
    s_TouchState.previousAverage[0] = s_TouchState.previousAverage[1] = 0.0F;
    s_TouchState.reportedPressed[0] = s_TouchState.reportedPressed[1] = false;
    ResetAccelerationEvents();
}

void InputShutdown()
{
    ResetTouchSlots();
    ResetAccelerationEvents();
}

void ViewToScreenPosition(int view, const float point[2], float out[2])
{
    float screenWidth = 0.0F;
    float screenHeight = 0.0F;
    const bool haveScreen = TouchScreenSize(screenWidth, screenHeight);
    const auto found = s_TouchState.bounds.find(view);
    float viewWidth = found != s_TouchState.bounds.end() ? found->second.width : 0.0F;
    float viewHeight = found != s_TouchState.bounds.end() ? found->second.height : 0.0F;
    // Without usable bounds the view is taken to fill the screen. With no screen either, both
    // sizes become 1, so x passes through and y becomes 1 - y.
    if (viewWidth <= 0.0F || viewHeight <= 0.0F)
    {
        viewWidth = haveScreen ? screenWidth : 1.0F;
        viewHeight = haveScreen ? screenHeight : 1.0F;
    }
    if (!haveScreen)
    {
        screenWidth = viewWidth;
        screenHeight = viewHeight;
    }
    // Scales by the share of the view and flips y. For a 100 x 100 view on a 200 x 400 screen,
    // point (50, 25) gives x = 0.5 * 200 = 100 and y = 0.75 * 400 = 300.
    out[0] = point[0] / viewWidth * screenWidth;
    out[1] = (1.0F - point[1] / viewHeight) * screenHeight;
}

void UpdateTouches(const PlatformTouch* touches, int touchCount, const intptr_t* allTouches, int allTouchCount)
{
    const uint32_t counter = s_TouchState.counter;
    // Finished touches from earlier windows have had their frame in the snapshot, so their slots
    // are freed before new events look for one. A touch that finished in this window keeps its
    // slot.
    for (TouchSlot& slot : s_TouchState.slots)
        if (slot.frameStamp < counter && IsTouchFinished(slot.touch.phase))
            slot.platformTouch = 0;

    for (int t = 0; t < touchCount; ++t)
    {
        const PlatformTouch& touch = touches[t];
        // Identity 0 marks a free slot, so it can't be tracked as a touch.
        if (touch.identity == 0 || s_TouchState.ignoredViews.count(touch.view) != 0)
            continue;
        TouchSlot* slot = FindTouchSlot(touch.identity, counter);
        if (slot == nullptr)
            continue; // all 16 slots are taken
        const int32_t phase = touch.phase;
        if (phase == kTouchBegan)
        {
            slot->lastTimestamp = static_cast<float>(touch.timestamp);
            ResetTouchSlot(*slot, phase);
        }
        else if (slot->frameStamp < counter)
        {
            // First event of this window for the slot: the deltas restart at zero and then add up
            // over the window's later events.
            ResetTouchSlot(*slot, phase);
        }
        else
        {
            // A later event in the same window only moves the phase forward: began outlasts a
            // move, and moved outlasts a stationary.
            if (IsTouchFinished(phase))
            {
                if (slot->touch.phase == kTouchBegan)
                    slot->pendingEndPhase = phase; // shows as began for this frame
                else
                    slot->touch.phase = phase;
            }
            else if (phase == kTouchMoved && slot->touch.phase == kTouchStationary)
            {
                slot->touch.phase = kTouchMoved;
            }
        }

        // Measured in the engine view when the touch's view is registered so, else in its own.
        int view = touch.view;
        float location[2] = {touch.location[0], touch.location[1]};
        float previous[2] = {touch.previousLocation[0], touch.previousLocation[1]};
        if (view != 0 && s_TouchState.engineViews.count(view) != 0)
        {
            const auto found = s_TouchState.bounds.find(view);
            const float dx = found != s_TouchState.bounds.end() ? found->second.x : 0.0F;
            const float dy = found != s_TouchState.bounds.end() ? found->second.y : 0.0F;
            // Shifted by the view's origin, the point is then treated as one in view 0, using the
            // bounds set for view 0 or else the screen size.
            location[0] += dx;
            location[1] += dy;
            previous[0] += dx;
            previous[1] += dy;
            view = 0;
        }
        // The raw position stays in view units, neither scaled nor flipped.
        slot->touch.rawPosition[0] = location[0];
        slot->touch.rawPosition[1] = location[1];
        float screen[2];
        float screenPrevious[2];
        ViewToScreenPosition(view, location, screen);
        ViewToScreenPosition(view, previous, screenPrevious);
        slot->touch.position[0] = screen[0];
        slot->touch.position[1] = screen[1];
        slot->touch.positionDelta[0] += screen[0] - screenPrevious[0];
        slot->touch.positionDelta[1] += screen[1] - screenPrevious[1];

        slot->touch.tapCount = touch.tapCount;
        const float timestamp = static_cast<float>(touch.timestamp);
        // Adds the time since the slot's previous event. With a last timestamp of 1.00, events at
        // 1.02 and 1.05 give about 0.05; a timestamp that goes backwards adds nothing.
        slot->touch.timeDelta = std::max(0.0F, slot->touch.timeDelta + std::max(0.0F, timestamp - slot->lastTimestamp));
        slot->lastTimestamp = std::max(0.0F, timestamp);
        slot->frameStamp = counter;
    }

    // A live touch absent from the platform's full list will get no end event. Cancelling it lets
    // its slot be freed and stops it holding an emulated button down. Slots with a pending end are
    // skipped, since their touch is expected to be gone. An empty list cancels every live touch.
    for (TouchSlot& slot : s_TouchState.slots)
    {
        if (slot.platformTouch == 0 || IsTouchFinished(slot.touch.phase) || IsTouchFinished(slot.pendingEndPhase))
            continue;
        bool known = false;
        for (int i = 0; i < allTouchCount && !known; ++i)
            known = allTouches[i] == slot.platformTouch;
        if (known)
            continue;
        slot.touch.phase = kTouchCancelled;
        ReportLogMessage("Stale touch detected!", 0, "", 311, kLogModeError);
    }
}

void InputProcess()
{
    const uint32_t counter = s_TouchState.counter;
    // Pending ends go first. The loop below would otherwise mark these slots stationary and stamp
    // them, and the end would never show. Example: began and ended at counter 5 shows as began
    // once the counter is 6; the next call sets the end with stamp 6, shown at counter 7.
    for (TouchSlot& slot : s_TouchState.slots)
    {
        if (slot.platformTouch == 0 || slot.frameStamp >= counter || IsTouchFinished(slot.touch.phase))
            continue;
        if (IsTouchFinished(slot.pendingEndPhase))
        {
            slot.touch.phase = slot.pendingEndPhase;
            slot.pendingEndPhase = 0;
            slot.touch.positionDelta[0] = slot.touch.positionDelta[1] = 0.0F;
            slot.frameStamp = counter;
        }
    }
    for (TouchSlot& slot : s_TouchState.slots)
    {
        if (slot.platformTouch == 0 || slot.frameStamp >= counter || IsTouchFinished(slot.touch.phase))
            continue;
        // No event in the last window: held still. The time delta is left as it was.
        slot.touch.phase = kTouchStationary;
        slot.touch.positionDelta[0] = slot.touch.positionDelta[1] = 0.0F;
        slot.frameStamp = counter;
    }
    // Raising the counter publishes the snapshot, so it must come before the mouse emulation,
    // which reads it through GetTouchCount and GetTouch.
    s_TouchState.counter = counter + 1;
    SimulateMouseWithTouches();
    UpdateJoysticks();
}

void SimulateMouseWithTouches()
{
    InputManager* input = GetInputManager();
    const int unfinished = CountUnfinishedTouches();
    bool pressed[3];
    for (int i = 0; i < 3; ++i)
    {
        // Button i is held while more than i touches are unfinished: two touches hold buttons 0
        // and 1, whichever fingers they are.
        pressed[i] = i < unfinished;
        if (input == nullptr || !input->m_MouseFromTouches)
            continue;
        if (i < unfinished)
            input->SetKeyState(kKeyMouse0 + i, true);
        else if (i < s_TouchState.previousUnfinished)
            input->SetKeyState(kKeyMouse0 + i, false);
    }
    s_TouchState.previousUnfinished = unfinished;

    float mouse[2] = {0.0F, 0.0F};
    float delta[2] = {0.0F, 0.0F};
    // The count includes touches that ended in this snapshot, so a release still has a position.
    const int count = GetTouchCount();
    if (count > 0)
    {
        float average[2] = {0.0F, 0.0F};
        for (int i = 0; i < count; ++i)
        {
            Touch touch;
            GetTouch(i, touch);
            average[0] += touch.position[0];
            average[1] += touch.position[1];
        }
        average[0] /= static_cast<float>(count);
        average[1] /= static_cast<float>(count);
        if (input != nullptr)
        {
            input->m_MousePosition[0] = average[0];
            input->m_MousePosition[1] = average[1];
            input->m_MouseDelta[0] = average[0] - s_TouchState.previousAverage[0];
            input->m_MouseDelta[1] = average[1] - s_TouchState.previousAverage[1];
        }
        delta[0] = average[0] - s_TouchState.previousAverage[0];
        delta[1] = average[1] - s_TouchState.previousAverage[1];
        s_TouchState.previousAverage[0] = average[0];
        s_TouchState.previousAverage[1] = average[1];
    }
    // The input manager's values win when it exists; with no touches in the snapshot, the events
    // then carry the position and delta it already holds.
    if (input != nullptr)
    {
        mouse[0] = input->m_MousePosition[0];
        mouse[1] = input->m_MousePosition[1];
        delta[0] = input->m_MouseDelta[0];
        delta[1] = input->m_MouseDelta[1];
    }
    else
    {
        mouse[0] = s_TouchState.previousAverage[0];
        mouse[1] = s_TouchState.previousAverage[1];
    }

    float screenWidth = 0.0F;
    float screenHeight = 0.0F;
    TouchScreenSize(screenWidth, screenHeight);
    InputEvent base;
    base.mousePosition[0] = mouse[0];
    // Touch and mouse positions count y from the bottom, events from the top.
    base.mousePosition[1] = screenHeight - mouse[1];
    base.delta[0] = delta[0];
    base.delta[1] = delta[1];
    base.pressure = 1.0F;
    base.clickCount = 1;
    {
        int seen = 0;
        for (const TouchSlot& slot : s_TouchState.slots)
        {
            // Once no touch is unfinished, no slot is looked at and the click count stays 1.
            if (!IsInTouchSnapshot(slot) || seen >= unfinished)
                continue;
            ++seen;
            base.clickCount = std::max(base.clickCount, static_cast<int>(slot.touch.tapCount));
        }
    }
    InputEventQueue& queue = GetInputEventQueue();
    // The squared length is compared, so movement up to about 0.001 queues nothing.
    if (delta[0] * delta[0] + delta[1] * delta[1] > 1e-6F)
    {
        InputEvent move = base;
        move.type = InputEvent::kMouseMove;
        move.button = 0;
        // A drag needs the button to have been reported down already. In the frame of the press
        // the movement goes out as a plain move, ahead of the down event queued below. When both
        // buttons are held, button 1 takes the drag.
        if (pressed[0] && s_TouchState.reportedPressed[0])
            move.type = InputEvent::kMouseDrag;
        if (pressed[1] && s_TouchState.reportedPressed[1])
        {
            move.type = InputEvent::kMouseDrag;
            move.button = 1;
        }
        queue.Push(move);
    }
    // Only buttons 0 and 1 produce events; the third reaches the input manager's key state alone.
    // These events don't depend on m_MouseFromTouches.
    for (int i = 0; i < 2; ++i)
    {
        if (pressed[i] == s_TouchState.reportedPressed[i])
            continue;
        InputEvent event = base;
        event.button = i;
        event.type = pressed[i] ? InputEvent::kMouseDown : InputEvent::kMouseUp;
        queue.Push(event);
        if (!pressed[i])
        {
            // A release is followed by one far away, so that nothing stays hovered.
            InputEvent away;
            away.type = InputEvent::kMouseUp;
            away.button = 0;
            away.mousePosition[0] = away.mousePosition[1] = 3.4028235e38F;
            queue.Push(away);
        }
        s_TouchState.reportedPressed[i] = pressed[i];
    }
}

int GetTouchCount()
{
    int count = 0;
    for (const TouchSlot& slot : s_TouchState.slots)
        count += IsInTouchSnapshot(slot) ? 1 : 0;
    return count;
}

// Indexes run over the snapshot in slot order, so a touch's index can change between frames while
// its finger id does not. Returns false and leaves out unchanged when the index is out of range.
bool GetTouch(int index, Touch& out)
{
    int seen = 0;
    for (const TouchSlot& slot : s_TouchState.slots)
    {
        if (!IsInTouchSnapshot(slot))
            continue;
        if (seen++ == index)
        {
            out = slot.touch;
            return true;
        }
    }
    return false;
}

// Counts occupied slots whatever their stamp, unlike GetTouchCount. A touch with a pending end
// still counts, because its phase is still began.
int CountUnfinishedTouches()
{
    int count = 0;
    for (const TouchSlot& slot : s_TouchState.slots)
        count += slot.platformTouch != 0 && !IsTouchFinished(slot.touch.phase) ? 1 : 0;
    return count;
}

// Mode 1 measures the view's touches in view 0, mode 0 drops them, and other values leave the view
// measured in its own bounds. Resetting first keeps a view out of both sets at once.
void SetViewTouchProcessing(int view, int mode)
{
    ResetViewTouchProcessing(view);
    if (mode == 1)
        s_TouchState.engineViews.insert(view);
    else if (mode == 0)
        s_TouchState.ignoredViews.insert(view);
}

void ResetViewTouchProcessing(int view)
{
    s_TouchState.engineViews.erase(view);
    s_TouchState.ignoredViews.erase(view);
}

// Replaces earlier bounds. A width or height of zero or less makes ViewToScreenPosition fall back
// to the screen size.
void SetTouchViewBounds(int view, float x, float y, float width, float height) { s_TouchState.bounds[view] = {x, y, width, height}; }
