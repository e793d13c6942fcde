#pragma once
// The script side of the animator (Managed/Engine/Animator.cs): parameters by name, Play, the
// state and transition queries, the IK goals and look-at, target matching, the bone transforms,
// the root motion delta, speed, culling mode and controller. Each body calls the animator's
// operation one to one; a parameter call that fails reports the kind with the parameter's name.
// The shell adds the table with AddInternalCallTable before the runtime starts.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.Animator::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetAnimatorInternalCalls();
