#pragma once
// The script side of the Skybox component: the internal calls behind the managed Skybox's material
// (Managed/Engine/Skybox.cs). The shell adds the table with AddInternalCallTable before the
// runtime starts.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Skybox::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetSkyboxInternalCalls();
