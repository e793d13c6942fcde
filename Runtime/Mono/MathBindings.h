#pragma once
// The internal calls of the managed maths types (Vector3, Quaternion, Matrix4x4) for their costlier
// operations, over the engine's own maths (RotationMath.h), and the player's no-op Gizmos calls
// (gizmos are drawn by an editor only). Value types arrive by reference and results leave through
// an out record.

#include "Runtime/Mono/MonoRuntime.h"

ScriptingInternalCallTable GetMathInternalCalls();
