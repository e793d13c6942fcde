#pragma once
// The script side of the transform's placement: its world position (Managed/Engine/Transform.cs),
// local position, rotation and Euler angles, and its children (Managed/Engine/Transform.Local.cs). The shell adds the table with
// AddInternalCallTable before the runtime starts.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Transform::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetTransformInternalCalls();
