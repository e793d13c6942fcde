#pragma once
// The root motion of one playing clip: reading the clip's motion, root and goal transforms at a
// time, and, for one evaluation, the clip's motion record (the delta since the previous time, the
// current motion transform, the clip's start and stop) with the clip's root-motion options:
//
// - only the turn about the vertical axis of a motion counts (tilts are left in the pose);
// - keep-original options measure height, horizontal position and orientation from the clip's
//   start; m_Level raises the motion, m_OrientationOffsetY turns it (limited to ±180 degrees);
// - loop-blend options bake the start's orientation, height or horizontal position into the pose,
//   so the motion carries none of it;
// - a looping clip whose normalized time steps by more than half a cycle wrapped: the delta runs
//   through the clip's stop and start (forwards) or start and stop (backwards).
//
// Human clips add the pose in the motion frame, the height taken from the feet, the previous feet,
// the match target, the loop-pose correction and mirroring (EvaluateHumanClipMotion).
//
// Everything here works on the caller's records and allocates nothing. The read state's cursor
// moves through the times read: the previous time first, then the current time, then the target.

#include <cstdint>

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/Foundation/HumanPose.h"
#include "Runtime/Animator/MotionOutput.h"

namespace tarvok::animation
{
// What the clip driver hands the motion of one evaluated clip.
struct ClipMotionInput
{
    float m_NormalizedTime = 0.0f;
    float m_PreviousNormalizedTime = 0.0f;
    int32_t m_TargetIndex = 0; // 0 motion, 1 root, 2 left foot, 3 right foot, 4 left hand, 5 right hand
    float m_TargetNormalizedTime = 1.0f;
    uint8_t m_Reverse = 0;
    uint8_t m_Mirror = 0;
    float m_CycleOffset = 0.0f; // the playing state's; the clip's own is added
};

// The transform of the seven curves of the motion slots, the root slots or goal g's slots at the
// clip time (seconds): t = (x, y, z, 0), q the normalised rotation, s 1. A missing curve reads 0,
// a rotation's w 1; a constant without curves, or a goal outside 0 to 3, reads the identity.
void ReadClipMotionX(math::xform& out, const ClipMuscleConstant& clip, ClipReadState& state, float time);
void ReadClipRootX(math::xform& out, const ClipMuscleConstant& clip, ClipReadState& state, float time);
void ReadClipGoalX(math::xform& out, const ClipMuscleConstant& clip, ClipReadState& state, float time, int goal);

// The root motion of a generic clip into m_DX, m_MotionX, m_MotionStartX and m_MotionStopX. A clip
// without a "MotionT.x" curve gives identity m_DX and m_MotionX and leaves the start and stop.
void EvaluateGenericClipMotion(const ClipMuscleConstant& clip, const ClipMotionInput& input, MotionOutput& motion,
                               ClipReadState& state);

// Before the clip is sampled at the current time: m_PrevRootX and the two feet's m_PrevLeftFootX
// and m_PrevRightFootX at the previous time, as the clip holds them (the feet relative to the root).
void StoreClipPreviousRootAndFeet(const ClipMuscleConstant& clip, const ClipMotionInput& input, MotionOutput& motion,
                                  ClipReadState& state);

// After the clip is sampled into values at the current time: the clip's pose in its motion frame
// and m_DX, m_MotionX, the previous feet in the previous motion frame and the match target m_TargetX
// (m_MotionStartX, m_MotionStopX and m_GravityWeight are left alone). The pose's look-at, goal
// weights and goal scales are not written.
void EvaluateHumanClipMotion(const ClipMuscleConstant& clip, const ClipMotionInput& input, const ClipValueBuffer& values,
                             MotionOutput& motion, human::HumanPose& pose, ClipReadState& state);
} // namespace tarvok::animation
