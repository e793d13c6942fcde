// Human clip motion: the previous root and feet, the motion taken from the root (its vertical turn,
// its height from the feet) or from the clip's motion curves, the pose in the motion frame, the
// match target at other times and at the stop, the loop-pose correction and mirroring.
#include <gtest/gtest.h>

#include "Runtime/Animator/CurveSlots.h"
#include "Runtime/Animator/HumanPoseAlgebra.h"
#include "Runtime/Animator/Tests/ClipMotionTestSupport.h"

namespace humanclipmotiontests
{
using namespace tarvok;
using namespace tarvok::animation;
using namespace tarvok::animation::motiontest;
using math::float4;
using math::xform;

constexpr float kRootHeight = 0.66f;
constexpr float kTilt = 0.3f;

// The root walks along x and z at a constant height, turning 1.2 radians a second with a constant
// forward tilt; the feet stand at fixed world offsets from it (left 0.14 above the ground, right
// 0.3), stored relative to the root as clips hold them.
xform HumanRoot(float time)
{
    return MakeX(float4(2.0f * time, kRootHeight, 0.3f * time, 0.0f), YawTilt(1.2f * time, kTilt));
}
const float4 kLeftFootOffset(-0.1f, 0.14f - kRootHeight, 0.0f, 0.0f);
const float4 kRightFootOffset(0.1f, 0.3f - kRootHeight, 0.05f, 0.0f);
xform FootRelativeToRoot(float time, const float4& worldOffset)
{
    const float4 inverse = math::quatConj(HumanRoot(time).q);
    return MakeX(math::quatMulVec(inverse, worldOffset), inverse);
}

std::vector<std::pair<int, SlotFunction>> HumanSlots(bool motionCurves)
{
    std::vector<std::pair<int, SlotFunction>> slots;
    AddXformSlots(slots, kRootSlotBegin, HumanRoot);
    AddXformSlots(slots, kGoalSlotBegin, [](float t) { return FootRelativeToRoot(t, kLeftFootOffset); });
    AddXformSlots(slots, kGoalSlotBegin + 7, [](float t) { return FootRelativeToRoot(t, kRightFootOffset); });
    AddXformSlots(slots, kGoalSlotBegin + 14,
                  [](float t) { return MakeX(float4(-0.3f, 0.2f + 0.1f * t, 0.1f, 0.0f), YawTilt(0.2f, 0.5f * t)); });
    slots.emplace_back(kMuscleSlotBegin + 0, [](float t) { return 0.1f + t; });
    slots.emplace_back(kMuscleSlotBegin + 18, [](float t) { return 0.2f * t; });
    slots.emplace_back(kMuscleSlotBegin + 26, [](float) { return -0.3f; });
    slots.emplace_back(kLeftHandSlotBegin, [](float t) { return 0.5f * t; });
    if (motionCurves)
        AddXformSlots(slots, kMotionSlotBegin, [](float t) {
            const xform walk = CircleMotion(t);
            return MakeX(walk.t, math::quatMul(walk.q, YawTilt(0.0f, 0.4f * t)));
        });
    return slots;
}

struct HumanEvaluation
{
    MotionOutput motion;
    human::HumanPose pose;
};

struct HumanClip : MotionTestClip
{
    explicit HumanClip(bool motionCurves = false) : MotionTestClip(HumanSlots(motionCurves))
    {
        constant->m_StartX = HumanRoot(0.0f);
        constant->m_LeftFootStartX = FootRelativeToRoot(0.0f, kLeftFootOffset);
        constant->m_RightFootStartX = FootRelativeToRoot(0.0f, kRightFootOffset);
        constant->m_MotionStartX = CircleMotion(0.0f);
        constant->m_MotionStopX = CircleMotion(1.0f);
    }

    // What the clip driver does for one human clip: the previous root and feet, the whole clip at
    // the current time, then the motion and pose.
    HumanEvaluation Evaluate(const ClipMotionInput& input)
    {
        HumanEvaluation result;
        InitMotionOutput(result.motion);
        human::InitHumanPose(&result.pose);
        StoreClipPreviousRootAndFeet(*constant, input, result.motion, *state);
        float normalized = 0.0f, cycle = 0.0f;
        const float time = ClipTimeFromNormalized(input.m_NormalizedTime, constant->m_StartTime, constant->m_StopTime,
                                                  constant->m_CycleOffset + input.m_CycleOffset, constant->m_LoopTime,
                                                  input.m_Reverse != 0, normalized, cycle);
        ReadClipValues(*constant->m_Clip.Get(), time, *state, *buffer);
        EvaluateHumanClipMotion(*constant, input, *buffer, result.motion, result.pose, *state);
        return result;
    }
};

ClipMotionInput Step(float previous, float current)
{
    ClipMotionInput input;
    input.m_PreviousNormalizedTime = previous;
    input.m_NormalizedTime = current;
    input.m_TargetNormalizedTime = current;
    return input;
}

xform VerticalPart(const xform& x)
{
    return MakeX(x.t, math::normalize(float4(0.0f, x.q.y, 0.0f, x.q.w)));
}

// Without motion curves the motion is the root's position with its vertical turn; the pose keeps
// the tilt and stands at the motion's origin; the previous feet are seen from the previous motion.
TEST(HumanClipMotion, MotionFollowsTheRoot)
{
    HumanClip clip;
    const HumanEvaluation e = clip.Evaluate(Step(0.2f, 0.5f));

    EXPECT_TRUE(SameX(e.motion.m_PrevRootX, clip.Read(ReadClipRootX, 0.2f)));
    const xform previousLeftFoot = clip.Read(
        [](xform& out, const ClipMuscleConstant& c, ClipReadState& s, float t) { ReadClipGoalX(out, c, s, t, 0); }, 0.2f);
    ExpectNearX(previousLeftFoot, FootRelativeToRoot(0.2f, kLeftFootOffset));
    const xform noGoal = clip.Read(
        [](xform& out, const ClipMuscleConstant& c, ClipReadState& s, float t) { ReadClipGoalX(out, c, s, t, 4); }, 0.2f);
    EXPECT_TRUE(SameX(noGoal, xform()));

    ExpectNearX(e.motion.m_MotionX, MakeX(HumanRoot(0.5f).t, YawTilt(0.6f)));
    EXPECT_TRUE(e.motion.m_MotionX.t == clip.Read(ReadClipRootX, 0.5f).t);
    ExpectNearX(e.motion.m_DX, MakeX(math::quatMulVec(YawTilt(-0.24f), HumanRoot(0.5f).t - HumanRoot(0.2f).t),
                                     YawTilt(0.36f)));
    ExpectNearX(e.pose.m_RootX, MakeX(float4(0.0f), YawTilt(0.0f, kTilt)));
    ExpectNearX(e.pose.m_GoalArray[0].m_X, MakeX(math::quatMulVec(YawTilt(-0.6f), kLeftFootOffset), YawTilt(-0.6f)));
    ExpectNearX(e.motion.m_PrevLeftFootX,
                MakeX(math::quatMulVec(YawTilt(-0.24f), kLeftFootOffset), YawTilt(-0.24f)));
    ExpectNearX(e.motion.m_PrevRightFootX,
                MakeX(math::quatMulVec(YawTilt(-0.24f), kRightFootOffset), YawTilt(-0.24f)));
    EXPECT_FLOAT_EQ(e.pose.m_DoFArray[0], 0.6f);
    EXPECT_FLOAT_EQ(e.pose.m_DoFArray[26], -0.3f);
    EXPECT_FLOAT_EQ(e.pose.m_LeftHandPose.m_DoFArray[0], 0.25f);
}

// The lower foot stands 0.14 above the ground while the root is at 0.66: the motion stands on the
// ground under the feet and the pose's root 0.52 above it.
TEST(HumanClipMotion, HeightFromFeet)
{
    HumanClip clip;
    clip.constant->m_HeightFromFeet = true;
    const HumanEvaluation e = clip.Evaluate(Step(0.2f, 0.5f));
    EXPECT_NEAR(e.motion.m_MotionX.t.y, 0.14f, 1e-5f);
    EXPECT_NEAR(e.pose.m_RootX.t.y, 0.52f, 1e-5f);
    EXPECT_NEAR(e.motion.m_DX.t.y, 0.0f, 1e-5f);
}

// Motion curves are the motion as they are: full rotations, and none of the clip's options.
TEST(HumanClipMotion, MotionCurvesIgnoreTheOptions)
{
    HumanClip clip(true);
    ClipMuscleConstant& c = *clip.constant;
    c.m_Level = 0.3f;
    c.m_OrientationOffsetY = 45.0f;
    c.m_HeightFromFeet = c.m_KeepOriginalOrientation = c.m_KeepOriginalPositionY = c.m_KeepOriginalPositionXZ = true;
    c.m_LoopBlendOrientation = c.m_LoopBlendPositionY = c.m_LoopBlendPositionXZ = true;
    const HumanEvaluation e = clip.Evaluate(Step(0.2f, 0.5f));
    const xform previous = clip.Read(ReadClipMotionX, 0.2f);
    const xform current = clip.Read(ReadClipMotionX, 0.5f);
    ExpectNearX(e.motion.m_DX, math::xformMul(math::xformInvRigid(previous), current));
    EXPECT_TRUE(SameX(e.motion.m_MotionX, current));
    ExpectNearX(e.pose.m_RootX, math::xformMul(math::xformInvRigid(current), HumanRoot(0.5f)));
}

// The match target at the current time comes from the pose; at exactly 1 from the stored stop (the
// start without the delta pose's root); at any other time from the clip read there.
TEST(HumanClipMotion, MatchTarget)
{
    HumanClip clip;
    clip.constant->m_DeltaPose.m_RootX = MakeX(float4(0.2f, 0.0f, 0.1f, 0.0f), YawTilt(0.3f));
    const xform stopRoot = XformMulInverse(clip.constant->m_StartX, clip.constant->m_DeltaPose.m_RootX);
    auto goalAt = [&](int goal, float time) {
        const Clip& curves = *clip.constant->m_Clip.Get();
        ClipReadState* s = NewClipReadState(curves, GetClipCurveTotal(curves), clip.allocator);
        xform x;
        ReadClipGoalX(x, *clip.constant, *s, time, goal);
        DeleteClipReadState(s, clip.allocator);
        return x;
    };
    const HumanEvaluation plain = clip.Evaluate(Step(0.2f, 0.5f));
    const xform currentInverse = math::xformInvRigid(plain.motion.m_MotionX);
    auto seen = [&](const xform& x) { return math::xformMul(currentInverse, x); };

    struct Case
    {
        const char* name;
        int index;
        float time;
        xform expected;
    };
    const Case cases[] = {
        {"motion now", 0, 0.5f, xform()},
        {"root now", 1, 0.5f, plain.pose.m_RootX},
        {"left foot now", 2, 0.5f, plain.pose.m_GoalArray[0].m_X},
        {"left foot at the stop", 2, 1.0f, seen(math::xformMul(stopRoot, goalAt(0, 1.0f)))},
        {"left foot just before", 2, 0.999f,
         seen(math::xformMul(clip.Read(ReadClipRootX, 0.999f), goalAt(0, 0.999f)))},
        {"left hand later", 4, 0.8f, seen(math::xformMul(HumanRoot(0.8f), goalAt(2, 0.8f)))},
        {"root later", 1, 0.8f, seen(HumanRoot(0.8f))},
        {"root at the stop", 1, 1.0f, seen(stopRoot)},
        {"motion later", 0, 0.8f, seen(VerticalPart(HumanRoot(0.8f)))},
        {"index beyond 5 is the right hand", 9, 0.8f, seen(math::xformMul(HumanRoot(0.8f), goalAt(3, 0.8f)))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClipMotionInput input = Step(0.2f, 0.5f);
        input.m_TargetIndex = c.index;
        input.m_TargetNormalizedTime = c.time;
        const HumanEvaluation e = clip.Evaluate(input);
        ExpectNearX(e.motion.m_TargetX, c.expected, 5e-5f);
    }
}

// Mirroring flips the delta and the pose left to right and exchanges the feet; the motion stays.
// The clip's own mirror flag undoes the input's.
TEST(HumanClipMotion, Mirror)
{
    HumanClip clip;
    ClipMotionInput input = Step(0.2f, 0.5f);
    input.m_TargetIndex = 2;
    const HumanEvaluation plain = clip.Evaluate(input);
    input.m_Mirror = 1;
    const HumanEvaluation mirrored = clip.Evaluate(input);

    const xform& d = plain.motion.m_DX;
    EXPECT_TRUE(SameX(mirrored.motion.m_DX, MakeX(float4(-d.t.x, d.t.y, d.t.z, 0.0f), float4(d.q.x, -d.q.y, -d.q.z, d.q.w))));
    EXPECT_TRUE(SameX(mirrored.motion.m_MotionX, plain.motion.m_MotionX));
    EXPECT_TRUE(SameX(mirrored.motion.m_PrevRootX, plain.motion.m_PrevRootX));
    human::HumanPose expected = plain.pose;
    human::MirrorHumanPose(expected, plain.pose);
    EXPECT_TRUE(SameX(mirrored.pose.m_RootX, expected.m_RootX));
    for (int g = 0; g < human::kLastGoal; ++g)
        ExpectNearX(mirrored.pose.m_GoalArray[g].m_X, expected.m_GoalArray[g].m_X, 1e-6f);
    for (size_t m = 0; m < human::kHumanDoFCount; ++m)
        EXPECT_EQ(mirrored.pose.m_DoFArray[m], expected.m_DoFArray[m]) << m;
    EXPECT_EQ(mirrored.pose.m_RightHandPose.m_DoFArray[0], plain.pose.m_LeftHandPose.m_DoFArray[0]);
    // The mirrored left foot is the right foot seen in the mirror, as in the mirrored pose.
    ExpectNearX(mirrored.motion.m_TargetX, mirrored.pose.m_GoalArray[0].m_X, 1e-6f);
    const xform& right = plain.motion.m_PrevRightFootX;
    ExpectNearX(mirrored.motion.m_PrevLeftFootX,
                MakeX(float4(-right.t.x, right.t.y, right.t.z, 0.0f), float4(right.q.z, right.q.w, right.q.x, right.q.y)),
                1e-6f);

    clip.constant->m_Mirror = true;
    const HumanEvaluation both = clip.Evaluate(input);
    EXPECT_TRUE(SameX(both.motion.m_DX, plain.motion.m_DX));
    EXPECT_TRUE(SameX(both.pose.m_RootX, plain.pose.m_RootX));
}

// The loop pose drifts the pose over the cycle by the clip's loop error: with the start's
// orientation baked, a stop root turned back by 0.5 radians is an error of a 0.5-radian turn, of
// which 0.3 (in the tangent of the half angle) is applied at normalized time 0.3, with 0.3 of the
// delta pose's muscles and goals. At normalized time 0 the pose is the plain one.
TEST(HumanClipMotion, LoopPose)
{
    HumanClip clip;
    ClipMuscleConstant& c = *clip.constant;
    c.m_LoopTime = true;
    c.m_LoopBlendOrientation = true;
    c.m_StartX = MakeX(float4(0.0f, kRootHeight, 0.0f, 0.0f), float4(0, 0, 0, 1));
    c.m_DeltaPose.m_RootX = MakeX(float4(0.0f), YawTilt(0.5f));
    c.m_DeltaPose.m_GoalArray[0].m_X = MakeX(float4(0.1f, 0.0f, 0.0f, 0.0f), float4(0, 0, 0, 1));
    c.m_DeltaPose.m_DoFArray[0] = 0.2f;
    c.m_DeltaPose.m_DoFArray[18] = -0.1f;
    c.m_DeltaPose.m_LeftHandPose.m_DoFArray[0] = 0.4f;

    const std::pair<float, float> steps[] = {{0.2f, 0.3f}, {0.9f, 0.0f}};
    for (const auto& [before, now] : steps)
    {
        SCOPED_TRACE(now);
        c.m_LoopBlend = false;
        const HumanEvaluation plain = clip.Evaluate(Step(before, now));
        c.m_LoopBlend = true;
        const HumanEvaluation e = clip.Evaluate(Step(before, now));

        EXPECT_TRUE(SameX(e.motion.m_DX, plain.motion.m_DX));
        EXPECT_TRUE(SameX(e.motion.m_MotionX, plain.motion.m_MotionX));
        EXPECT_FLOAT_EQ(e.pose.m_DoFArray[0], plain.pose.m_DoFArray[0] + now * 0.2f);
        EXPECT_FLOAT_EQ(e.pose.m_DoFArray[18], plain.pose.m_DoFArray[18] - now * 0.1f);
        EXPECT_FLOAT_EQ(e.pose.m_LeftHandPose.m_DoFArray[0], plain.pose.m_LeftHandPose.m_DoFArray[0] + now * 0.4f);
        const float4 turn = math::normalize(float4(0.0f, now * std::sin(0.25f), 0.0f, std::cos(0.25f)));
        ExpectNearX(e.pose.m_RootX, math::xformMul(plain.pose.m_RootX, MakeX(float4(0.0f), turn)));
        const xform goalInRoot = math::xformMul(math::xformInvRigid(plain.pose.m_RootX), plain.pose.m_GoalArray[0].m_X);
        ExpectNearX(e.pose.m_GoalArray[0].m_X,
                    math::xformMul(math::xformMul(e.pose.m_RootX, goalInRoot),
                                   MakeX(float4(0.1f * now, 0.0f, 0.0f, 0.0f), float4(0, 0, 0, 1))));
        ExpectNearX(e.pose.m_GoalArray[1].m_X, math::xformMul(e.pose.m_RootX, math::xformMul(math::xformInvRigid(
                                                   plain.pose.m_RootX), plain.pose.m_GoalArray[1].m_X)));
    }
}
} // namespace humanclipmotiontests
