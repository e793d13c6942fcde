#pragma once
// The correction that target matching lays on a frame's root delta: a body part (the root, the
// body or a goal) is predicted where it will be at the match's target time, and the root delta of
// this frame is turned and moved by the fraction `progress` of what separates that prediction from
// the requested target, so that the part reaches the target over the frames that remain.
//
// With A the body transform before this frame (AvatarMemory::m_AvatarX), D the frame's root delta
// (MotionOutput::m_DX, its translation in units the human scale multiplies, as IntegrateRootMotion
// applies it) and T the part's transform at the target time relative to the body after this frame
// (MotionOutput::m_TargetX, translation already scaled):
//   A' = A · D (with D's translation times the scale), W = A' · T;
//   r = Q* · W.q⁻¹, turned by scaled(r, progress · rotation weight) in the world:
//       D.q = normalise((A.q⁻¹ · scaled(r, k) · A.q) · D.q);
//   then, with W taken again from the turned delta, e = (P* − W.t) ∘ position weights and
//       D.t += A.q⁻¹ rotating (progress · e) ⊘ (A.s · scale).
// The turn is applied first because it swings the part's offset; at progress 1 with full weights
// the part lands on the target. Pure arithmetic: no allocation, any thread.

#include "Runtime/Animator/Foundation/TarvokMath.h"

namespace tarvok::animation
{
struct TargetMatchGoal
{
    math::float4 m_Position;                          // P*, w ignored
    math::float4 m_Rotation = math::quatIdentity();   // Q*
    math::float4 m_PositionWeight{1.0f, 1.0f, 1.0f, 0.0f};
    float m_RotationWeight = 0.0f;
};

// q raised to the power k (the part of its turn that k is, about the same axis), taken the
// short way round; k 0 gives the identity, k 1 the rotation itself.
math::float4 ScaleRotation(const math::float4& q, float k);

// Where the part lies in the world after this frame: (A · D) · T with D's translation scaled.
math::xform PredictTargetX(const math::xform& avatarX, const math::xform& deltaX, const math::xform& targetX,
                           float scale);

// Corrects deltaX towards the goal by progress (clamped to [0, 1]).
void CorrectDeltaTowardsTarget(const math::xform& avatarX, math::xform& deltaX, const math::xform& targetX,
                               float scale, const TargetMatchGoal& goal, float progress);
} // namespace tarvok::animation
