/*
 * Steers one frame's root delta towards a requested world pose for a body part.
 * CorrectDeltaTowardsTarget predicts the part with PredictTargetX, turns the delta by a share of
 * the rotation error cut down by ScaleRotation, then predicts again and shifts the translation.
 * Only deltaX is written, and no state is kept between calls.
 */
#include "Runtime/Animator/TargetMatching.h"

#include <cmath>

namespace tarvok::animation
{
math::float4 ScaleRotation(const math::float4& q, float k)
{
    // q and -q are the same rotation; a non-negative w keeps the half angle within 90 degrees.
    math::float4 r = q.w < 0.0f ? -q : q;
    const float sinHalf = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    if (sinHalf < 1e-8f)
        return math::quatIdentity();
    // The angle does not depend on q's length, and dividing by sinHalf makes the result unit. A
    // 90-degree turn with k 0.5 has half 45 and scaledHalf 22.5, so 45 degrees come back.
    const float half = std::atan2(sinHalf, r.w);
    const float scaledHalf = half * k;
    const float axisScale = std::sin(scaledHalf) / sinHalf;
    return math::float4(r.x * axisScale, r.y * axisScale, r.z * axisScale, std::cos(scaledHalf));
}

math::xform PredictTargetX(const math::xform& avatarX, const math::xform& deltaX, const math::xform& targetX,
                           float scale)
{
    math::xform scaledDelta = deltaX;
    scaledDelta.t = deltaX.t * scale;
    return math::xformMul(math::xformMul(avatarX, scaledDelta), targetX);
}

void CorrectDeltaTowardsTarget(const math::xform& avatarX, math::xform& deltaX, const math::xform& targetX,
                               float scale, const TargetMatchGoal& goal, float progress)
{
    const float p = progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
    if (p == 0.0f)
        return;
    const math::float4 avatarInverse = math::quatConj(math::normalize(avatarX.q));

    const float turnShare = p * goal.m_RotationWeight;
    if (turnShare > 0.0f)
    {
        const math::xform predicted = PredictTargetX(avatarX, deltaX, targetX, scale);
        const math::float4 error = math::quatMul(goal.m_Rotation, math::quatConj(math::normalize(predicted.q)));
        const math::float4 turn = ScaleRotation(error, turnShare);
        // Restates the world turn in the avatar's frame, so that avatar · localTurn · delta equals
        // turn · avatar · delta.
        const math::float4 localTurn = math::quatMul(math::quatMul(avatarInverse, turn), math::normalize(avatarX.q));
        deltaX.q = math::normalize(math::quatMul(localTurn, deltaX.q));
    }

    const math::xform predicted = PredictTargetX(avatarX, deltaX, targetX, scale);
    math::float4 error = (goal.m_Position - predicted.t) * goal.m_PositionWeight;
    error.w = 0.0f;
    math::float4 local = math::quatMulVec(avatarInverse, error * p);
    // A zero scale lane cannot be moved along: it takes no correction rather than an infinity.
    const math::float4 divisor = avatarX.s * scale;
    for (int lane = 0; lane < 3; ++lane)
        local[lane] = divisor[lane] != 0.0f ? local[lane] * math::rcp_est(divisor[lane]) : 0.0f;
    local.w = 0.0f;
    deltaX.t = deltaX.t + local;
    deltaX.t.w = 0.0f;
}
} // namespace tarvok::animation
