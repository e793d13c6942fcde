#pragma once
// The player loop's mouse-event entry: once per frame it calls the managed
// SendMouseEvents.DoSendMouseEvents (found by the script manager's common classes) with whether
// the GUI took the mouse and whether cameras that render into textures are skipped. Without a
// script manager or that method the entry does nothing; an exception it throws is logged.
//
// Main thread only.

// Fills the loop's sendMouseEvents entry.
void InstallMouseEventDispatch();
