#pragma once
// The script side of the Projector component: the internal calls behind the managed Projector's
// properties (Managed/Engine/Projector.cs). The shell adds the table with AddInternalCallTable
// before the runtime starts.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Projector::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetProjectorInternalCalls();
