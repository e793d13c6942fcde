/*
 * Checks how one animator layer's root motion record is merged into the accumulated one, either by
 * override (a weighted blend) or additively (the weighted layer composed on top). The first tests
 * work on whole MotionOutput records and establish which groups of fields a call may touch, given
 * the two flags and the body mask. The later ones call the single-transform functions directly and
 * compare translation, rotation and scale with values worked out by hand. Group selection is
 * judged by comparing bits with a default record, so even a rounding-sized write to an unselected
 * field fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Animator/LayerMotionBlending.h"

namespace layer_motion_blending_test
{
using namespace tarvok;
using namespace tarvok::animation;
using math::float4;
using math::xform;

// Compares lane by lane, so a quaternion and its negation count as different although they are the
// same rotation; expected values must have the right sign.
void ExpectNear4(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "lane " << i;
}

// Stricter than comparing floats: +0 and -0 differ here, while NaNs with equal bits match.
bool SameBits(const xform& a, const xform& b)
{
    return std::memcmp(&a, &b, sizeof(xform)) == 0;
}

human::HumanPoseMask MaskBits(int first, int last, bool root)
{
    human::HumanPoseMask mask;
    for (int bit = first; bit <= last; ++bit)
        mask.set(bit);
    // Written after the range, so root decides bit 0 even when first is 0.
    mask.set(0, root);
    return mask;
}

// The axis must have unit length, or the quaternion does not.
float4 AxisAngle(float x, float y, float z, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return {x * s, y * s, z * s, std::cos(angle * 0.5f)};
}

// Every transform of the layer record distinct from the accumulated one's identity.
MotionOutput LayerRecord()
{
    MotionOutput layer;
    xform* all[] = {&layer.m_DX,      &layer.m_MotionX,       &layer.m_MotionStartX,   &layer.m_MotionStopX,
                    &layer.m_PrevRootX, &layer.m_PrevLeftFootX, &layer.m_PrevRightFootX, &layer.m_TargetX};
    // The offset runs from 1 for m_DX to 8 for m_TargetX, so the rotations run from 0.3 to 2.4
    // radians and no two transforms are alike.
    float offset = 1.0f;
    for (xform* x : all)
    {
        x->t = float4(offset, 0.37f, -offset, 0.0f);
        x->q = AxisAngle(0, 1, 0, 0.3f * offset);
        x->s = float4(1.3f, 0.7f, 1.1f, 1.0f);
        offset += 1.0f;
    }
    layer.m_GravityWeight = 0.9f;
    return layer;
}

TEST(LayerMotionBlending, GravityWeightOverrideAndAdditive)
{
    MotionOutput accumulated;
    accumulated.m_GravityWeight = 0.2f;
    MotionOutput layer;
    layer.m_GravityWeight = 0.9f;
    MotionOutput overridden = accumulated;
    BlendMotionOutputLayer(overridden, layer, 0.3f, true, false, human::HumanPoseMask());
    // 0.7 · 0.2 + 0.3 · 0.9 = 0.41.
    EXPECT_NEAR(overridden.m_GravityWeight, 0.41f, 1e-6f);
    MotionOutput added = accumulated;
    AddMotionOutputLayer(added, layer, 0.3f, true, false, human::HumanPoseMask());
    // 0.2 + 0.3 · 0.9 = 0.47: adding does not scale the accumulated weight down.
    EXPECT_NEAR(added.m_GravityWeight, 0.47f, 1e-6f);
}

// Which groups take part, for both operations: the fields of each group change together or not at
// all.
TEST(LayerMotionBlending, GroupsFollowTheFlagsAndTheMask)
{
    struct Case
    {
        const char* name;
        bool rootMotion, human;
        human::HumanPoseMask mask;
        // Expected changes by group; deltaX also covers the gravity weight, motion the start and
        // stop transforms, previous the root and both feet.
        bool deltaX, motion, previous, target;
    };
    // The delta needs root motion, or human with bit 0. The motion group follows the root motion
    // flag alone, the target needs human with bit 0, and the previous group needs human with the
    // whole range 19 to 34, but not bit 0.
    const Case cases[] = {
        {"neither flag", false, false, MaskBits(0, 58, true), false, false, false, false},
        {"generic root motion", true, false, MaskBits(0, 58, true), true, true, false, false},
        {"human, root bit clear", false, true, MaskBits(1, 58, false), false, false, true, false},
        {"human, legs without bit 34", false, true, MaskBits(19, 33, true), true, false, false, true},
        {"human, legs 19 to 34", false, true, MaskBits(19, 34, true), true, false, true, true},
        {"both, full body", true, true, MaskBits(0, 58, true), true, true, true, true},
    };
    const MotionOutput layer = LayerRecord();
    for (const Case& c : cases)
    {
        for (int additive = 0; additive < 2; ++additive)
        {
            SCOPED_TRACE(std::string(c.name) + (additive ? ", additive" : ", override"));
            MotionOutput result;
            if (additive)
                AddMotionOutputLayer(result, layer, 0.6f, c.rootMotion, c.human, c.mask);
            else
                BlendMotionOutputLayer(result, layer, 0.6f, c.rootMotion, c.human, c.mask);
            const MotionOutput untouched;
            auto changed = [](const xform& a, const xform& b) { return !SameBits(a, b); };
            EXPECT_EQ(changed(result.m_DX, untouched.m_DX), c.deltaX);
            EXPECT_EQ(result.m_GravityWeight != 0.0f, c.deltaX);
            EXPECT_EQ(changed(result.m_MotionX, untouched.m_MotionX), c.motion);
            EXPECT_EQ(changed(result.m_MotionStartX, untouched.m_MotionStartX), c.motion);
            EXPECT_EQ(changed(result.m_MotionStopX, untouched.m_MotionStopX), c.motion);
            EXPECT_EQ(changed(result.m_PrevRootX, untouched.m_PrevRootX), c.previous);
            EXPECT_EQ(changed(result.m_PrevLeftFootX, untouched.m_PrevLeftFootX), c.previous);
            EXPECT_EQ(changed(result.m_PrevRightFootX, untouched.m_PrevRightFootX), c.previous);
            EXPECT_EQ(changed(result.m_TargetX, untouched.m_TargetX), c.target);
        }
    }
    // The layer constant's own mask record selects the same way.
    HumanPoseMask layerMask;
    // Bit 0 alone is enough for the target but lacks the leg bits, so the previous root must stay
    // as it was.
    layerMask.word0 = 1u;
    MotionOutput result;
    BlendMotionOutputLayer(result, layer, 0.6f, false, true, layerMask);
    EXPECT_FALSE(SameBits(result.m_TargetX, MotionOutput().m_TargetX));
    EXPECT_TRUE(SameBits(result.m_PrevRootX, MotionOutput().m_PrevRootX));
}

TEST(LayerMotionBlending, OverrideAtFullWeightCopiesBitForBit)
{
    const MotionOutput layer = LayerRecord();
    // A NaN weight has to copy too. It fails every ordered comparison, so a check written as
    // weight >= 1 would send it into the blend and spread NaN through the record.
    const float weights[] = {1.0f, 1.5f, std::nanf("")};
    for (float weight : weights)
    {
        SCOPED_TRACE(weight);
        MotionOutput result;
        // Starts away from the identity, so that any remainder of the accumulated rotation would
        // show in the bits.
        result.m_DX.q = AxisAngle(1, 0, 0, 2.0f);
        BlendMotionOutputLayer(result, layer, weight, true, true, MaskBits(0, 58, true));
        EXPECT_TRUE(SameBits(result.m_DX, layer.m_DX));
        EXPECT_TRUE(SameBits(result.m_MotionStopX, layer.m_MotionStopX));
        EXPECT_TRUE(SameBits(result.m_PrevRightFootX, layer.m_PrevRightFootX));
        EXPECT_TRUE(SameBits(result.m_TargetX, layer.m_TargetX));
        EXPECT_EQ(result.m_GravityWeight, layer.m_GravityWeight);
    }
}

TEST(LayerMotionBlending, OverrideBlendsEachPart)
{
    xform a;
    a.t = float4(1, 2, 3, 0);
    a.s = float4(2, -4, 1, 1);
    xform b;
    b.t = float4(3, 2, -1, 0);
    b.s = float4(8, 1, -1, 1);

    // Translation linear, scale geometric on magnitudes; the signs come from the accumulated scale
    // up to weight 0.5 and from the layer's above it.
    const xform half = BlendMotionLayerX(a, b, 0.5f);
    ExpectNear4(half.t, float4(2, 2, 1, 0));
    // x is √(2 · 8) = 4; y is √(4 · 1) = 2 with the minus of a; z is 1 with the plus of a,
    // although b is negative there.
    ExpectNear4(half.s, float4(4, -2, 1, 1));
    const xform past = BlendMotionLayerX(a, b, 0.51f);
    // Just past the middle both signs switch to those of b: y turns positive and z negative.
    EXPECT_GT(past.s.y, 0.0f);
    EXPECT_LT(past.s.z, 0.0f);
    EXPECT_NEAR(past.s.x, std::pow(2.0f, 0.49f) * std::pow(8.0f, 0.51f), 1e-4f);

    // Opposite hemispheres: the layer's rotation (−q of one radian) is taken negated, so halfway is
    // half a radian along the short arc.
    xform c;
    xform d;
    d.q = -AxisAngle(0, 0, 1, 1.0f);
    const xform shortArc = BlendMotionLayerX(c, d, 0.5f);
    ExpectNear4(shortArc.q, AxisAngle(0, 0, 1, 0.5f), 1e-4f);
    // A dot product of −0 (every product −0) counts as negative as well.
    xform e;
    e.q = float4(1, 0, 0, 0);
    xform f;
    const float third = 1.0f / std::sqrt(3.0f);
    f.q = float4(-0.0f, -third, -third, -third);
    // Guards the setup: were the sum +0, the case below would not exercise the sign of zero.
    ASSERT_TRUE(std::signbit(math::dot(e.q, f.q)));
    const xform zeroDot = BlendMotionLayerX(e, f, 0.5f);
    // With f negated its last three lanes add as positive values; without the flip they would come
    // out negative.
    ExpectNear4(zeroDot.q, math::normalizeScalar(float4(0.5f, 0.5f * third, 0.5f * third, 0.5f * third)), 1e-5f);
}

TEST(LayerMotionBlending, AdditiveComposesTheWeightedLayer)
{
    xform a;
    a.t = float4(1, 0, 0, 0);
    a.q = AxisAngle(0, 1, 0, 1.5707963f);
    a.s = float4(2, 2, 2, 1);
    xform b;
    b.t = float4(1, 0, 0, 0);
    b.q = AxisAngle(0, 1, 0, 2.0f * std::atan(0.4f));
    b.s = float4(4, -9, 1, 1);

    // Weight 1: the full layer transform, t = a.t + a.q ⊗ (a.s ∘ b.t).
    const xform full = AddMotionLayerX(a, b, 1.0f);
    // a.s ∘ b.t is (2, 0, 0); a quarter turn about y takes it to (0, 0, -2), and a.t adds 1 in x.
    ExpectNear4(full.t, float4(1, 0, -2, 0), 1e-5f);
    ExpectNear4(full.s, float4(8, -18, 2, 1), 1e-5f);
    ExpectNear4(full.q, AxisAngle(0, 1, 0, 1.5707963f + 2.0f * std::atan(0.4f)), 1e-5f);

    // Weight 0.5 on the identity: a rotation of 2·atan(0.4) adds 2·atan(0.2); scales sign(s)·|s|^w.
    const xform half = AddMotionLayerX(xform(), b, 0.5f);
    // The weight scales the tangent of the half angle, 0.4 to 0.2. That gives about 0.395 radians,
    // where halving the angle itself would give 0.381, well outside the tolerance.
    ExpectNear4(half.q, AxisAngle(0, 1, 0, 2.0f * std::atan(0.2f)), 1e-6f);
    ExpectNear4(half.t, float4(0.5f, 0, 0, 0));
    ExpectNear4(half.s, float4(2, -3, 1, 1), 1e-5f);
}
} // namespace layer_motion_blending_test
