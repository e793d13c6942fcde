/*
 * Turns one change of the input feed into events pushed on the GUI's input event queue. The input
 * manager is only read, for the pointer's position and button 0, so the call has to come before
 * the change is made: press, release and drag are decided by the state the change is about to
 * replace. Pointer positions are flipped against the screen height on the way, and typed text is
 * decoded from UTF-8 one character at a time.
 */
#include "Classes/InputFeed/InputFeedGUIEvents.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "Classes/InputFeed/InputFeed.h"
#include "Runtime/IMGUI/Events/InputEvent.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
// The GUI's key-event types (those of the managed EventType).
constexpr int kGUIKeyDown = 4;
constexpr int kGUIKeyUp = 5;

// Gives 0 when the player loop has no size callback or the callback reports failure.
float ScreenHeight()
{
    float width = 0.0F;
    float height = 0.0F;
    const PlayerLoopServices& loop = GetPlayerLoopServices();
    if (loop.getScreenSize != nullptr && loop.getScreenSize(&width, &height))
        return height;
    return 0.0F;
}

InputEvent PointerEvent(int type, float x, float y)
{
    InputEvent event;
    event.type = type;
    event.mousePosition[0] = x;
    // The feed's y counts up from the bottom, the GUI's down from the top: on a screen 480 high, y
    // 80 becomes 400.
    event.mousePosition[1] = ScreenHeight() - y;
    event.pressure = 1.0F;
    event.clickCount = 1;
    return event;
}

bool IsMouseKey(int key) { return key >= kKeyMouse0 && key < kKeyMouse0 + 7; }

// Decodes one UTF-8 sequence at text[i] (advancing i) into a UTF-16 unit; characters beyond the
// basic plane and malformed bytes become U+FFFD.
uint16_t NextCharacter(const std::string& text, size_t& i)
{
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char first = byte(i++);
    if (first < 0x80)
        return first;
    // The lead byte tells how many continuation bytes follow; -1 marks 0x80 to 0xBF, which cannot
    // start a sequence.
    int extra = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : -1;
    if (extra < 0)
        return 0xFFFD;
    // Keeps only the lead byte's payload bits. For C3 A9, extra is 1, the mask is 0x1F and code
    // starts as 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
    uint32_t code = first & (0x3F >> extra);
    for (int k = 0; k < extra; ++k)
    {
        // i stays on the byte that broke the sequence, so the next call decodes that byte afresh.
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80)
            return 0xFFFD;
        code = (code << 6) | (byte(i++) & 0x3F);
    }
    return code > 0xFFFF ? 0xFFFD : static_cast<uint16_t>(code);
}
} // namespace

void QueueInputFeedGUIEvents(const InputFeedChange& change, const InputManager& input, bool pointerFromTouches)
{
    InputEventQueue& queue = GetInputEventQueue();
    const float x = input.m_MousePosition[0];
    const float y = input.m_MousePosition[1];
    switch (change.kind)
    {
    case InputFeedChange::kKeyDown:
    case InputFeedChange::kKeyUp:
    case InputFeedChange::kKeyTap:
    {
        const bool down = change.kind != InputFeedChange::kKeyUp;
        const bool up = change.kind != InputFeedChange::kKeyDown;
        if (change.key == kKeyMouse0)
        {
            if (pointerFromTouches)
                return;
            // A button already held queues no second press.
            if (down && !input.GetKey(kKeyMouse0))
                queue.Push(PointerEvent(InputEvent::kMouseDown, x, y));
            // A tap needs its own test: the manager has not seen its press yet, so GetKey may
            // still be false here.
            if (up && (input.GetKey(kKeyMouse0) || change.kind == InputFeedChange::kKeyTap))
                queue.Push(PointerEvent(InputEvent::kMouseUp, x, y));
            return;
        }
        // The other mouse buttons queue nothing, and a key code has to fit the event's 16 bits.
        if (IsMouseKey(change.key) || change.key <= 0 || change.key > 0xFFFF)
            return;
        InputEvent key;
        key.keycode = static_cast<uint16_t>(change.key);
        if (down)
        {
            key.type = kGUIKeyDown;
            queue.Push(key);
        }
        if (up)
        {
            key.type = kGUIKeyUp;
            queue.Push(key);
        }
        return;
    }
    case InputFeedChange::kMousePosition:
    {
        if (pointerFromTouches || (change.values[0] == x && change.values[1] == y))
            return;
        InputEvent move = PointerEvent(input.GetKey(kKeyMouse0) ? InputEvent::kMouseDrag : InputEvent::kMouseMove, change.values[0], change.values[1]);
        move.delta[0] = change.values[0] - x;
        // Negated because y is flipped: an upward move in the feed is a negative y step in the
        // GUI.
        move.delta[1] = -(change.values[1] - y);
        queue.Push(move);
        return;
    }
    case InputFeedChange::kText:
    {
        // NextCharacter advances i by at least one byte, so the loop ends on malformed text too.
        for (size_t i = 0; i < change.text.size();)
        {
            InputEvent typed;
            typed.type = kGUIKeyDown;
            typed.character = NextCharacter(change.text, i);
            queue.Push(typed);
        }
        return;
    }
    default:
        return;
    }
}
