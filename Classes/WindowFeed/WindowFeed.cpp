#include "Classes/WindowFeed/WindowFeed.h"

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
#include "Runtime/Player/PlayerLoop.h"

namespace
{
struct WindowFeedState
{
    Window window;
    std::vector<WindowEvent> events;
    dynamic_array<uint8_t> frame {kMemTempAlloc};
    bool reportedPresentFailure = false;
    void (*previousFrameStart)() = nullptr;
    void (*previousPresent)() = nullptr;
};

std::unique_ptr<WindowFeedState> s_Feed;

void WindowFrameStart()
{
    WindowFeedState* feed = s_Feed.get();
    if (feed != nullptr)
    {
        feed->events.clear();
        feed->window.PollEvents(feed->events);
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
            feed->frame.resize_uninitialized(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
            surface->BindBackBuffer();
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
    auto apply = [&line, &input] {
        ApplyInputFeedLine(line, input);
        line.changes.clear();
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
            change.kind = InputFeedChange::kMousePosition;
            change.values[0] = event.x;
            change.values[1] = event.y;
            line.changes.push_back(change);
            if (event.button >= 0 && event.button < kMouseButtonCount)
            {
                change = {};
                change.kind = event.type == WindowEvent::kMouseDown ? InputFeedChange::kKeyDown : InputFeedChange::kKeyUp;
                change.key = kKeyMouse0 + event.button;
                line.changes.push_back(change);
            }
            break;
        case WindowEvent::kMouseMove:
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
            apply();
            input.m_QuitRequested = true;
            break;
        }
    }
    apply();
}

bool StartWindowFeed(int width, int height)
{
    StopWindowFeed();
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
    s_Feed = std::move(feed);
    return true;
}

void StopWindowFeed()
{
    if (s_Feed == nullptr)
        return;
    PlayerLoopServices& loop = GetPlayerLoopServices();
    if (loop.inputProcessFrameStart == &WindowFrameStart)
        loop.inputProcessFrameStart = s_Feed->previousFrameStart;
    if (loop.devicePresent == &WindowPresent)
        loop.devicePresent = s_Feed->previousPresent;
    s_Feed.reset();
}

bool IsWindowFeedRunning() { return s_Feed != nullptr; }
