#pragma once
// The managed AnimationCurve (Managed/Engine/AnimationCurve.cs) is a handle: its first field,
// m_Ptr, holds the native curve that its constructor makes (Init) and its finalizer frees
// (Cleanup); every other member reads or changes that curve through the internal calls of this
// table. The script-field passes copy script fields of type AnimationCurve out of and into the
// same native curve (Serialization/ScriptFieldValues.cpp). The editing calls that smooth tangents
// (AddKey, MoveKey, SmoothTangents) belong to the animation clips' table
// (Runtime/Animation/AnimationClipBindings.cpp) and reach the curve with GetRef like these.
//
// Managed wrap-mode numbers: 2 repeat, 4 ping-pong, 8 clamp when read; when written 2 and 4 as
// read and every other value clamp (the core curve's SetPreInfinity / GetPreInfinity).

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Services/ScriptingTypes.h"

template <class T> class AnimationCurveTpl;
using AnimationCurve = AnimationCurveTpl<float>;

// The native curve of a managed curve: null for a null object, an object that is not an
// OrvelEngine.AnimationCurve, or one whose curve was never made or is freed.
AnimationCurve* GetScriptAnimationCurve(ScriptingObjectPtr wrapper);
// The same, giving a managed curve without one a new empty curve first; null only for a null
// object or one that is not a managed curve.
AnimationCurve* GetOrCreateScriptAnimationCurve(ScriptingObjectPtr wrapper);
// Once no managed code runs any more (the scripting runtime's end): frees every native curve a
// managed curve still holds (their finalizers will not run) and clears those curves' m_Ptr.
void FreeScriptAnimationCurvesHeldByWrappers();
// The number of native curves managed curves hold now (for tests and leak checks).
int GetScriptAnimationCurveCount();

// {"OrvelEngine.AnimationCurve::Method", function}: Init, Cleanup, Evaluate, AddKey_Internal,
// RemoveKey, length, SetKeys, GetKey_Internal, GetKeys and the wrap modes. InitializeMonoRuntime
// adds it with this subsystem's own table, so that every program that runs scripts can make curves.
ScriptingInternalCallTable GetAnimationCurveInternalCalls();
