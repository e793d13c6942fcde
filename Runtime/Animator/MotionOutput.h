#pragma once
// The motion record of an evaluation (what one clip, one leaf or one layer contributes to the body's
// movement) and the helpers that copy and blend such records when leaves and layers are combined.
//
// CopyMotionOutput and BlendMotionOutputs select the same parts: m_DX and m_GravityWeight when the
// motion flag is set, or the human flag with the mask's root bit; the motion start, stop and X with
// the motion flag; with the human flag the previous root and feet when the mask holds both legs'
// muscles, and m_TargetX with the root bit.

#include "Runtime/Animator/Foundation/TarvokMath.h"
#include "Runtime/Animator/HumanPoseMask.h"

namespace tarvok::animation
{
struct alignas(16) MotionOutput
{
    math::xform m_DX;
    math::xform m_MotionX;
    math::xform m_MotionStartX;
    math::xform m_MotionStopX;
    math::xform m_PrevRootX;
    math::xform m_PrevLeftFootX;
    math::xform m_PrevRightFootX;
    math::xform m_TargetX;
    float m_GravityWeight = 0.0f;
};

// Every xform the identity, m_GravityWeight 0.
void InitMotionOutput(MotionOutput& motion);

void CopyMotionOutput(MotionOutput& destination, const MotionOutput& source, bool motion, bool human,
                      const human::HumanPoseMask& mask);

// The weighted blend of count records. Rotations are summed in one hemisphere (a source whose
// rotation points away from the running sum is added negated); a total weight below 1 is filled
// with the identity rotation before the sum is normalised; scales are not blended (they stay 1).
// Unselected parts are left at translation 0, rotation (0, 0, 0, 0), scale 1.
void BlendMotionOutputs(MotionOutput& destination, const MotionOutput* const* sources, const float* weights, int count,
                        bool motion, bool human, const human::HumanPoseMask& mask);

// x composed with the scaled inverse of reference, its rotation normalised. The scale reciprocals
// are clamped to ±3.4028235e38, so a zero scale gives the largest float instead of infinity.
math::xform XformMulInverse(const math::xform& x, const math::xform& reference);

// 1/x per lane through the estimate, clamped to ±3.4028235e38 (0 gives the largest float).
math::float4 rcp_clamped(const math::float4& x);
} // namespace tarvok::animation
