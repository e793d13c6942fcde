/*
 * Checks the root motion record's basic operations: weighted blending of several records,
 * selective copying, and the transform product with an inverse that yields a relative transform.
 * The human pose mask comes first, because its bits decide which human parts the blend and the
 * copy write. Parts left unselected by a blend keep an all-zero rotation rather than the identity,
 * and the tests use that to tell skipped parts from blended ones.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "Runtime/Animator/MotionOutput.h"

using namespace tarvok;
using namespace tarvok::animation;
using math::float4;
using math::xform;

namespace
{
void ExpectMotionNear4(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "lane " << i;
}

human::HumanPoseMask MaskWith(std::initializer_list<int> bits)
{
    human::HumanPoseMask mask;
    for (int bit : bits)
        mask.set(bit);
    return mask;
}

// Sets bit 0, which selects the delta and the target, and bits 19 to 34, which select the previous
// root and feet.
human::HumanPoseMask LegsAndRoot()
{
    human::HumanPoseMask mask;
    mask.set(0);
    for (int bit = 19; bit <= 34; ++bit)
        mask.set(bit);
    return mask;
}
} // namespace

TEST(HumanPoseMask, FullMaskAndLegs)
{
    human::HumanPoseMask full;
    human::InitFullBodyMask(full);
    EXPECT_EQ(full.word0, 0xFFFFFFFFu);
    // 32 bits in the first word and 27 in the second make 59, bits 0 to 58; the five bits above
    // them stay clear.
    EXPECT_EQ(full.word1, 0x07FFFFFFu);
    EXPECT_TRUE(human::MaskIncludesPreviousRootAndFeet(full));
    human::HumanPoseMask noToes = full;
    // One missing leg bit is enough to drop the whole group. Bit 0 is the root, so a muscle's bit
    // is its index plus one.
    noToes.set(26, false); // muscle 25, "Left Toes Up-Down"
    EXPECT_FALSE(human::MaskIncludesPreviousRootAndFeet(noToes));
    EXPECT_TRUE(human::MaskIncludesPreviousRootAndFeet(LegsAndRoot()));
}

TEST(MotionOutput, BlendKeepsRotationsInOneHemisphere)
{
    MotionOutput a, b, out;
    a.m_DX.q = {0, 0, 0, 1};
    b.m_DX.q = {0, 0, 0, -1};
    const MotionOutput* sources[] = {&a, &b};
    const float weights[] = {0.25f, 0.25f};
    BlendMotionOutputs(out, sources, weights, 2, true, false, {});
    // The second is flipped, the sum (0, 0, 0, 0.5) is filled with 0.5 of the identity.
    ExpectMotionNear4(out.m_DX.q, {0, 0, 0, 1});
    ExpectMotionNear4(out.m_MotionX.q, {0, 0, 0, 1});
    // Human parts are not selected: they keep the cleared rotation.
    EXPECT_EQ(out.m_TargetX.q, float4(0.0f));
    EXPECT_EQ(out.m_PrevRootX.q, float4(0.0f));
}

TEST(MotionOutput, BlendOfZeroWeightsGivesIdentityWithoutDividing)
{
    MotionOutput a, out;
    a.m_DX.t = {1, 2, 3, 0};
    a.m_GravityWeight = 1.0f;
    const MotionOutput* sources[] = {&a};
    const float weights[] = {0.0f};
    // The weight total is 0, so the rotation is filled entirely from the identity, and the
    // translation must come out as 0 where a division by the total would give NaN.
    BlendMotionOutputs(out, sources, weights, 1, true, false, {});
    ExpectMotionNear4(out.m_DX.q, {0, 0, 0, 1});
    ExpectMotionNear4(out.m_DX.t, {0, 0, 0, 0});
    EXPECT_EQ(out.m_GravityWeight, 0.0f);
}

TEST(MotionOutput, BlendAveragesTranslationsAndGravity)
{
    MotionOutput a, b, out;
    a.m_DX.t = {2, 0, 0, 0};
    b.m_DX.t = {0, 4, 0, 0};
    a.m_GravityWeight = 1.0f;
    b.m_GravityWeight = 0.0f;
    const MotionOutput* sources[] = {&a, &b};
    const float weights[] = {0.5f, 0.5f};
    // The motion flag is off, yet the delta and gravity are blended, because the human flag
    // together with bit 0 selects them as well.
    BlendMotionOutputs(out, sources, weights, 2, false, true, LegsAndRoot());
    // 0.5 · 2 in x and 0.5 · 4 in y.
    ExpectMotionNear4(out.m_DX.t, {1, 2, 0, 0});
    EXPECT_FLOAT_EQ(out.m_GravityWeight, 0.5f);
    ExpectMotionNear4(out.m_PrevLeftFootX.q, {0, 0, 0, 1});
    ExpectMotionNear4(out.m_TargetX.q, {0, 0, 0, 1});
    // The motion flag is off: the motion records stay cleared.
    EXPECT_EQ(out.m_MotionX.q, float4(0.0f));
}

TEST(MotionOutput, CopySelectsPartsByFlagsAndMask)
{
    MotionOutput source;
    // A different x in each part, so a value found in the output also tells which source part it
    // came from.
    source.m_DX.t = {1, 0, 0, 0};
    source.m_MotionX.t = {2, 0, 0, 0};
    source.m_PrevRootX.t = {3, 0, 0, 0};
    source.m_TargetX.t = {4, 0, 0, 0};
    source.m_GravityWeight = 0.7f;

    const struct
    {
        bool motion, human;
        human::HumanPoseMask mask;
        bool dx, motionX, prevRoot, target;
    } cases[] = {
        {true, false, {}, true, true, false, false},
        {false, true, MaskWith({1, 2}), false, false, false, false}, // no root bit: neither m_DX nor the target
        {false, true, MaskWith({0}), true, false, false, true},
        {false, true, LegsAndRoot(), true, false, true, true},
    };
    for (const auto& c : cases)
    {
        // A fresh record for each case, so nothing copied by an earlier case can pass for a result
        // of this one.
        MotionOutput out;
        CopyMotionOutput(out, source, c.motion, c.human, c.mask);
        EXPECT_EQ(out.m_DX.t.x, c.dx ? 1.0f : 0.0f);
        EXPECT_EQ(out.m_GravityWeight, c.dx ? 0.7f : 0.0f);
        EXPECT_EQ(out.m_MotionX.t.x, c.motionX ? 2.0f : 0.0f);
        EXPECT_EQ(out.m_PrevRootX.t.x, c.prevRoot ? 3.0f : 0.0f);
        EXPECT_EQ(out.m_TargetX.t.x, c.target ? 4.0f : 0.0f);
    }
}

TEST(MotionOutput, XformMulInverse)
{
    xform reference;
    reference.t = {1, -2, 3, 0};
    reference.q = math::normalize(float4(0.1f, 0.7f, -0.2f, 0.6f));
    reference.s = {2, 0.5f, 1, 1};
    // A transform times its own inverse must give the identity, even with a non-uniform scale.
    const xform self = XformMulInverse(reference, reference);
    ExpectMotionNear4(self.t, {0, 0, 0, 0}, 1e-4f);
    ExpectMotionNear4(self.q, {0, 0, 0, 1}, 1e-5f);
    ExpectMotionNear4(self.s, {1, 1, 1, 1}, 1e-5f);

    // A zero reference scale gives the largest float, never infinity or NaN.
    xform flat;
    flat.s = {0, 1, -0.0f, 1};
    const xform out = XformMulInverse(xform(), flat);
    // The sign of the zero survives: 0 gives the largest positive float, and -0 below gives the
    // largest negative one.
    EXPECT_EQ(out.s.x, FLT_MAX);
    EXPECT_EQ(out.s.y, 1.0f);
    EXPECT_EQ(out.s.z, -FLT_MAX);
    // An infinite inverse scale times a zero translation would be NaN; the finite limit keeps that
    // product at 0.
    EXPECT_TRUE(std::isfinite(out.t.x));
}
