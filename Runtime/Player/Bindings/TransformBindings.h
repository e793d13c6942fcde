#pragma once
// The script side of the transform: placement in local and world space, the hierarchy, point and
// direction conversions, turns and the changed flag (Managed/Engine/Transform*.cs). The shell adds the table with
// AddInternalCallTable before the runtime starts.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Transform::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetTransformInternalCalls();
