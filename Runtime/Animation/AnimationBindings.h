#pragma once
// The script side of the legacy Animation component and its AnimationState wrappers
// (Managed/Engine/Animation.cs, AnimationState.cs). The shell adds the table with
// AddInternalCallTable before the runtime starts.

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Services/ScriptingTypes.h"

class AnimationState;

// The table ({"OrvelEngine.Animation::Method" and "OrvelEngine.AnimationState::Method", function});
// lives as long as the process.
ScriptingInternalCallTable GetAnimationInternalCalls();

// The state's managed wrapper, made on first use and kept until the state is destroyed; null for a
// null state or while the engine module holds no AnimationState class.
ScriptingObjectPtr GetOrCreateAnimationStateWrapper(AnimationState* state);
// The state a wrapper points at; null for a null wrapper or a state that is gone.
AnimationState* AnimationStateFromWrapper(ScriptingObjectPtr wrapper);
