#pragma once
// The script side of screenshots: the internal call behind the managed
// Application.CaptureScreenshot(filename) and (filename, superSize)
// (Managed/Engine/Application.Screenshots.cs). The shell adds the table with AddInternalCallTable
// before the runtime starts.
//
// A script names a file inside the documents folder: an absolute name or one with a ".." part is
// refused (reported), so no script can make the player write elsewhere.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Class::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetScreenshotInternalCalls();
