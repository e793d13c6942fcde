#pragma once
// The script side of the animation clip, of its events (Managed/Engine/AnimationEvent.cs: a handle
// of the engine's event record, AnimationEvents.h) and of the curve editing operations
// (Managed/Engine/AnimationClip.cs, AnimationCurve.Editing.cs). The shell adds the table with
// AddInternalCallTable before the runtime starts.

#include "Runtime/Mono/MonoRuntime.h"

// The table ({"OrvelEngine.AnimationClip::Method", "OrvelEngine.AnimationEvent::Method" and
// "OrvelEngine.AnimationCurve::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetAnimationClipInternalCalls();
