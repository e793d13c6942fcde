#pragma once
// The script side of the screen-space GUI elements: the internal calls behind the managed
// GUILayer's hit test, the GUITexture's colour, texture, pixel inset and borders
// (Managed/Engine/GUILayer.cs, GUITexture.cs), and the game objects' and components' guiElement
// and guiTexture getters. The shell adds the table with AddInternalCallTable before the runtime
// starts.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Class::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetGUIInternalCalls();
