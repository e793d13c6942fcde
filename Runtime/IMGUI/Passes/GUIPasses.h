#pragma once
// GUIPasses: the GUI manager. It is the script runtime's GUI module (IScriptGUIModule: the clip
// stack and the behaviour's object GUI state around each OnGUI) and keeps the list of behaviours
// with OnGUI. Every event goes through the behaviours once: behaviours without automatic layout
// are called at once; the others get a layout pass first (with the windows' layout pass), are then
// sorted by the GUI depth they left (stable: equal depths keep the order they were added in), and
// receive the event front to back (lowest depth first) until one uses it, the windows taking their
// turn before the first behaviour of depth 1 or more. The repaint of each frame is made from the
// newest input event and goes back to front. A mouse-down that nothing used clears the keyboard
// focus; Tab and Shift+Tab move it over the focusable controls.
//
// The keyboard state (keyboard control, windows, named controls) survives from event to event and
// is lent to the GUI state for each event. The passes of the last frame are kept with what their
// controls drew (GUIDrawList), for reports.
//
// Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Rectf.h"
#include "Runtime/IMGUI/Events/InputEvent.h"
#include "Runtime/IMGUI/State/GUIDrawList.h"

class BehaviourList;

// One pass: the event type and what was drawn in it.
struct GUIPassRecord
{
    int eventType = 0;
    int behaviours = 0; // how many OnGUI ran
    std::vector<GUIDrawRecord> draws;
};

class GUIPasses
{
public:
    // Sets itself as the runtime's GUI module and the behaviours' GUI list (StartGUIPasses).
    static void Start(std::function<Rectf()> screen);
    // Leaves both; the list empties.
    static void Stop();
    static bool IsStarted();

    // One input event through the behaviours (layout pass first); true when it was used.
    static bool DispatchEvent(const InputEvent& event);
    // Every queued input event in order but mouse moves (the loop's GUI event step); the queue
    // stays as it is (the loop clears it at the end of the frame).
    static void DispatchQueuedEvents();
    // The frame's repaint (with its layout pass), made from the newest input event.
    static void Repaint();
    // Whether the last input event reached a behaviour that used it.
    static bool WasLastMouseEventUsed();
    // The real time (seconds) the text cursor flashes from; set at start.
    static void SetRealTimeSource(float (*realTime)());
    // The keyboard control the keyboard state keeps between events.
    static int GetKeyboardControl();
    // The windows the keyboard state holds (the modal one included).
    static int GetWindowCount();
    // Forgets the windows, the keyboard focus and the last event (Start and Stop do).
    static void ResetState();

    static BehaviourList& GetBehaviours();
    // The passes of the last frame: those from the end of the Repaint before it up to the end of
    // the last Repaint.
    static const std::vector<GUIPassRecord>& GetFramePasses();
    // The passes as text, one line per pass ("layout: 2 OnGUI") and one per draw under it
    // ("  button 'Play' (10, 20, 80, 24)").
    static std::string DescribeFramePasses();
    // How many passes ran since Start.
    static int GetPassCount();
};
