#pragma once
// Queries of an animator clip through its built-in curve slots (CurveSlots.h): whether it moves
// the body, how many curves it has, and the human pose its sampled values give.

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animator/Foundation/HumanPose.h"

namespace tarvok::animation
{
// True when any of the motion slots 0 to 6 has a curve.
bool ClipHasMotionCurves(const ClipMuscleConstant& clip);

// Streamed + dense + constant curves (0 for a constant without a clip).
uint32_t GetClipCurveCount(const ClipMuscleConstant& clip);

// Fills the pose's root, the goals' transforms, the body muscles and both hands' finger values
// from the clip's sampled values (one float per curve). A slot without a curve reads 0, a
// rotation's w 1; rotations are normalised. Goal scales and weights, the look-at and the motion
// slots are not touched. valueCount bounds the curve numbers read (a number past it reads as
// missing).
void HumanPoseFromClipValues(const ClipMuscleConstant& clip, const float* values, uint32_t valueCount,
                             human::HumanPose& pose);
// The same with the values in pairs of floats: curve c's value is values[2c].
void HumanPoseFromClipValuePairs(const ClipMuscleConstant& clip, const float* values, uint32_t valueCount,
                                 human::HumanPose& pose);
} // namespace tarvok::animation
