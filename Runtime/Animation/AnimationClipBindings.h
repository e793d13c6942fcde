#pragma once
// The script side of the animation clip and of the curve editing operations
// (Managed/Engine/AnimationClip.cs, AnimationCurve.Editing.cs). The shell adds the table with
// AddInternalCallTable before the runtime starts.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.AnimationClip::Method" and "OrvelEngine.AnimationCurve::Method",
// function}); lives as long as the process.
ScriptingInternalCallTable GetAnimationClipInternalCalls();
