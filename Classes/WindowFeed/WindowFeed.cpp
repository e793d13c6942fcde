/*
 * Gives the player a window as its source of input and as the place its frames are shown.
 * StartWindowFeed keeps the loop's frame-start and present entries in the feed's state and puts
 * WindowFrameStart and WindowPresent in their place; both find the state through s_Feed and call
 * the entry they replaced. At frame start the polled events go through ApplyWindowEvents, which
 * turns them into input feed changes, with the left button doubled as a touch. StopWindowFeed puts
 * the entries back before it frees the state that holds them.
 */
#include "Classes/WindowFeed/WindowFeed.h"

#include "Platform/UI/Window.h"

#include <memory>
#include <new>

#include "Classes/InputFeed/InputFeed.h"
#include "Platform/Display/DisplaySurface.h"
#include "Platform/Window/Window.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/GameControllers.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TouchInput.h"

namespace
{
struct WindowFeedState
{
    Window window;
    std::vector<WindowEvent> events;
    dynamic_array<uint8_t> frame {kMemTempAlloc};
    // Limits the warning to one for each opened window, as a present that fails would probably
    // fail again in every frame.
    bool reportedPresentFailure = false;
    // Null when the loop had no entry at the start; WindowFrameStart then calls the input manager
    // itself.
    void (*previousFrameStart)() = nullptr;
    void (*previousPresent)() = nullptr;
};

std::unique_ptr<WindowFeedState> s_Feed;
// True from a left press that became a touch until its release. It lives outside the feed's state
// because ApplyWindowEvents also works without a window.
bool s_MouseTouchDown = false;
// The mouse's finger on the view kit's window (apart from the input file's fingers).
constexpr int kWindowFeedMouseFinger = 2001;

// The left mouse button is finger 1 of the touch table (slot 0 while no other finger is down), at
// the pointer measured from the top-left corner as the view measures touches.
void AddMouseTouch(InputFeedLine& line, int phase, float x, float y)
{
    float width = 0.0F;
    float height = 0.0F;
    const PlayerLoopServices& loop = GetPlayerLoopServices();
    // Without the screen's height y cannot be turned over, so the touch is dropped; the caller
    // still makes the mouse changes.
    if (loop.getScreenSize == nullptr || !loop.getScreenSize(&width, &height))
        return;
    if (phase == kTouchBegan)
        s_MouseTouchDown = true;
    else if (phase == kTouchEnded)
    {
        // A release whose press made no touch must not end a finger that never began.
        if (!s_MouseTouchDown)
            return;
        s_MouseTouchDown = false;
    }
    PlatformFeedChange touch;
    touch.kind = PlatformFeedChange::kTouch;
    touch.finger = 1;
    touch.phase = phase;
    touch.values[0] = x;
    // Turns the bottom-up mouse row into a top-down one: with a height of 48, y 42 becomes 5 and y
    // 0 becomes 47, the last row.
    touch.values[1] = height - 1.0F - y;
    line.platformChanges.push_back(touch);
    // The view kit's window gets the same finger, in its points.
    if (UIWindow* window = UIWindow::GetKeyWindow(); window != nullptr && width > 0.0F && height > 0.0F)
    {
        const UISize points = window->GetBounds().size;
        // Scales pixels to the window's points: x 100 on a screen 640 wide becomes 50 when the
        // bounds are 320 wide. SendTouch runs at once, while the touch table's change waits until
        // the line is applied.
        const UIPoint at {x * points.width / width, (height - 1.0F - y) * points.height / height};
        window->SendTouch(kWindowFeedMouseFinger, phase == kTouchBegan ? kUITouchPhaseBegan : phase == kTouchEnded ? kUITouchPhaseEnded : kUITouchPhaseMoved,
                          at);
    }
}

void WindowFrameStart()
{
    WindowFeedState* feed = s_Feed.get();
    if (feed != nullptr)
    {
        feed->events.clear();
        feed->window.PollEvents(feed->events);
        // The events are applied before the replaced entry runs, so that its frame-start work
        // already sees this frame's input.
        if (InputManager* input = GetInputManager())
            ApplyWindowEvents(feed->events, *input);
    }
    if (feed != nullptr && feed->previousFrameStart != nullptr)
        feed->previousFrameStart();
    else if (InputManager* input = GetInputManager())
        input->ProcessFrameStart();
}

// Shows the frame once the device and the shell presented it (the shell draws the window's
// overlay over the frame as it presents); the back buffer keeps its colour after the present.
void WindowPresent()
{
    WindowFeedState* feed = s_Feed.get();
    if (feed != nullptr && feed->previousPresent != nullptr)
        feed->previousPresent();
    if (feed != nullptr && IsGfxDevice())
    {
        DisplaySurface* surface = GetGfxDisplaySurface();
        const int width = surface != nullptr ? surface->GetWidth() : 0;
        const int height = surface != nullptr ? surface->GetHeight() : 0;
        if (width > 0 && height > 0)
        {
            // Four bytes a pixel, so 64 x 48 takes 12,288. The factors are widened before the
            // multiplication to keep it from overflowing an int, and the bytes need no clearing
            // because the read-back fills them.
            feed->frame.resize_uninitialized(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
            surface->BindBackBuffer();
            // A failed read-back skips the window's present, so stale or unset bytes are not
            // shown; either failure leads to the one warning.
            const bool shown = GetGfxDevice().ReadPixels(0, 0, width, height, feed->frame.data()) &&
                               feed->window.Present(feed->frame.data(), width, height, true);
            if (!shown && !feed->reportedPresentFailure)
            {
                feed->reportedPresentFailure = true;
                ORVEL_WARNING("The frame could not be shown in the window: %s", feed->window.GetError().c_str());
            }
        }
    }
}
} // namespace

void ApplyWindowEvents(const std::vector<WindowEvent>& events, InputManager& input)
{
    // Each event goes through the input file's changes one at a time, so that the order of
    // presses, moves and releases within a frame is kept.
    InputFeedLine line;
    // Both lists are emptied after use, because a close applies the line in mid-loop and the final
    // call would otherwise repeat its changes.
    auto apply = [&line, &input] {
        ApplyInputFeedLine(line, input);
        line.changes.clear();
        line.platformChanges.clear();
    };
    for (const WindowEvent& event : events)
    {
        InputFeedChange change;
        switch (event.type)
        {
        case WindowEvent::kKeyDown:
        case WindowEvent::kKeyUp:
            change.kind = event.type == WindowEvent::kKeyDown ? InputFeedChange::kKeyDown : InputFeedChange::kKeyUp;
            change.key = event.key;
            line.changes.push_back(change);
            break;
        case WindowEvent::kMouseDown:
        case WindowEvent::kMouseUp:
            if (event.button == 0)
                AddMouseTouch(line, event.type == WindowEvent::kMouseDown ? kTouchBegan : kTouchEnded, event.x, event.y);
            // The position goes in ahead of the button, so that the press or release is seen where
            // it happened even if no move event came before it.
            change.kind = InputFeedChange::kMousePosition;
            change.values[0] = event.x;
            change.values[1] = event.y;
            line.changes.push_back(change);
            // A button beyond the manager's range still moves the pointer but presses no key,
            // since kKeyMouse0 plus its number would name some other key.
            if (event.button >= 0 && event.button < kMouseButtonCount)
            {
                change = {};
                change.kind = event.type == WindowEvent::kMouseDown ? InputFeedChange::kKeyDown : InputFeedChange::kKeyUp;
                change.key = kKeyMouse0 + event.button;
                line.changes.push_back(change);
            }
            break;
        case WindowEvent::kMouseMove:
            // Moves with the button up are hovering, which a finger cannot do, so they change the
            // mouse position alone.
            if (s_MouseTouchDown)
                AddMouseTouch(line, kTouchMoved, event.x, event.y);
            change.kind = InputFeedChange::kMousePosition;
            change.values[0] = event.x;
            change.values[1] = event.y;
            line.changes.push_back(change);
            break;
        case WindowEvent::kMouseWheel:
            change.kind = InputFeedChange::kWheel;
            change.values[0] = event.wheel;
            line.changes.push_back(change);
            break;
        case WindowEvent::kText:
            change.kind = InputFeedChange::kText;
            change.text = event.text;
            line.changes.push_back(change);
            break;
        case WindowEvent::kClose:
            // What was collected before the close is applied before the quit request is set;
            // events after it start on an empty line.
            apply();
            input.m_QuitRequested = true;
            break;
        }
    }
    apply();
}

bool StartWindowFeed(int width, int height)
{
    // A running feed has to go first: otherwise WindowFrameStart would be saved as its own
    // previous entry and call itself without end.
    StopWindowFeed();
    // Held locally until the window is open, so a failed open returns with the loop's entries
    // untouched and the state freed.
    auto feed = std::make_unique<WindowFeedState>();
    if (!feed->window.Open("Orvel player", width, height))
    {
        PrintToConsole("No display: running headless (%s)\n", feed->window.GetError().c_str());
        return false;
    }
    PrintToConsole("Orvel player: showing the frames in a %dx%d window (%s)\n", width, height,
                   feed->window.GetDriverName().c_str());
    PlayerLoopServices& loop = GetPlayerLoopServices();
    feed->previousFrameStart = loop.inputProcessFrameStart;
    loop.inputProcessFrameStart = &WindowFrameStart;
    feed->previousPresent = loop.devicePresent;
    loop.devicePresent = &WindowPresent;
    // Missing controllers are only reported; the window is useful without them.
    if (!feed->window.OpenGameControllers())
        PrintToConsole("Orvel player: no game controllers (%s)\n", feed->window.GetError().c_str());
    s_Feed = std::move(feed);
    return true;
}

int ReadWindowGameControllers(GameControllerState* out, int maxCount)
{
    // Also keeps a negative count from becoming a huge size in the cast below.
    if (s_Feed == nullptr || maxCount <= 0)
        return 0;
    std::vector<WindowGameController> pads(static_cast<size_t>(maxCount));
    const int count = s_Feed->window.ReadGameControllers(pads.data(), maxCount);
    for (int i = 0; i < count; ++i)
    {
        const WindowGameController& pad = pads[static_cast<size_t>(i)];
        GameControllerState& state = out[i];
        // Starts from the defaults, so that fields the window's pad does not supply keep nothing
        // from an earlier read.
        state = GameControllerState();
        state.extended = true;
        state.leftStick[0] = pad.leftStick[0];
        state.leftStick[1] = pad.leftStick[1];
        state.rightStick[0] = pad.rightStick[0];
        state.rightStick[1] = pad.rightStick[1];
        state.up = pad.up;
        state.right = pad.right;
        state.down = pad.down;
        state.left = pad.left;
        state.buttonA = pad.buttonA;
        state.buttonB = pad.buttonB;
        state.buttonX = pad.buttonX;
        state.buttonY = pad.buttonY;
        state.leftShoulder = pad.leftShoulder;
        state.rightShoulder = pad.rightShoulder;
        state.leftTrigger = pad.leftTrigger;
        state.rightTrigger = pad.rightTrigger;
        state.pausePresses = pad.startPresses;
    }
    return count;
}

void StopWindowFeed()
{
    if (s_Feed == nullptr)
        return;
    PlayerLoopServices& loop = GetPlayerLoopServices();
    // An entry is put back only while it is still the feed's own; one installed over it later
    // stays.
    if (loop.inputProcessFrameStart == &WindowFrameStart)
        loop.inputProcessFrameStart = s_Feed->previousFrameStart;
    if (loop.devicePresent == &WindowPresent)
        loop.devicePresent = s_Feed->previousPresent;
    // Comes after the entries are restored, as the saved pointers live in this state.
    s_Feed.reset();
    // A button held while the window closes sends no release here, and the next window must not
    // take its first moves for a drag.
    s_MouseTouchDown = false;
}

bool IsWindowFeedRunning() { return s_Feed != nullptr; }
