/*
 * Resets, copies and blends motion records, and expresses one xform relative to another. Copy and
 * blend choose their fields through the same three predicates, so a given motion flag, human flag
 * and mask select the same groups in both. The blend runs in three stages: clear the destination,
 * add up the weighted sources, then normalise the rotations, with the identity standing in for
 * weight missing below 1. The relative xform is built by multiplying with an inverse whose scale
 * reciprocals are kept finite.
 */
#include "Runtime/Animator/MotionOutput.h"

#include <cfloat>
#include <cmath>

namespace tarvok::animation
{
using math::float4;
using math::xform;

void InitMotionOutput(MotionOutput& motion)
{
    motion = MotionOutput();
}

namespace
{
bool SelectsDeltaX(bool motion, bool human, const human::HumanPoseMask& mask)
{
    return motion || (human && mask.test(0));
}

bool SelectsPreviousRootAndFeet(bool human, const human::HumanPoseMask& mask)
{
    return human && human::MaskIncludesPreviousRootAndFeet(mask);
}

bool SelectsTarget(bool human, const human::HumanPoseMask& mask)
{
    return human && mask.test(0);
}

// The running blend of one selected xform: translation and hemisphere-corrected rotation sums.
void AccumulateMotionX(xform& sum, const xform& source, float weight)
{
    // Translations are not divided by the weight total later, so a single source at weight 0.25
    // contributes a quarter of its translation. Scale is not accumulated at all.
    sum.t = sum.t + source.t * weight;
    // Compares with the running sum, so the order of the sources can affect the signs. For the
    // first source the sum is zero, the dot product is 0 and the weight stays positive.
    const float side = math::dot(sum.q, source.q) < 0.0f ? -weight : weight;
    sum.q = sum.q + source.q * side;
}

// Adds fill to w, which is fill times the identity rotation. With no weight at all, fill is 1 and
// the result is the identity instead of a normalised zero quaternion.
void FinishMotionX(xform& sum, float fill)
{
    sum.q = math::normalize(sum.q + float4(0.0f, 0.0f, 0.0f, fill));
}
} // namespace

// Fields of groups that are not selected keep their values in the destination, whereas
// BlendMotionOutputs clears them.
void CopyMotionOutput(MotionOutput& destination, const MotionOutput& source, bool motion, bool human,
                      const human::HumanPoseMask& mask)
{
    if (SelectsDeltaX(motion, human, mask))
    {
        destination.m_DX = source.m_DX;
        destination.m_GravityWeight = source.m_GravityWeight;
    }
    if (motion)
    {
        destination.m_MotionX = source.m_MotionX;
        destination.m_MotionStartX = source.m_MotionStartX;
        destination.m_MotionStopX = source.m_MotionStopX;
    }
    if (SelectsPreviousRootAndFeet(human, mask))
    {
        destination.m_PrevRootX = source.m_PrevRootX;
        destination.m_PrevLeftFootX = source.m_PrevLeftFootX;
        destination.m_PrevRightFootX = source.m_PrevRightFootX;
    }
    if (SelectsTarget(human, mask))
        destination.m_TargetX = source.m_TargetX;
}

void BlendMotionOutputs(MotionOutput& destination, const MotionOutput* const* sources, const float* weights, int count,
                        bool motion, bool human, const human::HumanPoseMask& mask)
{
    xform cleared;
    // The sums have to start from a zero quaternion, since an identity start would pull each
    // blended rotation toward no rotation. The destination is cleared before the sources are read,
    // so it must not be one of them.
    cleared.q = float4(0.0f);
    xform* all[] = {&destination.m_DX,       &destination.m_MotionX,       &destination.m_MotionStartX,
                    &destination.m_MotionStopX, &destination.m_PrevRootX, &destination.m_PrevLeftFootX,
                    &destination.m_PrevRightFootX, &destination.m_TargetX};
    for (xform* x : all)
        *x = cleared;
    destination.m_GravityWeight = 0.0f;

    const bool deltaX = SelectsDeltaX(motion, human, mask);
    const bool feet = SelectsPreviousRootAndFeet(human, mask);
    const bool target = SelectsTarget(human, mask);
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const MotionOutput& source = *sources[i];
        const float weight = weights[i];
        total += weight;
        if (deltaX)
        {
            AccumulateMotionX(destination.m_DX, source.m_DX, weight);
            destination.m_GravityWeight += weight * source.m_GravityWeight;
        }
        if (motion)
        {
            AccumulateMotionX(destination.m_MotionX, source.m_MotionX, weight);
            AccumulateMotionX(destination.m_MotionStartX, source.m_MotionStartX, weight);
            AccumulateMotionX(destination.m_MotionStopX, source.m_MotionStopX, weight);
        }
        if (feet)
        {
            AccumulateMotionX(destination.m_PrevRootX, source.m_PrevRootX, weight);
            AccumulateMotionX(destination.m_PrevLeftFootX, source.m_PrevLeftFootX, weight);
            AccumulateMotionX(destination.m_PrevRightFootX, source.m_PrevRightFootX, weight);
        }
        if (target)
            AccumulateMotionX(destination.m_TargetX, source.m_TargetX, weight);
    }

    float fill = 1.0f - total;
    // Totals of 0.25, 1 and 1.5 give fills of 0.75, 0 and 0; without the lower clamp the last
    // would subtract half an identity.
    fill = fill < 0.0f ? 0.0f : (fill > 1.0f ? 1.0f : fill);
    if (deltaX)
    {
        FinishMotionX(destination.m_DX, fill);
        // Unlike the translations this is a true average: gravity weights 1 and 0 at 0.25 each sum
        // to 0.25, and dividing by 0.5 gives 0.5. The test avoids dividing by zero when there are
        // no sources.
        if (total > 0.0f)
            destination.m_GravityWeight /= total;
    }
    if (motion)
    {
        FinishMotionX(destination.m_MotionX, fill);
        FinishMotionX(destination.m_MotionStartX, fill);
        FinishMotionX(destination.m_MotionStopX, fill);
    }
    if (feet)
    {
        FinishMotionX(destination.m_PrevRootX, fill);
        FinishMotionX(destination.m_PrevLeftFootX, fill);
        FinishMotionX(destination.m_PrevRightFootX, fill);
    }
    if (target)
        FinishMotionX(destination.m_TargetX, fill);
}

float4 rcp_clamped(const float4& x)
{
    float4 r = math::rcp_est(x);
    for (int i = 0; i < 4; ++i)
    {
        // The estimate of 0 overflows to infinity or NaN: both become the largest float of x's sign.
        float v = r[i];
        // NaN fails this negated comparison and is replaced here, while negative infinity passes
        // and is caught by the next one.
        if (!(v <= FLT_MAX))
            v = FLT_MAX;
        if (!(v >= -FLT_MAX))
            v = -FLT_MAX;
        // A NaN estimate has lost the sign of x, so a zero input is settled again from its own
        // sign bit: 0 gives FLT_MAX and −0 gives −FLT_MAX.
        if (x[i] == 0.0f)
            v = std::signbit(x[i]) ? -FLT_MAX : FLT_MAX;
        r[i] = v;
    }
    return r;
}

// Multiplies x by the inverse of reference, so an x equal to reference comes out near the
// identity.
xform XformMulInverse(const xform& x, const xform& reference)
{
    xform inverse;
    inverse.q = math::quatConj(reference.q);
    inverse.s = rcp_clamped(reference.s);
    // The offset is turned back first and then divided by the scale: translation (2, 0, 0) with no
    // rotation and scale 2 gives about (−1, 0, 0).
    inverse.t = math::quatMulVec(inverse.q, -reference.t) * inverse.s;
    // The product above also covers w, where a zero scale lane means a factor of FLT_MAX; clearing
    // it keeps that out of the multiplication.
    inverse.t.w = 0.0f;
    xform out = math::xformMul(x, inverse);
    out.q = math::normalize(out.q);
    return out;
}
} // namespace tarvok::animation
