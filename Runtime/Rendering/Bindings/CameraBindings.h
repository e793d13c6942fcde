#pragma once
// The script side of the cameras and the render manager: the internal calls behind the managed
// Camera (Managed/Engine/Camera.cs, Camera.Settings.cs): its projection and clear settings, pixel
// rect, target texture, matrices, point conversions and rays, the main and current cameras, the
// camera list, renders on demand and CopyFrom; and the link between the script behaviours and the
// render manager's OnRenderObject list. The shell adds the table with AddInternalCallTable before
// the runtime starts and registers the hooks with the graphics.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Class::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetCameraInternalCalls();

// Script behaviours whose script has "OnRenderObject" link themselves into the render manager's
// list (the list exists while the manager does), and the manager calls them through
// MonoBehaviour::CallOnRenderObject; those whose script has "OnRenderImage" join their camera's
// image filters (the script runtime's camera module). UnregisterCameraScriptHooks takes the links
// away again.
void RegisterCameraScriptHooks();
void UnregisterCameraScriptHooks();
