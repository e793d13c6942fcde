#pragma once
// The internal calls behind the managed "Input" class and Application.Quit / CancelQuit: the
// input manager's keys, mouse, axes and quit flag, read and written by scripts. The shell adds the
// table before the script runtime starts (RegisterInputInternalCalls); each entry names its
// managed method as the runtime does ("OrvelEngine.Input::GetAxis").
//
// Wrong arguments become managed exceptions: a key code outside 0..569 raises OrvelException
// "Invalid KeyCode enum.", a key name that is not in the key table raises ArgumentException
// "Unknown key name '<name>'"; GetTouch of an index outside the touch snapshot raises
// OrvelException "Index out of bounds.". The pointer, the acceleration, a touch and the
// gyroscope's attitude (Gyroscope.attitude_Internal; this player has one gyroscope, index 0) are
// returned by value. An axis name that no axis has reads as 0 (and its buttons
// as not pressed) without an error. Without an input manager every query reads as nothing
// pressed; the quit calls then keep the stand-in flag (GetInputQuitRequested).
//
// Main thread only (scripts run there).

#include "Runtime/Mono/MonoRuntime.h"

// The table (its array lives for the process).
ScriptingInternalCallTable GetInputInternalCalls();
// Adds the table to the runtime's internal calls (registered at once when the runtime runs).
void RegisterInputInternalCalls();
