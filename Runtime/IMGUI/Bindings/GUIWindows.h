#pragma once
// GUI windows: floating panels that scripts declare with GUI.Window in every pass and whose
// contents run in a managed callback. The window state (GUIState::Windows) remembers them between
// events; these operations declare them, route each event to the right one (the window under the
// mouse, the focused one, or the modal one), draw them back to front, move them when dragged and
// forget those that a layout pass no longer declares.
//
// Main thread only.

#include "Runtime/Core/Rectf.h"
#include "Runtime/Services/ScriptingTypes.h"

class GUIState;
struct GUIContent;
struct GUIWindow;

// Declares window id for this pass and returns where it stands: the given rect, or the window's
// own after a drag or MoveWindow. A second modal window is refused ("You cannot show two modal
// windows at once") and gets the given rect back.
Rectf GUIDoWindow(int id, const Rectf& rect, ScriptingObjectPtr function, const GUIContent& title, void* style, ScriptingObjectPtr skin,
                  bool forceRect, bool isModal);
// Inside a window function: presses in rect (window space) start a drag that moves the window.
// Outside one: "Dragwindow can only be called within a window callback".
void GUIDragWindow(const Rectf& rect);
// The windows' turn in an event (the GUI manager, and GUI.Internal_BeginWindows and
// Internal_EndWindows): BeginWindows gives input events to their window and sets the hover flag in
// the repaint; EndWindows draws them in the repaint and runs their layout pass. normalMode: no modal
// window takes part.
void GUIBeginWindows(GUIState& state, bool withClip, bool normalMode);
void GUIEndWindows(GUIState& state, bool normalMode);
void GUIRepaintModalWindow(GUIState& state);
// Lets go of the windows' function, skin and style (after every event but layout).
void GUIReleaseWindowReferences(GUIState& state);
