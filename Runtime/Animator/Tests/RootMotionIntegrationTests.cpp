#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/HumanPoseAlgebra.h"
#include "Runtime/Animator/HumanSolver.h"
#include "Runtime/Animator/RootMotionIntegration.h"

namespace root_motion_integration_test
{
using namespace tarvok;
using namespace tarvok::animation;
using math::float4;
using math::xform;

void ExpectNear4(const float4& actual, const float4& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

float4 YawQuat(float degrees)
{
    const float half = 0.5f * degrees * 3.14159265f / 180.0f;
    return {0.0f, std::sin(half), 0.0f, std::cos(half)};
}

enum class Kind
{
    kGeneric,
    kGenericRootMotion,
    kHuman,
};

// One avatar with its memory, workspace and output, and a controller of a given layer count, all
// from one chain freed at the end.
class PoseFixture : public ::testing::Test
{
protected:
    PoseFixture() : m_Chain(256 * 1024) {}
    ~PoseFixture() override
    {
        if (m_Controller != nullptr)
            builder::DestroyBuiltController(m_Controller, m_Chain);
        m_Chain.Reset();
    }

    void Make(Kind kind, uint32_t layerCount = 1)
    {
        if (kind == Kind::kHuman)
            m_Avatar = BuildHumanoidAvatarConstant(DemoHumanoidHierarchy(), "Root", m_Chain);
        else
        {
            std::vector<BoneDescription> bones(3);
            bones[0].name = "Hips";
            bones[0].local.t = float4(0, 1, 0, 0);
            bones[1].name = "Spine";
            bones[1].parent = 0;
            bones[1].local.t = float4(0, 0.5f, 0, 0);
            bones[2].name = "Tail";
            bones[2].parent = 0;
            bones[2].local.t = float4(0, 0, -0.3f, 0);
            m_Avatar = BuildGenericAvatarConstant(bones, "Root", m_Chain);
            if (kind == Kind::kGenericRootMotion)
            {
                m_Avatar->m_RootMotionBoneIndex = 1;
                m_Avatar->m_RootMotionSkeleton = m_Avatar->m_AvatarSkeleton.Get();
            }
        }
        ASSERT_NE(m_Avatar, nullptr);
        m_Input = CreateAvatarInput(m_Avatar, m_Chain);
        m_Memory = CreateAvatarMemory(m_Avatar, m_Chain);
        m_Workspace = CreateAvatarWorkspace(m_Avatar, m_Chain);
        m_Output = CreateAvatarOutput(m_Avatar, false, m_Chain);
        m_Controller = builder::BuildController(builder::MakeLayeredControllerDesc(layerCount, 1, 1), m_Chain);
        ASSERT_TRUE(m_Input && m_Memory && m_Workspace && m_Output && m_Controller);
    }

    human::Human& HumanOf() { return *m_Avatar->m_Human; }

    memory::ChainedAllocator m_Chain;
    AvatarConstant* m_Avatar = nullptr;
    AvatarInput* m_Input = nullptr;
    AvatarMemory* m_Memory = nullptr;
    AvatarWorkspace* m_Workspace = nullptr;
    AvatarOutput* m_Output = nullptr;
    ControllerConstant* m_Controller = nullptr;
};

// Each frame moves one unit forward and turns 90 degrees: the body walks a square, the delta's
// translation scaled by the human's scale for a humanoid only; an avatar with neither a human nor
// a root motion bone keeps its body transform.
TEST_F(PoseFixture, RootMotionIsIntegratedOverFrames)
{
    struct Case
    {
        Kind kind;
        float humanScale;
        float expectedStep;
    };
    for (const Case& c : {Case{Kind::kGenericRootMotion, 1.0f, 1.0f}, Case{Kind::kHuman, 2.0f, 2.0f},
                          Case{Kind::kGeneric, 1.0f, 0.0f}})
    {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Make(c.kind);
        if (c.kind == Kind::kHuman)
            HumanOf().m_Scale = c.humanScale;
        if (c.kind == Kind::kGeneric)
        {
            // A generic rig without root motion has no motion record: give it one to show it is not read.
            static MotionOutput motion;
            m_Output->m_MotionOutput = &motion;
        }
        m_Output->m_MotionOutput->m_DX.t = float4(0, 0, 1, 0);
        m_Output->m_MotionOutput->m_DX.q = YawQuat(90.0f);
        m_Output->m_MotionOutput->m_DX.s = float4(1, 1, 1, 1);

        const float4 corners[] = {{0, 0, 1, 0}, {1, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}};
        for (int frame = 0; frame < 4; ++frame)
        {
            IntegrateRootMotion(*m_Avatar, *m_Output, *m_Memory);
            ExpectNear4(m_Memory->m_AvatarX.t, corners[frame] * c.expectedStep);
        }
        if (c.expectedStep != 0.0f)
            ExpectNear4(m_Memory->m_AvatarX.q, float4(0, 0, 0, -1)); // turned 360 degrees
        EXPECT_NEAR(math::dot(m_Memory->m_AvatarX.q, m_Memory->m_AvatarX.q), 1.0f, 1e-6f);
        if (c.kind == Kind::kGeneric)
            m_Output->m_MotionOutput = nullptr;
    }
}

// The body's scale scales the following deltas' translations and composes with theirs.
TEST_F(PoseFixture, RootMotionFollowsTheBodyScale)
{
    Make(Kind::kGenericRootMotion);
    m_Memory->m_AvatarX.s = float4(2, 2, 2, 1);
    m_Memory->m_AvatarX.q = YawQuat(-90.0f);
    m_Output->m_MotionOutput->m_DX.t = float4(0, 0, 1, 0);
    m_Output->m_MotionOutput->m_DX.s = float4(1, 0.5f, 1, 1);
    IntegrateRootMotion(*m_Avatar, *m_Output, *m_Memory);
    ExpectNear4(m_Memory->m_AvatarX.t, float4(-2, 0, 0, 0));
    ExpectNear4(m_Memory->m_AvatarX.s, float4(2, 1, 2, 1));
}

// A humanoid with no IK weights: the memory's feet follow the goals, the weights stay 0 and the
// local pose's root is the pose's root; with a look-at weight the weights are still reset.
TEST_F(PoseFixture, HumanIKHandOffKeepsFeetAndResetsWeights)
{
    Make(Kind::kHuman);
    human::HumanPose& pose = *m_Output->m_HumanPoseOutput;
    pose.m_RootX.t = float4(0.1f, 0.9f, 0.2f, 0);
    pose.m_GoalArray[human::kLeftFootGoal].m_X.t = float4(-0.1f, 0.05f, 0, 0);
    pose.m_GoalArray[human::kRightFootGoal].m_X.t = float4(0.1f, 0.05f, 0.3f, 0);
    EXPECT_FALSE(HumanPoseHasIKWeights(pose));
    PrepareHumanIK(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace, *m_Controller);
    ExpectNear4(m_Memory->m_LeftFootX.t, float4(-0.1f, 0.05f, 0, 0));
    ExpectNear4(m_Memory->m_RightFootX.t, float4(0.1f, 0.05f, 0.3f, 0));
    ExpectNear4(m_Workspace->m_BodySkeletonPoseWs->m_X[0].t, pose.m_RootX.t);

    pose.m_LookAtWeight = float4(0, 0, 0, 0.5f);
    pose.m_GoalArray[human::kRightHandGoal].m_WeightR = 0.25f;
    EXPECT_TRUE(HumanPoseHasIKWeights(pose));
    PrepareHumanIK(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace, *m_Controller);
    EXPECT_FALSE(HumanPoseHasIKWeights(pose));
    EXPECT_EQ(pose.m_LookAtWeight, float4(0, 0, 0, 0));
}

// A state with IK on the feet: both feet goals get weights 1 and move apart sideways (in the goal's
// own frame, flattened, times the body scale) by the human's scaled feet spacing; the IK step then
// runs, hands the goals to the memory and clears the weights.
TEST_F(PoseFixture, FeetGoalsArePreparedForIKOnFeet)
{
    Make(Kind::kHuman);
    human::Human& human = HumanOf();
    human.m_FeetSpacing = 0.1f;
    human.m_Scale = 2.0f;
    m_Memory->m_AvatarX.s = float4(3, 3, 3, 1);
    m_Workspace->m_IKOnFeet = 1;
    EvaluateHumanSkeletonPose(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace, *m_Controller);

    human::HumanPose& pose = *m_Output->m_HumanPoseOutput;
    for (int goal : {human::kLeftFootGoal, human::kRightFootGoal})
    {
        EXPECT_EQ(pose.m_GoalArray[goal].m_WeightT, 1.0f);
        EXPECT_EQ(pose.m_GoalArray[goal].m_WeightR, 1.0f);
    }
    EXPECT_EQ(pose.m_GoalArray[human::kLeftHandGoal].m_WeightT, 0.0f);
    // Identity goals under a body of scale 3: the solver moves each foot goal back one foot length
    // times the goal's scale along x, then the spacing 2 × 0.1 × 3 moves it along z.
    const float leftLength = GetHumanFootLength(human, 0);
    const float rightLength = GetHumanFootLength(human, 1);
    ASSERT_GT(leftLength, 0.0f);
    ExpectNear4(pose.m_GoalArray[human::kLeftFootGoal].m_X.t, float4(-3 * leftLength, 0, -0.6f, 0));
    ExpectNear4(pose.m_GoalArray[human::kRightFootGoal].m_X.t, float4(-3 * rightLength, 0, 0.6f, 0));

    // A turned, tilted goal spreads in its own frame with the vertical part dropped.
    human::HumanGoal& left = pose.m_GoalArray[human::kLeftFootGoal];
    left.m_X.t = float4(0, 0, 0, 0);
    left.m_X.q = math::normalize(float4(0.3f, 0.7071f, 0, 0.7071f));
    PrepareFootGoal(true, *m_Avatar, *m_Input, *m_Memory, *m_Workspace, *m_Output);
    float4 expected = math::quatMulVec(left.m_X.q, float4(0, 0, -0.2f, 0));
    expected.y = 0.0f;
    ExpectNear4(left.m_X.t, expected * float4(3, 3, 3, 0));

    PrepareHumanIK(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace, *m_Controller);
    ExpectNear4(m_Memory->m_LeftFootX.t, left.m_X.t);
    EXPECT_FALSE(HumanPoseHasIKWeights(pose));
}

// The least solver: the root takes the body transform in front of the pose's root, each bound bone
// its muscles' rotation, and with two layers the final pose's muscles win; the retarget then puts
// the human nodes into the avatar's output pose at their avatar nodes.
TEST_F(PoseFixture, HumanPoseBecomesSkeletonPoses)
{
    for (uint32_t layers : {1u, 2u})
    {
        SCOPED_TRACE(layers);
        Make(Kind::kHuman, layers);
        human::Human& human = HumanOf();
        m_Memory->m_AvatarX.t = float4(5, 0, 0, 0);
        human::HumanPose& base = *m_Output->m_HumanPoseBaseOutput;
        human::HumanPose& full = *m_Output->m_HumanPoseOutput;
        base.m_RootX.t = float4(0, 1, 0, 0);
        base.m_DoFArray[0] = 0.5f; // spine front-back
        full = base;
        full.m_DoFArray[0] = -0.25f;
        EvaluateHumanSkeletonPose(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace, *m_Controller);

        const skeleton::SkeletonPose& local = *m_Workspace->m_BodySkeletonPoseWs;
        ExpectNear4(local.m_X[0].t, float4(5, 1, 0, 0));
        ExpectNear4(full.m_RootX.t, float4(5, 1, 0, 0));
        const int spine = human.m_HumanBoneIndex[human::kSpine];
        ASSERT_GE(spine, 0);
        skeleton::SkeletonPose* reference = skeleton::CreateSkeletonPose(*human.m_Skeleton, m_Chain);
        human::SetBoneMuscleRotation(*human.m_Skeleton, *reference, float4(0, 0, layers == 2 ? -0.25f : 0.5f, 0), spine);
        ExpectNear4(local.m_X[spine].q, reference->m_X[spine].q);
        EXPECT_NE(local.m_X[spine].q, float4(0, 0, 0, 1));

        PrepareHumanIK(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace, *m_Controller);
        RetargetHumanToAvatarSkeleton(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace, *m_Controller);
        const skeleton::SkeletonPose& out = *m_Output->m_SkeletonPoseOutput;
        ExpectNear4(out.m_X[0].t, float4(5, 0, 0, 0));
        const int32_t* humanToAvatar = m_Avatar->m_HumanSkeletonIndexArray.Get();
        ExpectNear4(out.m_X[humanToAvatar[spine]].q, local.m_X[spine].q);
        // The hips keep their place in the world: global hips of the avatar pose equal the human's.
        const int hips = human.m_HumanBoneIndex[human::kHips];
        skeleton::SkeletonPose* humanGlobal = skeleton::CreateSkeletonPose(*human.m_Skeleton, m_Chain);
        skeleton::SkeletonPose* avatarGlobal = skeleton::CreateSkeletonPose(*m_Avatar->m_AvatarSkeleton, m_Chain);
        skeleton::SkeletonPoseComputeGlobal(*human.m_Skeleton, local, *humanGlobal);
        skeleton::SkeletonPoseComputeGlobal(*m_Avatar->m_AvatarSkeleton, out, *avatarGlobal);
        ExpectNear4(avatarGlobal->m_X[humanToAvatar[hips]].t, humanGlobal->m_X[hips].t);
        ExpectNear4(avatarGlobal->m_X[humanToAvatar[hips]].q, humanGlobal->m_X[hips].q);
        if (m_Controller != nullptr)
            builder::DestroyBuiltController(m_Controller, m_Chain);
        m_Controller = nullptr;
    }
}

// Missing neck, chest and shoulders hand their muscles on, and read back 0.
TEST(HumanSolver, MissingBonesFoldTheirMuscles)
{
    human::Human human;
    for (int32_t& index : human.m_HumanBoneIndex)
        index = 1;
    human.m_HumanBoneIndex[human::kNeck] = -1;
    human.m_HumanBoneIndex[human::kChest] = -1;
    human.m_HumanBoneIndex[human::kLeftShoulder] = -1;
    human::HumanPose pose;
    for (int m = 0; m < human::kBodyMuscleCount; ++m)
        pose.m_DoFArray[m] = 1.0f;
    human::HumanFixMissingBones(human, pose);
    for (int m : {3, 4, 5, 6, 7, 8, 34, 35})
        EXPECT_EQ(pose.m_DoFArray[m], 0.0f) << m;
    EXPECT_EQ(pose.m_DoFArray[9], 2.0f);
    EXPECT_EQ(pose.m_DoFArray[0], 2.0f);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[36], 1.15f);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[37], 1.28125f);
    EXPECT_EQ(pose.m_DoFArray[43], 1.0f); // the right shoulder is there
}

// A generic rig's pose from values: animated parts from the values, the others from the default
// pose, filtered nodes and nodes before the first untouched; the way back writes only animated
// parts, and an index outside the value array is not animated.
TEST_F(PoseFixture, GenericSkeletonPoseFromValues)
{
    Make(Kind::kGeneric);
    const skeleton::Skeleton& skeleton = *m_Avatar->m_AvatarSkeleton;
    const skeleton::SkeletonPose& defaults = *m_Avatar->m_AvatarSkeletonPose;
    ASSERT_EQ(skeleton.m_Count, 4u);

    float4 positions[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    float4 rotations[1] = {YawQuat(30.0f)};
    float4 scales[1] = {{2, 2, 2, 1}};
    ValueArray values;
    values.m_PositionCount = 2;
    values.m_PositionValues = positions;
    values.m_QuaternionCount = 1;
    values.m_QuaternionValues = rotations;
    values.m_ScaleCount = 1;
    values.m_ScaleValues = scales;
    const int32_t triples[] = {
        0, 0, 0,   // root: animated but before the first node
        1, 0, -1,  // Hips: position 1, rotation 0, default scale
        -1, -1, 0, // Spine: default position and rotation, scale 0
        7, -1, -1, // Tail: a position index past the array reads as not animated
    };
    skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(skeleton, m_Chain);
    const float4 marker(9, 9, 9, 0);
    for (uint32_t n = 0; n < pose->m_Count; ++n)
        pose->m_X[n].t = marker;

    SkeletonPoseFromValues(skeleton, defaults, values, triples, *pose, nullptr, 1);
    EXPECT_EQ(pose->m_X[0].t, marker);
    EXPECT_EQ(pose->m_X[1].t, positions[1]);
    EXPECT_EQ(pose->m_X[1].q, rotations[0]);
    EXPECT_EQ(pose->m_X[1].s, defaults.m_X[1].s);
    EXPECT_EQ(pose->m_X[2].t, defaults.m_X[2].t);
    EXPECT_EQ(pose->m_X[2].s, scales[0]);
    EXPECT_EQ(pose->m_X[3].t, defaults.m_X[3].t);

    // A filter keeps every node whose entry is not -1.
    for (uint32_t n = 0; n < pose->m_Count; ++n)
        pose->m_X[n].t = marker;
    const int32_t filter[] = {-1, 4, -1, 0};
    SkeletonPoseFromValues(skeleton, defaults, values, triples, *pose, filter, 0);
    EXPECT_EQ(pose->m_X[0].t, positions[0]);
    EXPECT_EQ(pose->m_X[1].t, marker);
    EXPECT_EQ(pose->m_X[2].t, defaults.m_X[2].t);
    EXPECT_EQ(pose->m_X[3].t, marker);

    // Back to values: the animated parts of every node, nothing else.
    float4 outPositions[2] = {marker, marker};
    float4 outRotations[1] = {marker};
    float4 outScales[1] = {marker};
    ValueArray out = values;
    out.m_PositionValues = outPositions;
    out.m_QuaternionValues = outRotations;
    out.m_ScaleValues = outScales;
    pose->m_X[1].t = float4(7, 7, 7, 0);
    ValuesFromSkeletonPose(skeleton, *pose, triples, out);
    EXPECT_EQ(outPositions[0], pose->m_X[0].t);
    EXPECT_EQ(outPositions[1], float4(7, 7, 7, 0));
    EXPECT_EQ(outRotations[0], pose->m_X[1].q);
    EXPECT_EQ(outScales[0], pose->m_X[2].s);
}
} // namespace root_motion_integration_test
