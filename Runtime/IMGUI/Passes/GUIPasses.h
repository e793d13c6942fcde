#pragma once
// GUIPasses: the GUI's passes over the behaviours with OnGUI, until the native GUI manager takes
// them over. It is the script runtime's GUI module (IScriptGUIModule: the clip stack and the
// behaviour's own GUI state around each OnGUI) and keeps the list of behaviours with OnGUI. Each
// queued input event runs a layout pass and then the event's pass; each frame ends with a layout
// pass and a repaint pass (PlayerLoopServices::repaintGUI). A pass makes the master event current,
// writes the event into it and calls DoGUI on every active and enabled behaviour in list order; an
// input event that a behaviour used goes no further. The clip stack's base is the screen rectangle
// the screen-size function gives.
//
// The passes of the last frame are kept with what their controls drew (GUIDrawList), for reports.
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

    // A layout pass then the event's pass; true when a behaviour used the event.
    static bool DispatchEvent(const InputEvent& event);
    // Every queued input event in order (the loop's GUI event step).
    static void DispatchQueuedEvents();
    // The frame's layout and repaint passes.
    static void Repaint();
    // Whether the last input event reached a behaviour that used it.
    static bool WasLastMouseEventUsed();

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
