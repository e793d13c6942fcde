// Human pose arithmetic: copies through masks, difference, weight, composition, mirror, the
// weighted blend and the override and additive layers, on a pose whose every part differs.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animator/HumanPoseAlgebra.h"

namespace humanposealgebratests
{
using namespace tarvok;
using namespace tarvok::human;
using human::HumanPoseMask;
using math::float4;
using math::xform;

xform PoseX(float seed)
{
    xform x;
    x.t = float4(seed, -0.5f * seed, 0.25f + seed, 0.0f);
    x.q = math::normalize(float4(0.1f * seed, 0.3f, -0.2f * seed, 0.9f));
    x.s = float4(1.0f + seed, 2.0f, 0.5f, 1.0f);
    return x;
}

// Every muscle, finger value and transform distinct; look-at and goal weights set so that any
// write to them shows.
HumanPose MakePose(float seed)
{
    HumanPose pose;
    InitHumanPose(&pose);
    pose.m_RootX = PoseX(seed);
    for (int g = 0; g < kLastGoal; ++g)
    {
        pose.m_GoalArray[g].m_X = PoseX(seed + 0.1f * static_cast<float>(g + 1));
        pose.m_GoalArray[g].m_WeightT = 0.5f;
        pose.m_GoalArray[g].m_WeightR = 0.75f;
    }
    for (size_t m = 0; m < kHumanDoFCount; ++m)
        pose.m_DoFArray[m] = seed + 0.01f * static_cast<float>(m + 1);
    for (size_t f = 0; f < hand::kHandDoFCount; ++f)
    {
        pose.m_LeftHandPose.m_DoFArray[f] = seed - 0.02f * static_cast<float>(f + 1);
        pose.m_RightHandPose.m_DoFArray[f] = seed + 0.03f * static_cast<float>(f + 1);
    }
    pose.m_LookAtPosition = float4(1, 2, 3, 4);
    pose.m_LookAtWeight = float4(0.5f);
    return pose;
}

bool SameX(const xform& a, const xform& b)
{
    return a.t == b.t && a.q == b.q && a.s == b.s;
}

void ExpectNearX(const xform& a, const xform& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(a.t[i], b.t[i], tolerance) << "t " << i;
        EXPECT_NEAR(a.q[i], b.q[i], tolerance) << "q " << i;
        EXPECT_NEAR(a.s[i], b.s[i], tolerance) << "s " << i;
    }
}

// The parts no operation touches.
void ExpectUntouched(const HumanPose& pose, const HumanPose& before)
{
    EXPECT_TRUE(pose.m_LookAtPosition == before.m_LookAtPosition);
    EXPECT_TRUE(pose.m_LookAtWeight == before.m_LookAtWeight);
    for (int g = 0; g < kLastGoal; ++g)
    {
        EXPECT_EQ(pose.m_GoalArray[g].m_WeightT, before.m_GoalArray[g].m_WeightT);
        EXPECT_EQ(pose.m_GoalArray[g].m_WeightR, before.m_GoalArray[g].m_WeightR);
    }
    EXPECT_TRUE(SameX(pose.m_LeftHandPose.m_GrabX, before.m_LeftHandPose.m_GrabX));
}

HumanPoseMask MaskOf(std::initializer_list<int> bits)
{
    HumanPoseMask mask;
    for (int bit : bits)
        mask.set(bit);
    return mask;
}

TEST(HumanPoseAlgebra, CopiesThroughMasks)
{
    const HumanPose source = MakePose(0.4f);
    HumanPose blank;
    InitHumanPose(&blank);

    HumanPose muscles = MakePose(0.9f);
    CopyHumanPose(muscles, source, true);
    EXPECT_EQ(muscles.m_DoFArray[51], source.m_DoFArray[51]);
    EXPECT_EQ(muscles.m_RightHandPose.m_DoFArray[19], source.m_RightHandPose.m_DoFArray[19]);
    EXPECT_TRUE(SameX(muscles.m_RootX, MakePose(0.9f).m_RootX));

    // Fingers off; then root, muscles 0 to 2, the left foot and both hands; then a full mask with an
    // unused bit, which copies as the full mask does.
    HumanPoseMask noFingers;
    InitFullBodyMask(noFingers);
    noFingers.set(57, false);
    noFingers.set(58, false);
    HumanPoseMask full;
    InitFullBodyMask(full);
    HumanPoseMask fullAndUnused = full;
    fullAndUnused.set(60);
    struct Case
    {
        const char* name;
        HumanPoseMask mask;
        bool root, muscle0, muscle3, leftFoot, rightFoot, fingers;
    };
    const Case cases[] = {
        {"no fingers", noFingers, true, true, true, true, true, false},
        {"few parts", MaskOf({0, 1, 2, 3, 53, 57, 58}), true, true, false, true, false, true},
        {"full with unused bit", fullAndUnused, true, true, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanPose destination = MakePose(0.9f);
        const HumanPose before = destination;
        CopyHumanPoseMasked(destination, source, c.mask);
        EXPECT_TRUE(SameX(destination.m_RootX, c.root ? source.m_RootX : blank.m_RootX));
        EXPECT_EQ(destination.m_DoFArray[0], c.muscle0 ? source.m_DoFArray[0] : 0.0f);
        EXPECT_EQ(destination.m_DoFArray[3], c.muscle3 ? source.m_DoFArray[3] : 0.0f);
        EXPECT_TRUE(SameX(destination.m_GoalArray[0].m_X, c.leftFoot ? source.m_GoalArray[0].m_X : xform()));
        EXPECT_TRUE(SameX(destination.m_GoalArray[1].m_X, c.rightFoot ? source.m_GoalArray[1].m_X : xform()));
        EXPECT_EQ(destination.m_LeftHandPose.m_DoFArray[5], c.fingers ? source.m_LeftHandPose.m_DoFArray[5] : 0.0f);
        EXPECT_EQ(destination.m_RightHandPose.m_DoFArray[5], c.fingers ? source.m_RightHandPose.m_DoFArray[5] : 0.0f);
        ExpectUntouched(destination, before);
    }
}

TEST(HumanPoseAlgebra, SubtractWeightCompose)
{
    const HumanPose a = MakePose(0.4f);
    const HumanPose before = MakePose(0.9f);

    HumanPose difference = before;
    SubtractHumanPose(difference, a, a);
    ExpectNearX(difference.m_RootX, xform());
    ExpectNearX(difference.m_GoalArray[3].m_X, xform());
    EXPECT_EQ(difference.m_DoFArray[7], 0.0f);
    ExpectUntouched(difference, before);

    // a composed with its difference from b gives a back (for unit scales).
    HumanPose b = MakePose(-0.3f);
    HumanPose unitA = a;
    unitA.m_RootX.s = b.m_RootX.s = float4(1.0f);
    SubtractHumanPose(difference, unitA, b);
    HumanPose composed = before;
    ComposeHumanPoses(composed, b, difference);
    ExpectNearX(composed.m_RootX, unitA.m_RootX);
    EXPECT_NEAR(composed.m_DoFArray[20], a.m_DoFArray[20], 1e-6f);

    HumanPose zero = before;
    WeightHumanPose(zero, a, 0.0f);
    ExpectNearX(zero.m_RootX, xform());
    EXPECT_EQ(zero.m_DoFArray[10], 0.0f);
    HumanPose one = before;
    WeightHumanPose(one, a, 1.0f);
    ExpectNearX(one.m_RootX, a.m_RootX);
    EXPECT_EQ(one.m_LeftHandPose.m_DoFArray[3], a.m_LeftHandPose.m_DoFArray[3]);
    ExpectUntouched(one, before);

    xform negative;
    negative.s = float4(-2.0f, 4.0f, 0.0f, -0.0f);
    const xform half = WeightXform(negative, 0.5f);
    EXPECT_FLOAT_EQ(half.s.x, -std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(half.s.y, 2.0f);
    EXPECT_EQ(half.s.z, 0.0f);

    // Composing into the first operand.
    HumanPose inPlace = a;
    ComposeHumanPoses(inPlace, inPlace, b);
    EXPECT_TRUE(SameX(inPlace.m_GoalArray[2].m_X, math::xformMul(a.m_GoalArray[2].m_X, b.m_GoalArray[2].m_X)));
    EXPECT_EQ(inPlace.m_DoFArray[0], a.m_DoFArray[0] + b.m_DoFArray[0]);
}

TEST(HumanPoseAlgebra, Mirror)
{
    const HumanPose pose = MakePose(0.4f);
    HumanPose mirrored = pose;
    MirrorHumanPose(mirrored, mirrored);

    // Centre muscles: front-back, nod and down-up keep their sign, left-right and twists flip.
    EXPECT_EQ(mirrored.m_DoFArray[0], pose.m_DoFArray[0]);
    EXPECT_EQ(mirrored.m_DoFArray[1], -pose.m_DoFArray[1]);
    EXPECT_EQ(mirrored.m_DoFArray[14], pose.m_DoFArray[14]);
    EXPECT_EQ(mirrored.m_DoFArray[17], -pose.m_DoFArray[17]);
    EXPECT_EQ(mirrored.m_DoFArray[18], pose.m_DoFArray[26]);
    EXPECT_EQ(mirrored.m_DoFArray[33], pose.m_DoFArray[25]);
    EXPECT_EQ(mirrored.m_DoFArray[34], pose.m_DoFArray[43]);
    EXPECT_EQ(mirrored.m_DoFArray[51], pose.m_DoFArray[42]);
    EXPECT_EQ(mirrored.m_LeftHandPose.m_DoFArray[2], pose.m_RightHandPose.m_DoFArray[2]);
    const xform& r = pose.m_RootX;
    EXPECT_TRUE(SameX(mirrored.m_RootX, math::xform{float4(-r.t.x, r.t.y, r.t.z, 0), float4(r.q.x, -r.q.y, -r.q.z, r.q.w), r.s}));
    // The left foot is the right foot mirrored and turned half about y; the right hand the left
    // hand mirrored and turned half about z.
    const xform& rightFoot = pose.m_GoalArray[1].m_X;
    const float4 footTurned = math::quatMul(float4(rightFoot.q.x, -rightFoot.q.y, -rightFoot.q.z, rightFoot.q.w), float4(0, 1, 0, 0));
    ExpectNearX(mirrored.m_GoalArray[0].m_X,
                math::xform{float4(-rightFoot.t.x, rightFoot.t.y, rightFoot.t.z, 0), footTurned, rightFoot.s}, 1e-6f);
    const xform& leftHand = pose.m_GoalArray[2].m_X;
    const float4 handTurned = math::quatMul(float4(leftHand.q.x, -leftHand.q.y, -leftHand.q.z, leftHand.q.w), float4(0, 0, 1, 0));
    ExpectNearX(mirrored.m_GoalArray[3].m_X,
                math::xform{float4(-leftHand.t.x, leftHand.t.y, leftHand.t.z, 0), handTurned, leftHand.s}, 1e-6f);
    ExpectUntouched(mirrored, pose);

    // Twice is the identity: exactly for values, translations and the root, up to rounding for
    // the goals' rotations. Into another destination, the source stays.
    HumanPose twice = MakePose(0.9f);
    MirrorHumanPose(twice, mirrored);
    EXPECT_TRUE(SameX(mirrored.m_RootX, MirrorXform(pose.m_RootX)));
    for (size_t m = 0; m < kHumanDoFCount; ++m)
        EXPECT_EQ(twice.m_DoFArray[m], pose.m_DoFArray[m]) << m;
    EXPECT_EQ(twice.m_RightHandPose.m_DoFArray[9], pose.m_RightHandPose.m_DoFArray[9]);
    EXPECT_TRUE(SameX(twice.m_RootX, pose.m_RootX));
    for (int g = 0; g < kLastGoal; ++g)
    {
        EXPECT_TRUE(twice.m_GoalArray[g].m_X.t == pose.m_GoalArray[g].m_X.t);
        ExpectNearX(twice.m_GoalArray[g].m_X, pose.m_GoalArray[g].m_X, 1e-6f);
    }
}

TEST(HumanPoseAlgebra, Blend)
{
    HumanPose result = MakePose(0.9f);
    const HumanPose before = result;
    BlendHumanPoses(result, nullptr, nullptr, 0);
    EXPECT_TRUE(SameX(result.m_RootX, xform()));
    EXPECT_EQ(result.m_DoFArray[4], 0.0f);
    ExpectUntouched(result, before);

    const HumanPose a = MakePose(0.4f);
    const HumanPose* one[] = {&a};
    const float half[] = {0.5f};
    BlendHumanPoses(result, one, half, 1);
    EXPECT_TRUE(result.m_RootX.q == math::normalize(a.m_RootX.q * 0.5f + float4(0, 0, 0, 0.5f)));
    EXPECT_TRUE(result.m_RootX.t == a.m_RootX.t * 0.5f);
    EXPECT_FLOAT_EQ(result.m_RootX.s.x, std::sqrt(a.m_RootX.s.x));
    EXPECT_FLOAT_EQ(result.m_DoFArray[4], 0.5f * a.m_DoFArray[4]);

    // q and −q are one rotation: the second is flipped before it is summed.
    HumanPose flipped = a;
    flipped.m_RootX.q = -a.m_RootX.q;
    const HumanPose* both[] = {&a, &flipped};
    const float halves[] = {0.5f, 0.5f};
    BlendHumanPoses(result, both, halves, 2);
    ExpectNearX(math::xform{float4(), result.m_RootX.q, float4(1.0f)}, math::xform{float4(), a.m_RootX.q, float4(1.0f)}, 1e-6f);
}

TEST(HumanPoseAlgebra, Layers)
{
    HumanPoseMask full;
    InitFullBodyMask(full);
    const HumanPose layer = MakePose(-0.3f);

    HumanPose overridden = MakePose(0.4f);
    const HumanPose before = overridden;
    for (const float weight : {0.0f, -1.0f, NAN})
    {
        BlendHumanPoseLayer(overridden, layer, weight, full);
        AddHumanPoseLayer(overridden, layer, weight, full);
    }
    EXPECT_TRUE(SameX(overridden.m_RootX, before.m_RootX));
    EXPECT_EQ(overridden.m_DoFArray[8], before.m_DoFArray[8]);

    BlendHumanPoseLayer(overridden, layer, 1.0f, full);
    EXPECT_TRUE(SameX(overridden.m_RootX, layer.m_RootX));
    EXPECT_TRUE(SameX(overridden.m_GoalArray[3].m_X, layer.m_GoalArray[3].m_X));
    EXPECT_EQ(overridden.m_DoFArray[8], layer.m_DoFArray[8]);
    EXPECT_EQ(overridden.m_RightHandPose.m_DoFArray[8], layer.m_RightHandPose.m_DoFArray[8]);
    ExpectUntouched(overridden, before);

    // Halfway: values and translations in the middle, scale signs from the pose below, and only
    // where the mask selects (root and muscle 0 here).
    HumanPose below = MakePose(0.4f);
    below.m_RootX.s = float4(-4.0f, 1.0f, 1.0f, 1.0f);
    HumanPose above = layer;
    above.m_RootX.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    HumanPose halfway = below;
    BlendHumanPoseLayer(halfway, above, 0.5f, MaskOf({0, 1}));
    EXPECT_FLOAT_EQ(halfway.m_DoFArray[0], 0.5f * (below.m_DoFArray[0] + above.m_DoFArray[0]));
    EXPECT_EQ(halfway.m_DoFArray[1], below.m_DoFArray[1]);
    EXPECT_FLOAT_EQ(halfway.m_RootX.t.x, 0.5f * (below.m_RootX.t.x + above.m_RootX.t.x));
    EXPECT_FLOAT_EQ(halfway.m_RootX.s.x, -2.0f);
    EXPECT_TRUE(SameX(halfway.m_GoalArray[0].m_X, below.m_GoalArray[0].m_X));

    // Additive: twice the layer's values with weight 2; the root stays when its bit is clear.
    HumanPoseMask noRoot = full;
    noRoot.set(0, false);
    HumanPose added = MakePose(0.4f);
    AddHumanPoseLayer(added, layer, 2.0f, noRoot);
    EXPECT_FLOAT_EQ(added.m_DoFArray[12], before.m_DoFArray[12] + 2.0f * layer.m_DoFArray[12]);
    EXPECT_TRUE(SameX(added.m_RootX, before.m_RootX));
    EXPECT_TRUE(SameX(added.m_GoalArray[1].m_X,
                      math::xformMul(before.m_GoalArray[1].m_X, WeightXform(layer.m_GoalArray[1].m_X, 2.0f))));
}
TEST(HumanPoseAlgebra, RotationsThatSumToNothingBecomeTheIdentity)
{
    // A half turn about x weighted by 0 keeps only its w lane, 0: the identity, not a zero rotation.
    HumanPose halfTurn = MakePose(0.4f);
    halfTurn.m_RootX.q = float4(1.0f, 0.0f, 0.0f, 0.0f);
    halfTurn.m_GoalArray[2].m_X.q = float4(0.0f, 0.0f, 1.0f, 0.0f);
    HumanPose weighted = halfTurn;
    WeightHumanPose(weighted, halfTurn, 0.0f);
    EXPECT_TRUE(weighted.m_RootX.q == math::quatIdentity());
    EXPECT_TRUE(weighted.m_GoalArray[2].m_X.q == math::quatIdentity());

    // Blends whose weights are all 0 or whose rotations are zero, and layers over zero rotations.
    HumanPose zero = MakePose(0.7f);
    zero.m_RootX.q = float4(0.0f);
    for (HumanGoal& goal : zero.m_GoalArray)
        goal.m_X.q = float4(0.0f);
    const HumanPose* poses[] = {&zero, &zero};
    const float weights[] = {0.75f, 0.5f};
    HumanPose blended = MakePose(0.2f);
    BlendHumanPoses(blended, poses, weights, 2);
    HumanPose layered = zero;
    BlendHumanPoseLayer(layered, zero, 0.5f, [] {
        HumanPoseMask full;
        InitFullBodyMask(full);
        return full;
    }());
    HumanPose difference = zero;
    SubtractHumanPose(difference, zero, zero);
    HumanPose mirrored = zero;
    MirrorHumanPose(mirrored, zero);
    // (The mirror only swaps the root's lanes and keeps its zero rotation as it is.)
    for (const HumanPose* pose : {&blended, &layered, &difference, &mirrored})
    {
        if (pose != &mirrored)
            EXPECT_TRUE(pose->m_RootX.q == math::quatIdentity());
        for (const HumanGoal& goal : pose->m_GoalArray)
            EXPECT_TRUE(goal.m_X.q == math::quatIdentity());
    }
}
} // namespace humanposealgebratests
