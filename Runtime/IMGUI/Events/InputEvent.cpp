/*
 * Holds waiting GUI events first in, first out: Push copies one in unless it is kIgnore, and
 * TakeOldest moves the front one out.
 */
#include "Runtime/IMGUI/Events/InputEvent.h"

void InputEventQueue::Push(const InputEvent& event)
{
    if (event.type == InputEvent::kIgnore)
        return;
    m_Events.push_back(event);
}

bool InputEventQueue::TakeOldest(InputEvent& out)
{
    if (m_Events.empty())
        return false;
    out = std::move(m_Events.front());
    m_Events.pop_front();
    return true;
}

InputEventQueue& GetInputEventQueue()
{
    static InputEventQueue s_Queue;
    return s_Queue;
}
