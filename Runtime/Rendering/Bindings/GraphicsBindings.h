#pragma once
// The internal calls behind the managed Graphics class's blits (Managed/Engine/Graphics.cs):
// "OrvelEngine.Graphics::Blit" (the built-in copy) and "OrvelEngine.Graphics::Internal_BlitMaterial"
// (a material's pass, or all of them). The shell adds the table with AddInternalCallTable before
// the runtime starts.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Class::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetGraphicsInternalCalls();
