#pragma once
// InputEvent: one GUI input event (a press, a release, a move or a drag of the pointer, or none),
// and InputEventQueue, the events waiting for the GUI's next event pass. The shell's touch input
// posts the pointer events it emulates from touches; the GUI takes them in order, oldest first.
//
// Main thread only.

#include <cstdint>
#include <deque>
#include <string>

struct InputEvent
{
    enum Type : int
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kLayout = 8,
        kDragUpdated = 9,
        kDragPerform = 10,
        kIgnore = 11, // no event; never queued
        kUsed = 12,   // a control consumed the event
    };

    int type = kIgnore;
    float mousePosition[2] = {0.0F, 0.0F}; // pixels, origin at the top left
    float delta[2] = {0.0F, 0.0F};
    int button = 0;
    int modifiers = 0;
    float pressure = 0.0F;
    int clickCount = 0;
    uint16_t character = 0;
    uint16_t keycode = 0;
    // Owned; a copy duplicates it.
    std::string commandName;
};

class InputEventQueue
{
public:
    // Appends a copy; an event of type kIgnore is not queued.
    void Push(const InputEvent& event);
    // Copies the oldest event into out and removes it; false (out untouched) when there is none.
    bool TakeOldest(InputEvent& out);
    bool PopEvent(InputEvent& out) { return TakeOldest(out); }
    int GetCount() const { return static_cast<int>(m_Events.size()); }
    int GetSize() const { return GetCount(); }
    // The event at index, oldest first (the GUI's per-frame walk leaves the queue as it is).
    const InputEvent& Get(int index) const { return m_Events[static_cast<size_t>(index)]; }
    void Clear() { m_Events.clear(); }

private:
    std::deque<InputEvent> m_Events;
};

// The process's queue.
InputEventQueue& GetInputEventQueue();
