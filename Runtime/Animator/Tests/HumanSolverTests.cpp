// Muscle values and node rotations through joint axes, the two-bone limb solver with stretch, and
// the human passes on the demo humanoid: the body frame that places the hips, look-at, goals, limb
// twist, and humans and poses too damaged to pose.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/HumanSolver.h"
#include "Runtime/Animator/SkeletonDoF.h"
#include "Runtime/Animator/SkeletonLimbSolver.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace human_solver_test
{
using namespace tarvok;
using math::float4;
using math::xform;
using skeleton::Axes;
using skeleton::Skeleton;
using skeleton::SkeletonPose;

float4 About(float x, float y, float z, float radians)
{
    const float s = std::sin(0.5f * radians);
    return {x * s, y * s, z * s, std::cos(0.5f * radians)};
}

::testing::AssertionResult NearQuat(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    if (std::fabs(std::fabs(math::dot(a, b)) - 1.0f) < tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ", " << b.w << ")";
}

::testing::AssertionResult Near3(const float4& a, const float4& b, float tolerance)
{
    const float4 d = a - b;
    if (std::sqrt(math::dot3(d, d)) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", "
                                         << b.z << ")";
}

bool Finite(const SkeletonPose& pose)
{
    for (uint32_t n = 0; n < pose.m_Count; ++n)
        for (const float4* v : {&pose.m_X[n].t, &pose.m_X[n].q, &pose.m_X[n].s})
            for (int i = 0; i < 4; ++i)
                if (!std::isfinite((*v)[i]))
                    return false;
    return true;
}

float4 BoneAxis(const float4& q, const Axes& axes)
{
    return math::quatMulVec(math::normalize(math::quatMul(q, axes.m_PostQ)), float4(1, 0, 0, 0));
}

// One node with axes, on a pose of two nodes (the root and it).
struct OneJoint
{
    memory::ChainedAllocator allocator{4096};
    Skeleton* skeleton = skeleton::CreateSkeleton(2, 1, allocator);
    SkeletonPose* pose = skeleton::CreateSkeletonPose(*skeleton, allocator);
    OneJoint() { skeleton->m_Node[1] = {0, 0}; }
    Axes& axes() { return skeleton->m_AxesArray[0]; }
};

// --- Muscle values ---

TEST(SkeletonDoF, NodesWithoutAxesUseTheRotationItself)
{
    memory::ChainedAllocator allocator(4096);
    Skeleton& skeleton = *skeleton::CreateSkeleton(1, 0, allocator);
    SkeletonPose& pose = *skeleton::CreateSkeletonPose(skeleton, allocator);
    pose.m_X[0].q = float4(0.6f, 0.0f, 0.8f, 0.0f);
    const float4 values = skeleton::SkeletonGetDoF(skeleton, pose, 0);
    EXPECT_NEAR(values.x, 600000.0f, 1.0f);
    EXPECT_EQ(values.y, 0.0f);
    EXPECT_NEAR(values.z, 800000.0f, 1.0f);
    EXPECT_EQ(values.w, 0.0f);
    skeleton::SkeletonSetDoF(skeleton, pose, float4(0.3f, -0.5f, 0.7f, 9.0f), 0);
    EXPECT_TRUE(NearQuat(pose.m_X[0].q, math::normalize(float4(0.3f, -0.5f, 0.7f, 1.0f)), 1e-6f));
    // Outside the skeleton: nothing written, nothing read.
    skeleton::SkeletonSetDoF(skeleton, pose, float4(1.0f), 5);
    EXPECT_EQ(skeleton::SkeletonGetDoF(skeleton, pose, -1), float4(0.0f));
}

// Value to angle by the limits, one lane at a time (x here, axes of type 1 in the identity frame).
TEST(SkeletonDoF, ValuesMapOntoTheLimits)
{
    struct Case
    {
        float value, minimum, maximum, angle;
    };
    const Case cases[] = {
        {1.0f, -0.6f, 0.9f, 0.9f},  {-1.0f, -0.6f, 0.9f, -0.6f}, {0.5f, -0.6f, 0.0f, 0.0f},
        {0.3f, -0.6f, -0.5f, 0.3f}, {-0.4f, 0.2f, 1.0f, -0.4f},  {0.0f, -0.6f, 0.9f, 0.0f},
    };
    for (const Case& c : cases)
    {
        OneJoint joint;
        joint.axes().m_Type = 1;
        joint.axes().m_Limit.m_Min = float4(c.minimum, 0, 0, 0);
        joint.axes().m_Limit.m_Max = float4(c.maximum, 0, 0, 0);
        skeleton::SkeletonSetDoF(*joint.skeleton, *joint.pose, float4(c.value, 0, 0, 0), 1);
        EXPECT_TRUE(NearQuat(joint.pose->m_X[1].q, About(1, 0, 0, c.angle), 1e-6f)) << c.value << " " << c.minimum << " " << c.maximum;
        if (c.maximum == 0.0f)
            EXPECT_EQ(skeleton::SkeletonGetDoF(*joint.skeleton, *joint.pose, 1).x, 0.0f);
    }
    // An angle of 4 radians: the half angle is clamped just past π/2 and the tangent stays finite.
    for (float sign : {1.0f, -1.0f})
    {
        OneJoint joint;
        joint.axes().m_Type = 1;
        joint.axes().m_Limit.m_Min = float4(-4, 0, 0, 0);
        joint.axes().m_Limit.m_Max = float4(4, 0, 0, 0);
        skeleton::SkeletonSetDoF(*joint.skeleton, *joint.pose, float4(sign, 0, 0, 0), 1);
        const float4 q = joint.pose->m_X[1].q;
        EXPECT_NEAR(q.x / q.w, sign * 3.8e3f, 0.2e3f);
    }
}

// GetDoF undoes SetDoF for types 0, 1 and 2 (mirrored lanes, joint frames), within the tangent's
// accuracy; type 3 reads radians one way and limit shares the other, so with limits ±1 both agree.
TEST(SkeletonDoF, SetAndGetRoundTrip)
{
    const float4 values[] = {{0.3f, -0.5f, 0.7f, 0}, {-1.0f, 0.9f, -0.2f, 0}, {0.0f, 0.0f, 0.0f, 0}, {0.05f, 1.0f, 1.0f, 0}};
    for (uint32_t type : {0u, 1u, 2u, 3u})
        for (const float4& v : values)
        {
            OneJoint joint;
            Axes& axes = joint.axes();
            axes.m_Type = type;
            axes.m_PreQ = math::normalize(float4(0.1f, 0.7f, -0.2f, 0.6f));
            axes.m_PostQ = math::normalize(float4(-0.3f, 0.1f, 0.4f, 0.8f));
            axes.m_Sgn = float4(-0.0f, 1.0f, -1.0f, 1.0f);
            const float limit = type == 3 ? 1.0f : 0.7f;
            axes.m_Limit.m_Min = float4(-limit, -limit, -0.5f * limit, 0);
            axes.m_Limit.m_Max = float4(limit, limit, limit, 0);
            skeleton::SkeletonSetDoF(*joint.skeleton, *joint.pose, v, 1);
            float4 expected = v;
            if (type == 3)
                expected = float4(v.x, v.y, v.z < 0 ? v.z / 0.5f : v.z, 0);
            const float4 back = skeleton::SkeletonGetDoF(*joint.skeleton, *joint.pose, 1);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(back[i], expected[i], 1e-3f) << "type " << type << " lane " << i << " value " << v[i];
            EXPECT_EQ(back.w, 0.0f);
        }
    // Zero values give m_PreQ · conj(m_PostQ) for every type.
    for (uint32_t type : {0u, 1u, 2u, 3u, 7u})
    {
        OneJoint joint;
        joint.axes().m_Type = type;
        joint.axes().m_PreQ = About(0, 1, 0, 0.8f);
        joint.axes().m_PostQ = About(1, 0, 0, -0.4f);
        skeleton::SkeletonSetDoF(*joint.skeleton, *joint.pose, float4(0.0f), 1);
        EXPECT_TRUE(NearQuat(joint.pose->m_X[1].q, math::quatMul(joint.axes().m_PreQ, math::quatConj(joint.axes().m_PostQ)))) << type;
    }
}

TEST(SkeletonDoF, EulerAxesAtThePoles)
{
    OneJoint joint;
    joint.axes().m_Type = 3;
    joint.axes().m_Limit.m_Min = float4(-1, -1, -1, 0);
    joint.axes().m_Limit.m_Max = float4(1, 1, 1, 0);
    const float halfPi = 1.57079637f;
    joint.pose->m_X[1].q = math::quatMul(math::quatMul(About(0, 0, 1, 0.1f), About(0, 1, 0, halfPi)), About(1, 0, 0, 0.3f));
    float4 v = skeleton::SkeletonGetDoF(*joint.skeleton, *joint.pose, 1);
    EXPECT_NEAR(v.x, 0.2f, 1e-3f);
    EXPECT_NEAR(v.y, halfPi, 1e-5f);
    EXPECT_EQ(v.z, 0.0f);
    joint.pose->m_X[1].q = math::quatMul(math::quatMul(About(0, 0, 1, 0.1f), About(0, 1, 0, -halfPi)), About(1, 0, 0, 0.3f));
    v = skeleton::SkeletonGetDoF(*joint.skeleton, *joint.pose, 1);
    EXPECT_NEAR(v.x, 0.4f, 1e-3f);
    EXPECT_NEAR(v.y, -halfPi, 1e-5f);
}

// Align turns the bone axis onto the reference's and keeps the twist about it; opposite axes
// take a half turn, and a collapsed joint frame gives no NaN.
TEST(SkeletonDoF, AlignTurnsOnlyTheBoneAxis)
{
    OneJoint joint;
    Axes& axes = joint.axes();
    axes.m_PostQ = About(0, 0, 1, 0.5f);
    const float4 reference = About(0, 1, 0, 0.7f);
    float4 same = math::normalize(math::quatMul(reference, math::quatMul(axes.m_PostQ, math::quatMul(About(1, 0, 0, 0.4f), math::quatConj(axes.m_PostQ)))));
    const float4 twisted = same;
    skeleton::SkeletonAlign(*joint.skeleton, reference, same, 1);
    EXPECT_TRUE(NearQuat(same, twisted)) << "a rotation already on the reference's bone axis stays";

    for (const float4& start : {About(0, 0, 1, 1.2f), About(0, 1, 0, 3.14159265f) /* opposite bone axis */})
    {
        float4 rotation = math::quatMul(reference, start);
        skeleton::SkeletonAlign(*joint.skeleton, reference, rotation, 1);
        EXPECT_TRUE(Near3(BoneAxis(rotation, axes), BoneAxis(reference, axes), 1e-4f));
    }
    axes.m_PostQ = float4(0.0f);
    float4 rotation = About(0, 0, 1, 1.0f);
    skeleton::SkeletonAlign(*joint.skeleton, reference, rotation, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(rotation[i]));
}

// --- The two-bone solver ---

// Root, then top at the origin, middle 1 along x, end 1 further: a limb of bones 1 and 1.
struct Limb
{
    memory::ChainedAllocator allocator{8192};
    Skeleton* skeleton = skeleton::CreateSkeleton(4, 0, allocator);
    SkeletonPose* local = skeleton::CreateSkeletonPose(*skeleton, allocator);
    SkeletonPose* global = skeleton::CreateSkeletonPose(*skeleton, allocator);
    explicit Limb(float bend, float upper = 1.0f)
    {
        for (int n = 1; n < 4; ++n)
            skeleton->m_Node[n] = {n - 1, -1};
        local->m_X[2].t = float4(upper, 0, 0, 0);
        local->m_X[3].t = float4(1, 0, 0, 0);
        local->m_X[2].q = About(0, 0, 1, bend);
        skeleton::SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    }
    float4 End()
    {
        skeleton::SkeletonPoseComputeGlobal(*skeleton, *local, *global);
        return global->m_X[3].t;
    }
    void Solve(const float4& target, float weight)
    {
        skeleton::SkeletonTwoBoneSolve(*skeleton, 1, 2, 3, target, weight, *local, *global);
    }
};

TEST(SkeletonTwoBone, TargetsAreReachedOrPointedAt)
{
    struct Case
    {
        float bend;
        float4 target;
        float4 expected;
    };
    const float4 far(3.0f, 4.0f, 0.0f, 0.0f);
    const Case cases[] = {
        {0.2f, {1.2f, 0.8f, 0.0f, 0}, {1.2f, 0.8f, 0.0f, 0}},     // reachable, bent joint
        {0.2f, {0.3f, -0.5f, 1.1f, 0}, {0.3f, -0.5f, 1.1f, 0}},   // reachable, off the bending plane
        {0.0f, {1.0f, 1.0f, 0.0f, 0}, {1.0f, 1.0f, 0.0f, 0}},     // straight joint: bends anyway
        {0.2f, far, far * 0.4f},                                   // out of reach: straight, pointed at it
    };
    for (const Case& c : cases)
    {
        Limb limb(c.bend);
        limb.Solve(c.target, 1.0f);
        EXPECT_TRUE(Near3(limb.End(), c.expected, 1e-4f)) << c.target.x << " " << c.target.y << " " << c.target.z;
        EXPECT_TRUE(Finite(*limb.local));
    }
    // Weight 0 gives back the rotations of the entry (the pre-bend undone too).
    Limb limb(0.6f);
    limb.local->m_X[1].q = About(0, 1, 0, 0.3f);
    const float4 top = limb.local->m_X[1].q, middle = limb.local->m_X[2].q;
    limb.Solve(float4(0.5f, 0.5f, 0.5f, 0), 0.0f);
    EXPECT_TRUE(NearQuat(limb.local->m_X[1].q, top));
    EXPECT_TRUE(NearQuat(limb.local->m_X[2].q, middle));
}

TEST(SkeletonTwoBone, DegenerateLimbsStayFinite)
{
    // A bone of no length, and a target on the top node.
    Limb zero(0.3f, 0.0f);
    const float4 before = zero.local->m_X[2].q;
    zero.Solve(float4(1, 1, 0, 0), 1.0f);
    EXPECT_EQ(zero.local->m_X[2].q, before);
    Limb atTop(0.3f);
    atTop.Solve(float4(0.0f), 1.0f);
    EXPECT_TRUE(Finite(*atTop.local));
    EXPECT_TRUE(Finite(*atTop.global));
}

TEST(SkeletonTwoBone, StretchSetsInNearTheLimbLength)
{
    struct Case
    {
        float distance, share, factor;
    };
    const Case cases[] = {{1.5f, 0.1f, 1.0f}, {1.95f, 0.1f, 1.0140625f}, {2.5f, 0.1f, 1.1f}, {2.0f, 0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        Limb limb(0.0f);
        skeleton::SkeletonLimbStretch(*limb.skeleton, 1, 2, 3, float4(0, c.distance, 0, 0), float4(c.share), *limb.local, *limb.global);
        EXPECT_NEAR(limb.local->m_X[2].t.x, c.factor, 1e-6f) << c.distance;
        EXPECT_NEAR(limb.local->m_X[3].t.x, c.factor, 1e-6f) << c.distance;
    }
}

// --- The human passes on the demo humanoid ---

class DemoHuman : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Avatar = animation::BuildHumanoidAvatarConstant(animation::DemoHumanoidHierarchy(), "Root", m_Chain);
        ASSERT_NE(m_Avatar, nullptr);
        m_Human = m_Avatar->m_Human.Get();
        ASSERT_TRUE(human::HumanIsValid(*m_Human));
        m_Local = skeleton::CreateSkeletonPose(*m_Human->m_Skeleton, m_Chain);
        m_Global = skeleton::CreateSkeletonPose(*m_Human->m_Skeleton, m_Chain);
        m_Scratch = skeleton::CreateSkeletonPose(*m_Human->m_Skeleton, m_Chain);
        human::InitHumanPose(&m_Pose);
    }
    int Node(int bone) const { return m_Human->m_HumanBoneIndex[bone]; }
    const Axes& AxesOf(int bone) const { return *skeleton::SkeletonNodeAxes(*m_Human->m_Skeleton, Node(bone)); }
    // The pose through the solver, the whole global pose recomputed from the locals.
    void Pose(const xform& rootX = xform())
    {
        human::HumanPose out;
        human::HumanPoseToSkeletonPose(*m_Human, m_Pose, nullptr, rootX, out, *m_Local, *m_Global);
        m_Pose = out;
        Global();
    }
    void Global() { skeleton::SkeletonPoseComputeGlobal(*m_Human->m_Skeleton, *m_Local, *m_Global); }

    memory::ChainedAllocator m_Chain{256 * 1024};
    animation::AvatarConstant* m_Avatar = nullptr;
    human::Human* m_Human = nullptr;
    SkeletonPose* m_Local = nullptr;
    SkeletonPose* m_Global = nullptr;
    SkeletonPose* m_Scratch = nullptr;
    human::HumanPose m_Pose;
};

// The muscle-posed body's mass centre and body rotation land on the pose's root.
TEST_F(DemoHuman, BodyFramePlacesTheHips)
{
    m_Pose.m_RootX.t = float4(0.5f, 0.9f, -2.0f, 0);
    m_Pose.m_RootX.q = About(0, 1, 0, 0.6f);
    m_Pose.m_DoFArray[0] = 0.6f;   // spine front-back
    m_Pose.m_DoFArray[18] = -0.7f; // left upper leg front-back
    m_Pose.m_DoFArray[36] = 0.5f;  // left arm down-up
    const xform rootX = {float4(1, 0, 0, 0), About(0, 1, 0, -0.2f), float4(1.0f)};
    Pose(rootX);
    EXPECT_TRUE(Near3(human::HumanComputeMassCenter(*m_Human, *m_Global), m_Pose.m_RootX.t, 1e-4f));
    EXPECT_TRUE(NearQuat(human::HumanComputeBodyRotation(*m_Human, *m_Global), m_Pose.m_RootX.q, 1e-4f));
    EXPECT_GT(m_Global->m_X[Node(human::kHips)].t.y, 0.5f) << "the hips stand above the root's floor";
    // All masses 0: the mass centre is the origin.
    for (float& mass : m_Human->m_HumanBoneMass)
        mass = 0.0f;
    EXPECT_EQ(human::HumanComputeMassCenter(*m_Human, *m_Global), float4(0.0f));
}

TEST_F(DemoHuman, LookAtTurnsTheHeadTowardTheTarget)
{
    m_Pose.m_RootX.t = float4(0, 0.9f, 0, 0);
    Pose();
    const int head = Node(human::kHead);
    const float4 target(1.5f, 1.9f, 2.0f, 0);
    const auto lookError = [&] {
        const float4 look = math::quatMulVec(human::NodeBoneAxisRotation(*m_Human, head, m_Global->m_X[head].q), float4(0, -1, 0, 0));
        const float4 to = target - m_Global->m_X[head].t;
        return std::acos(math::dot3(look, to) / std::sqrt(math::dot3(to, to)));
    };
    const float before = lookError();
    EXPECT_GT(before, 0.5f);
    human::HumanPose pose = m_Pose;
    pose.m_LookAtPosition = target;
    pose.m_LookAtWeight = float4(0.0f, 0.3f, 1.0f, 0.0f);
    human::HumanSolveGoalsAndLookAt(*m_Human, pose, *m_Local, *m_Global, *m_Scratch);
    Global();
    EXPECT_LT(lookError(), 0.02f) << "from " << before;
    EXPECT_FALSE(NearQuat(m_Local->m_X[Node(human::kSpine)].q, AxesOf(human::kSpine).m_PreQ)) << "the body turned too";
    EXPECT_TRUE(Finite(*m_Local));
}

// Goals pull hands and feet onto their positions (and the end bone onto its rotation); the twist
// that the rotation makes moves onto the middle bone.
TEST_F(DemoHuman, GoalsAreReached)
{
    m_Pose.m_RootX.t = float4(0, 0.9f, 0, 0);
    m_Pose.m_DoFArray[21] = 0.3f; // left knee a little bent
    Pose();
    const int foot = Node(human::kLeftFoot), hand = Node(human::kRightHand);
    human::HumanPose pose = m_Pose;
    human::HumanGoal& footGoal = pose.m_GoalArray[human::kLeftFootGoal];
    footGoal.m_X.t = m_Global->m_X[foot].t + float4(0.05f, 0.15f, 0.1f, 0);
    footGoal.m_WeightT = 1.0f;
    human::HumanGoal& handGoal = pose.m_GoalArray[human::kRightHandGoal];
    handGoal.m_X.t = float4(0.3f, 1.2f, 0.35f, 0);
    handGoal.m_X.q = About(0, 0, 1, 0.7f);
    handGoal.m_WeightT = 1.0f;
    handGoal.m_WeightR = 1.0f;
    human::HumanSolveGoalsAndLookAt(*m_Human, pose, *m_Local, *m_Global, *m_Scratch);
    Global();
    EXPECT_TRUE(Near3(m_Global->m_X[foot].t, footGoal.m_X.t, 1e-3f));
    EXPECT_TRUE(Near3(m_Global->m_X[hand].t, handGoal.m_X.t, 1e-3f));
    EXPECT_TRUE(NearQuat(human::NodeBoneAxisRotation(*m_Human, hand, m_Global->m_X[hand].q), handGoal.m_X.q, 1e-4f));
    EXPECT_TRUE(Finite(*m_Local));
}

// Share 1 keeps the pose; share 0 takes the twist off the segment while the child keeps its
// orientation relative to the segment's parent and the segment keeps its bone axis.
TEST_F(DemoHuman, TwistIsSharedAlongTheLimb)
{
    m_Pose.m_DoFArray[40] = 0.8f;  // left forearm twist
    m_Pose.m_DoFArray[39] = 0.5f;  // left forearm stretch
    m_Pose.m_DoFArray[41] = -0.4f; // left hand down-up
    Pose();
    std::vector<xform> saved(m_Local->m_X.Get(), m_Local->m_X.Get() + m_Local->m_Count);
    const int lower = Node(human::kLeftLowerArm), hand = Node(human::kLeftHand), upper = Node(human::kLeftUpperArm);
    human::HumanTwistSegment(*m_Human, *m_Local, *m_Scratch, human::kLeftLowerArm, human::kLeftHand, 1.0f);
    EXPECT_TRUE(NearQuat(m_Local->m_X[lower].q, saved[lower].q));
    EXPECT_TRUE(NearQuat(m_Local->m_X[hand].q, saved[hand].q));

    const auto handFromUpper = [&] { return math::quatMul(m_Local->m_X[lower].q, m_Local->m_X[hand].q); };
    const float4 relative = handFromUpper();
    human::HumanTwistSegment(*m_Human, *m_Local, *m_Scratch, human::kLeftLowerArm, human::kLeftHand, 0.0f);
    EXPECT_NEAR(skeleton::SkeletonGetDoF(*m_Human->m_Skeleton, *m_Local, lower).x, 0.0f, 1e-3f);
    EXPECT_TRUE(Near3(BoneAxis(m_Local->m_X[lower].q, AxesOf(human::kLeftLowerArm)),
                      BoneAxis(saved[lower].q, AxesOf(human::kLeftLowerArm)), 1e-4f));
    EXPECT_TRUE(NearQuat(handFromUpper(), relative, 1e-4f));
    EXPECT_EQ(m_Local->m_X[upper].q, saved[upper].q);

    // The whole pass with the default shares of 0.5 halves the twist.
    human::HumanTwistSolve(*m_Human, *m_Local, *m_Scratch);
    EXPECT_TRUE(Finite(*m_Local));
}

// Humans that cannot be posed and poses that do not fit: the passes read nothing out of bounds,
// write no NaN, and leave an invalid human's local pose at the default pose under the root.
TEST_F(DemoHuman, BadHumansAndPosesAreSkipped)
{
    struct Case
    {
        const char* what;
        int bone;
        int32_t index;
    };
    const Case cases[] = {
        {"no hips", human::kHips, -1},
        {"no left foot", human::kLeftFoot, -1},
        {"head past the skeleton", human::kHead, 1000},
        {"an optional bone past the skeleton", human::kJaw, 77},
        {"an index below -1", human::kChest, -5},
    };
    const human::Human good = *m_Human;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        *m_Human = good;
        m_Human->m_HumanBoneIndex[c.bone] = c.index;
        EXPECT_FALSE(human::HumanIsValid(*m_Human));
        {
            CapturedReports reports;
            EXPECT_FALSE(human::ReportInvalidHuman(*m_Human, "Broken"));
            EXPECT_EQ(reports.Console().size(), 1u);
        }
        for (float& muscle : m_Pose.m_DoFArray)
            muscle = 0.5f;
        m_Pose.m_RootX.t = float4(0, 0.9f, 0, 0);
        m_Pose.m_LookAtWeight = float4(1.0f);
        for (human::HumanGoal& goal : m_Pose.m_GoalArray)
            goal.m_WeightT = goal.m_WeightR = 1.0f;
        human::HumanPose out;
        human::HumanPoseToSkeletonPose(*m_Human, m_Pose, &m_Pose, xform(), out, *m_Local, *m_Global);
        human::HumanSolveGoalsAndLookAt(*m_Human, out, *m_Local, *m_Global, *m_Scratch);
        human::HumanTwistSolve(*m_Human, *m_Local, *m_Scratch);
        EXPECT_TRUE(Finite(*m_Local));
        for (uint32_t n = 1; n < m_Local->m_Count; ++n)
            EXPECT_EQ(m_Local->m_X[n].q, m_Human->m_SkeletonPose->m_X[n].q) << n;
        EXPECT_EQ(m_Local->m_X[0].t, out.m_RootX.t);
    }
    *m_Human = good;

    // Poses shorter than the skeleton, zero scales and a collapsed joint frame on a valid human.
    memory::ChainedAllocator chain(4096);
    SkeletonPose* shortPose = skeleton::CreateSkeletonPose(3, chain);
    SkeletonPose* emptyPose = skeleton::CreateSkeletonPose(0u, chain);
    human::HumanPose out;
    human::HumanPoseToSkeletonPose(*m_Human, m_Pose, nullptr, xform(), out, *shortPose, *emptyPose);
    human::HumanSolveGoalsAndLookAt(*m_Human, m_Pose, *shortPose, *m_Global, *emptyPose);
    human::HumanTwistSolve(*m_Human, *shortPose, *emptyPose);
    EXPECT_TRUE(Finite(*shortPose));

    const_cast<Axes&>(AxesOf(human::kLeftLowerArm)).m_PreQ = float4(0.0f);
    const_cast<Axes&>(AxesOf(human::kLeftLowerLeg)).m_PostQ = float4(0.0f);
    human::HumanPoseToSkeletonPose(*m_Human, m_Pose, nullptr, xform{float4(0.0f), float4(0, 0, 0, 1), float4(0.0f)}, out,
                                   *m_Local, *m_Global);
    m_Local->m_X[Node(human::kSpine)].s = float4(0.0f);
    Global();
    out.m_LookAtPosition = m_Global->m_X[Node(human::kHead)].t; // on the head itself
    out.m_LookAtWeight = float4(1.0f);
    for (human::HumanGoal& goal : out.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = 1.0f;
    human::HumanSolveGoalsAndLookAt(*m_Human, out, *m_Local, *m_Global, *m_Scratch);
    human::HumanTwistSolve(*m_Human, *m_Local, *m_Scratch);
    for (const SkeletonPose* pose : {m_Local, m_Global, m_Scratch})
        for (uint32_t n = 0; n < pose->m_Count; ++n)
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(std::isfinite(pose->m_X[n].q[i])) << n;
    // Targets that scripts set to NaN or infinity are not solved for.
    human::InitHumanPose(&m_Pose);
    Pose();
    const std::vector<xform> valid(m_Local->m_X.Get(), m_Local->m_X.Get() + m_Local->m_Count);
    human::HumanPose wild = m_Pose;
    wild.m_LookAtPosition = float4(NAN, 1.0f, 2.0f, 0.0f);
    wild.m_LookAtWeight = float4(1.0f);
    wild.m_GoalArray[human::kLeftHandGoal].m_X.t = float4(INFINITY, 0.0f, 0.0f, 0.0f);
    wild.m_GoalArray[human::kLeftHandGoal].m_WeightT = 1.0f;
    wild.m_GoalArray[human::kRightFootGoal].m_X.q = float4(0.0f, NAN, 0.0f, 1.0f);
    wild.m_GoalArray[human::kRightFootGoal].m_WeightR = 1.0f;
    human::HumanSolveGoalsAndLookAt(*m_Human, wild, *m_Local, *m_Global, *m_Scratch);
    EXPECT_TRUE(Finite(*m_Local));
    for (uint32_t n = 0; n < m_Local->m_Count; ++n)
        EXPECT_EQ(m_Local->m_X[n].q, valid[n].q) << n;
    EXPECT_EQ(human::GetHumanFootLength(human::Human(), 0), 0.0f) << "an unbound foot has no height";
}
} // namespace human_solver_test
