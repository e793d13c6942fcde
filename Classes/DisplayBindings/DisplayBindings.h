#pragma once
// The script side of the displays: the internal calls behind the managed Display's sizes, render
// buffers, rendering resolution and activation (Managed/Engine/Display.Rendering.cs), over the
// display function interface of Classes/Orvel/DisplayManager.h. The shell adds the table with
// AddInternalCallTable before the runtime starts.
//
// A managed display carries its screen's native pointer as the display list handed it
// (UpdateDisplayListInScripts). The bodies find the connection by that pointer and never read
// through it, so the handle of a screen disconnected since is simply no display (nothing written);
// a zero handle, the placeholder the managed list holds before the first list arrives, stands for
// the main screen.
//
// Main thread only.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Class::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetDisplayInternalCalls();
