/*
 * Keeps one clipboard text behind a mutex and passes reads and writes to installed handlers when
 * there are any. The handlers and the fallback text share one state object, so each call sees a
 * complete handler table.
 */
#include "Runtime/Core/Clipboard.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Mutex.h"

namespace
{
struct ClipboardState
{
    Mutex mutex;
    ClipboardHandlers handlers;
    std::string text;
};

// Never destroyed, so a copy made during process exit still finds it.
ClipboardState& GetClipboardState()
{
    static ClipboardState* s_State = new ClipboardState();
    return *s_State;
}
} // namespace

std::string GetClipboardText()
{
    ClipboardState& state = GetClipboardState();
    Mutex::AutoLock lock(state.mutex);
    // The handler runs with the mutex held, so another thread cannot swap the table until it
    // returns.
    return state.handlers.getText != nullptr ? state.handlers.getText() : state.text;
}

void SetClipboardText(std::string_view text)
{
    ClipboardState& state = GetClipboardState();
    Mutex::AutoLock lock(state.mutex);
    // A handled text is not copied to state.text.
    if (state.handlers.setText != nullptr)
        state.handlers.setText(std::string(text));
    else
        state.text.assign(text);
}

void SetClipboardHandlers(const ClipboardHandlers& handlers)
{
    ClipboardState& state = GetClipboardState();
    Mutex::AutoLock lock(state.mutex);
    if ((handlers.getText == nullptr) != (handlers.setText == nullptr))
    {
        ORVEL_ERROR("SetClipboardHandlers: both handlers are needed (or neither); keeping the in-process clipboard");
        state.handlers = ClipboardHandlers();
        return;
    }
    state.handlers = handlers;
}
