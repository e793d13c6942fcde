/*
 * Works out from root motion, human and mask which groups of the motion record a layer touches,
 * then runs one per-xform operation over those groups in place. Override and additive layers share
 * that walk and differ in the operation passed in and in how the gravity weight is combined. The
 * accumulated record is both input and output, so the result depends on the order in which layers
 * are applied. Overrides at full weight leave this path for CopyMotionOutput.
 */
#include "Runtime/Animator/LayerMotionBlending.h"

#include <cmath>

namespace tarvok::animation
{
using math::float4;
using math::xform;

namespace
{
struct LayerMotionGroups
{
    bool deltaX;
    bool motion;
    bool previousRootAndFeet;
    bool target;
};

// These conditions have to match the ones CopyMotionOutput tests, or an override layer would
// change a different set of fields once its weight reaches 1.
LayerMotionGroups SelectLayerMotionGroups(bool rootMotion, bool human, const human::HumanPoseMask& mask)
{
    return {rootMotion || (human && mask.test(0)), rootMotion,
            human && human::MaskIncludesPreviousRootAndFeet(mask), human && mask.test(0)};
}

// Each lane |a|^(1−w) · |b|^w with the sign of b when w > 0.5, of a otherwise.
float4 BlendLayerScale(const float4& a, const float4& b, float weight)
{
    float4 result;
    for (int i = 0; i < 4; ++i)
    {
        // Lanes 1 and 4 at weight 0.5 give 1 · 2 = 2, where a linear blend gives 2.5. Magnitudes
        // go in because pow of a negative base with a fractional exponent is NaN.
        const float magnitude = std::pow(std::fabs(a[i]), 1.0f - weight) * std::pow(std::fabs(b[i]), weight);
        const float sign = weight > 0.5f ? b[i] : a[i];
        result[i] = std::copysign(magnitude, sign);
    }
    return result;
}

// Each lane sign(s) · |s|^w.
float4 WeightLayerScale(const float4& s, float weight)
{
    float4 result;
    for (int i = 0; i < 4; ++i)
        result[i] = std::copysign(std::pow(std::fabs(s[i]), weight), s[i]);
    return result;
}

// Passes the accumulated xform first, which matters because composition is not symmetric. The
// gravity weight is a plain float and is left to the callers.
template <class Operation>
void ApplyLayerMotionGroups(MotionOutput& accumulated, const MotionOutput& layer, const LayerMotionGroups& groups,
                            Operation operation)
{
    if (groups.deltaX)
        accumulated.m_DX = operation(accumulated.m_DX, layer.m_DX);
    if (groups.motion)
    {
        accumulated.m_MotionX = operation(accumulated.m_MotionX, layer.m_MotionX);
        accumulated.m_MotionStartX = operation(accumulated.m_MotionStartX, layer.m_MotionStartX);
        accumulated.m_MotionStopX = operation(accumulated.m_MotionStopX, layer.m_MotionStopX);
    }
    if (groups.previousRootAndFeet)
    {
        accumulated.m_PrevRootX = operation(accumulated.m_PrevRootX, layer.m_PrevRootX);
        accumulated.m_PrevLeftFootX = operation(accumulated.m_PrevLeftFootX, layer.m_PrevLeftFootX);
        accumulated.m_PrevRightFootX = operation(accumulated.m_PrevRightFootX, layer.m_PrevRightFootX);
    }
    if (groups.target)
        accumulated.m_TargetX = operation(accumulated.m_TargetX, layer.m_TargetX);
}
} // namespace

xform BlendMotionLayerX(const xform& a, const xform& b, float weight)
{
    xform result;
    result.t = a.t + (b.t - a.t) * weight;
    // A negative dot product, −0 included, takes the layer's rotation from the other hemisphere.
    const float side = math::dot(a.q, b.q);
    const float4 bq = std::signbit(side) ? -b.q : b.q;
    result.q = math::normalize(a.q + (bq - a.q) * weight);
    result.s = BlendLayerScale(a.s, b.s, weight);
    return result;
}

xform AddMotionLayerX(const xform& a, const xform& b, float weight)
{
    xform weighted;
    weighted.t = b.t * weight;
    // A 90 degree turn about x, (0.707, 0, 0, 0.707), at weight 0.5 becomes (0.354, 0, 0, 0.707)
    // before normalising: about 53 degrees, not 45.
    weighted.q = math::normalize(float4(b.q.x * weight, b.q.y * weight, b.q.z * weight, b.q.w));
    weighted.s = WeightLayerScale(b.s, weight);
    xform result = math::xformMul(a, weighted);
    result.q = math::normalize(result.q);
    return result;
}

void BlendMotionOutputLayer(MotionOutput& accumulated, const MotionOutput& layer, float weight, bool rootMotion,
                            bool human, const human::HumanPoseMask& mask)
{
    // The negated test is what sends NaN to the copy; weight >= 1.0f would let it through to the
    // blend.
    if (!(weight < 1.0f))
    {
        CopyMotionOutput(accumulated, layer, rootMotion, human, mask);
        return;
    }
    const LayerMotionGroups groups = SelectLayerMotionGroups(rootMotion, human, mask);
    ApplyLayerMotionGroups(accumulated, layer, groups,
                           [weight](const xform& a, const xform& b) { return BlendMotionLayerX(a, b, weight); });
    if (groups.deltaX)
        accumulated.m_GravityWeight =
            accumulated.m_GravityWeight + (layer.m_GravityWeight - accumulated.m_GravityWeight) * weight;
}

void AddMotionOutputLayer(MotionOutput& accumulated, const MotionOutput& layer, float weight, bool rootMotion,
                          bool human, const human::HumanPoseMask& mask)
{
    const LayerMotionGroups groups = SelectLayerMotionGroups(rootMotion, human, mask);
    ApplyLayerMotionGroups(accumulated, layer, groups,
                           [weight](const xform& a, const xform& b) { return AddMotionLayerX(a, b, weight); });
    // A sum, not an average: 1 plus a layer's 1 at weight 0.5 gives 1.5.
    if (groups.deltaX)
        accumulated.m_GravityWeight = accumulated.m_GravityWeight + layer.m_GravityWeight * weight;
}

} // namespace tarvok::animation
