#pragma once
// The script side of the override controller (Managed/Engine/AnimatorOverrideController.cs). The
// shell adds the table with AddInternalCallTable before the runtime starts.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.AnimatorOverrideController::Method", function}); lives as long as the
// process.
ScriptingInternalCallTable GetAnimatorOverrideControllerInternalCalls();
