// Root motion of generic clips: the deltas of looping, non-looping and reversed clips (wraps through
// the stop and the start), the vertical turn alone, the keep, level, orientation-offset and bake
// options, the delta's hemisphere, clips without motion curves and clips of length zero.
#include <gtest/gtest.h>

#include "Runtime/Animator/CurveSlots.h"
#include "Runtime/Animator/Tests/ClipMotionTestSupport.h"

namespace clipmotiontests
{
using namespace tarvok;
using namespace tarvok::animation;
using namespace tarvok::animation::motiontest;
using math::float4;
using math::xform;

std::vector<std::pair<int, SlotFunction>> CircleSlots()
{
    std::vector<std::pair<int, SlotFunction>> slots;
    AddXformSlots(slots, kMotionSlotBegin, CircleMotion);
    return slots;
}

// The circle walk as a clip of one second with its stored start and stop.
struct CircleClip : MotionTestClip
{
    CircleClip() : MotionTestClip(CircleSlots())
    {
        constant->m_MotionStartX = CircleMotion(0.0f);
        constant->m_MotionStopX = CircleMotion(1.0f);
    }
    MotionOutput Evaluate(float previous, float current, bool reverse = false)
    {
        ClipMotionInput input;
        input.m_PreviousNormalizedTime = previous;
        input.m_NormalizedTime = current;
        input.m_Reverse = reverse ? 1 : 0;
        MotionOutput motion;
        EvaluateGenericClipMotion(*constant, input, motion, *state);
        return motion;
    }
};

// The delta between two evaluations is the walk over the time that passed in the clip: across the
// loop point forwards (through the stop, then from the start), backwards, or plainly.
TEST(GenericClipMotion, DeltaOverLoopsAndBackwards)
{
    struct Case
    {
        const char* name;
        bool loop;
        bool reverse;
        float previous, current;
        float walked;  // the clip time the delta covers
        float reached; // the clip time of m_MotionX
    };
    const Case cases[] = {
        {"forward wrap", true, false, 0.8f, 0.1f, 0.3f, 0.1f},
        {"plain step", true, false, 0.3f, 0.5f, 0.2f, 0.5f},
        {"backward wrap", true, false, 0.2f, 0.71f, -0.49f, 0.71f},
        {"no step", true, false, 0.5f, 0.5f, 0.0f, 0.5f},
        {"not looping never wraps", false, false, 0.8f, 0.1f, -0.7f, 0.1f},
        {"reverse reads 0.7 to 0.5", true, true, 0.3f, 0.5f, -0.2f, 0.5f},
        {"looping past one", true, false, 1.25f, 1.5f, 0.25f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CircleClip clip;
        clip.constant->m_LoopTime = c.loop;
        const MotionOutput motion = clip.Evaluate(c.previous, c.current, c.reverse);
        ExpectNearX(motion.m_DX, CircleMotion(c.walked));
        ExpectNearX(motion.m_MotionX, CircleMotion(c.reached));
        ExpectNearX(motion.m_MotionStartX, CircleMotion(0.0f));
        ExpectNearX(motion.m_MotionStopX, CircleMotion(1.0f));
    }
}

// A clip of length zero reads the same motion at every time: whether the normalized times step
// plainly or across the loop point, nothing moves.
TEST(GenericClipMotion, LoopedClipOfLengthZero)
{
    for (const float previous : {0.3f, 0.8f})
    {
        CircleClip clip;
        clip.constant->m_LoopTime = true;
        clip.constant->m_StartTime = clip.constant->m_StopTime = 0.5f;
        clip.constant->m_MotionStartX = clip.constant->m_MotionStopX = CircleMotion(0.5f);
        const MotionOutput motion = clip.Evaluate(previous, 0.1f);
        ExpectNearX(motion.m_DX, xform());
        ExpectNearX(motion.m_MotionX, CircleMotion(0.5f));
    }
}

TEST(GenericClipMotion, WithoutMotionCurvesOnlyTheDeltaAndMotionReset)
{
    std::vector<std::pair<int, SlotFunction>> slots;
    AddXformSlots(slots, kRootSlotBegin, CircleMotion);
    MotionTestClip clip(slots);
    // MotionT.y alone does not make a clip move the body: slot 0 decides.
    clip.constant->m_IndexArray[kMotionSlotBegin + 1] = 0;
    MotionOutput motion;
    motion.m_DX = motion.m_MotionX = motion.m_MotionStartX = motion.m_MotionStopX = CircleMotion(0.3f);
    ClipMotionInput input;
    input.m_PreviousNormalizedTime = 0.1f;
    input.m_NormalizedTime = 0.6f;
    EvaluateGenericClipMotion(*clip.constant, input, motion, *clip.state);
    EXPECT_TRUE(SameX(motion.m_DX, xform()));
    EXPECT_TRUE(SameX(motion.m_MotionX, xform()));
    EXPECT_TRUE(SameX(motion.m_MotionStartX, CircleMotion(0.3f)));
    EXPECT_TRUE(SameX(motion.m_MotionStopX, CircleMotion(0.3f)));
}

// Only the turn about the vertical axis is motion: a tilt of 90 degrees about x (or a half turn
// about x, which has no vertical part at all) moves nothing; the walk's translation stays.
TEST(GenericClipMotion, TiltsAreNotMotion)
{
    for (const float4 tilt : {float4(0.70710677f, 0.0f, 0.0f, 0.70710677f), float4(1.0f, 0.0f, 0.0f, 0.0f)})
    {
        SCOPED_TRACE(tilt.x);
        std::vector<std::pair<int, SlotFunction>> slots;
        AddXformSlots(slots, kMotionSlotBegin, [tilt](float time) {
            return MakeX(float4(0.0f, 0.0f, time, 0.0f), time < 0.5f ? float4(0, 0, 0, 1) : tilt);
        });
        MotionTestClip clip(slots);
        ClipMotionInput input;
        input.m_PreviousNormalizedTime = 0.0f;
        input.m_NormalizedTime = 1.0f;
        MotionOutput motion;
        EvaluateGenericClipMotion(*clip.constant, input, motion, *clip.state);
        ExpectNearX(motion.m_DX, MakeX(float4(0, 0, 1, 0), float4(0, 0, 0, 1)));
        ExpectNearX(motion.m_MotionX, MakeX(float4(0, 0, 1, 0), float4(0, 0, 0, 1)));
    }
}

// P at identity and C a small turn written with a negative w: the delta is the same turn with w ≥ 0.
TEST(GenericClipMotion, DeltaRotationHasNonNegativeW)
{
    std::vector<std::pair<int, SlotFunction>> slots;
    AddXformSlots(slots, kMotionSlotBegin, [](float time) {
        return MakeX(float4(0.0f), time < 0.5f ? float4(0, 0, 0, 1) : -YawTilt(0.2f));
    });
    MotionTestClip clip(slots);
    ClipMotionInput input;
    input.m_PreviousNormalizedTime = 0.2f;
    input.m_NormalizedTime = 0.8f;
    MotionOutput motion;
    EvaluateGenericClipMotion(*clip.constant, input, motion, *clip.state);
    ExpectNearX(motion.m_DX, MakeX(float4(0.0f), YawTilt(0.2f)));
}

TEST(GenericClipMotion, KeepOriginalAndLevel)
{
    // The start stands 0.4 high at x 0.3, turned by 0.5 radians.
    const xform start = MakeX(float4(0.3f, 0.4f, 0.0f, 0.0f), YawTilt(0.5f));
    CircleClip clip;
    clip.constant->m_MotionStartX = start;
    clip.constant->m_KeepOriginalPositionY = true;
    clip.constant->m_Level = 0.25f;
    const MotionOutput height = clip.Evaluate(0.3f, 0.5f);
    EXPECT_FLOAT_EQ(height.m_MotionStartX.t.y, 0.25f); // the level is added after the start's height is taken
    EXPECT_FLOAT_EQ(height.m_MotionX.t.y, 0.0f - 0.4f + 0.25f);
    EXPECT_FLOAT_EQ(height.m_MotionStopX.t.y, 0.0f - 0.4f + 0.25f);
    EXPECT_FLOAT_EQ(height.m_MotionX.t.x, CircleMotion(0.5f).t.x);
    ExpectNearX(height.m_DX, CircleMotion(0.2f)); // a common height shift changes no delta

    clip.constant->m_KeepOriginalPositionXZ = true;
    clip.constant->m_KeepOriginalOrientation = true;
    const MotionOutput all = clip.Evaluate(0.3f, 0.5f);
    ExpectNearX(all.m_MotionStartX, MakeX(float4(0.0f, 0.25f, 0.0f, 0.0f), float4(0, 0, 0, 1)));
    const xform current = CircleMotion(0.5f);
    ExpectNearX(all.m_MotionX, MakeX(float4(current.t.x - 0.3f, -0.15f, current.t.z, 0.0f),
                                     math::quatMul(math::quatConj(start.q), current.q)));
}

// The offset turns every output rotation by the offset about the vertical axis; past ±180 degrees
// it acts as ±180 degrees.
TEST(GenericClipMotion, OrientationOffset)
{
    CircleClip plainClip;
    const MotionOutput plain = plainClip.Evaluate(0.3f, 0.6f);

    CircleClip turnedClip;
    turnedClip.constant->m_OrientationOffsetY = 0.3f;
    const MotionOutput turned = turnedClip.Evaluate(0.3f, 0.6f);
    const float4 turn = YawTilt(0.3f * 3.14159265f / 180.0f);
    for (auto member : {&MotionOutput::m_MotionX, &MotionOutput::m_MotionStartX, &MotionOutput::m_MotionStopX})
    {
        ExpectNearX(turned.*member, MakeX((plain.*member).t, math::quatMul((plain.*member).q, turn)));
    }
    // A turn shared by both ends leaves the delta's rotation and turns its translation.
    EXPECT_NEAR(turned.m_DX.q.y, plain.m_DX.q.y, 1e-6f);
    ExpectNearX(turned.m_DX, MakeX(math::quatMulVec(math::quatConj(turn), plain.m_DX.t), plain.m_DX.q));

    CircleClip halfClip, beyondClip;
    halfClip.constant->m_OrientationOffsetY = 180.0f;
    beyondClip.constant->m_OrientationOffsetY = 270.0f;
    const MotionOutput half = halfClip.Evaluate(0.3f, 0.6f);
    const MotionOutput beyond = beyondClip.Evaluate(0.3f, 0.6f);
    for (auto member : {&MotionOutput::m_DX, &MotionOutput::m_MotionX, &MotionOutput::m_MotionStartX,
                        &MotionOutput::m_MotionStopX})
        EXPECT_TRUE(SameX(half.*member, beyond.*member));
    EXPECT_NEAR(std::fabs(half.m_MotionStartX.q.y), 1.0f, 1e-6f); // a half turn of the identity start
}

// Baking puts the start's orientation, height or horizontal position into the pose: the motion
// carries none of it.
TEST(GenericClipMotion, LoopBlendBakesIntoThePose)
{
    const xform start = MakeX(float4(0.5f, 0.2f, -0.5f, 0.0f), YawTilt(0.4f));
    CircleClip clip;
    clip.constant->m_MotionStartX = start;
    clip.constant->m_LoopBlendOrientation = true;
    const MotionOutput orientation = clip.Evaluate(0.3f, 0.6f);
    ExpectNearX(MakeX(float4(0.0f), orientation.m_DX.q), xform());
    ExpectNearX(MakeX(float4(0.0f), orientation.m_MotionStartX.q), MakeX(float4(0.0f), start.q));
    EXPECT_TRUE(orientation.m_MotionX.q == orientation.m_MotionStartX.q);
    EXPECT_TRUE(orientation.m_MotionStopX.q == orientation.m_MotionStartX.q);
    EXPECT_FLOAT_EQ(orientation.m_MotionX.t.x, CircleMotion(0.6f).t.x);

    clip.constant->m_LoopBlendOrientation = false;
    clip.constant->m_LoopBlendPositionY = true;
    clip.constant->m_LoopBlendPositionXZ = true;
    const MotionOutput position = clip.Evaluate(0.3f, 0.6f);
    EXPECT_TRUE(position.m_MotionX.t == start.t);
    EXPECT_TRUE(position.m_MotionStopX.t == start.t);
    ExpectNearX(MakeX(position.m_DX.t, float4(0, 0, 0, 1)), xform());
    EXPECT_NEAR(position.m_DX.q.y, CircleMotion(0.3f).q.y, 1e-5f);
}
} // namespace clipmotiontests
