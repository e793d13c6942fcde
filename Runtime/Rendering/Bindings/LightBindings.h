#pragma once
// The script side of the Light component: the internal calls behind the managed Light's
// properties (Managed/Engine/Light.cs). The shell adds the table with AddInternalCallTable before
// the runtime starts.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Light::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetLightInternalCalls();
