#pragma once
// The internal calls behind the managed "Time" class: the game time and its delta of the active
// time record (the fixed-step record while the fixed steps run, else the frame's), the time scale
// and the real time since start-up, read from and written to the time manager.
//
// Without a time manager the readings are 0 and the scale is not stored. A scale outside 0..100
// (or NaN) is refused by the time manager with "Time.timeScale is out of range. Needs to be
// between 0 and 100." and the scale stays as it was.
//
// Main thread only.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Time::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetTimeInternalCalls();
