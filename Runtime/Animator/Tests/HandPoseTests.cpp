// Hand poses: the name tables, the reset and copy of a hand pose, and the finger rotations a pose
// gives the bound bones of a skeleton pose.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Animator/HandPose.h"
#include "Runtime/Animator/SkeletonDoF.h"

using namespace tarvok;

namespace
{
// The demo humanoid's human skeleton and a pose of it whose rotations are all a recognisable
// non-identity, so that what a conversion leaves alone shows.
class HandPoseTest : public ::testing::Test
{
protected:
    // The order matters: the human comes out of the avatar constant, and the pose is sized from
    // the human's skeleton. A failed ASSERT here returns at once, and gtest then skips the test
    // body.
    void SetUp() override
    {
        m_Constant = animation::BuildHumanoidAvatarConstant(animation::DemoHumanoidHierarchy(), "Dancer", m_Allocator);
        ASSERT_NE(m_Constant, nullptr);
        m_Human = m_Constant->m_Human.Get();
        m_Pose = skeleton::CreateSkeletonPose(*m_Human->m_Skeleton, m_Allocator);
        for (uint32_t i = 0; i < m_Pose->m_Count; ++i)
        {
            // A unit quaternion, since 0.36 + 0.64 = 1, that turns about y.
            m_Pose->m_X[i].q = {0.0f, 0.6f, 0.0f, 0.8f};
            // The height holds the node's own index, so a test can tell from t.y alone whether a
            // node kept its translation.
            m_Pose->m_X[i].t = {0.0f, static_cast<float>(i), 0.0f, 0.0f};
        }
    }
    const skeleton::Skeleton& Skeleton() const { return *m_Human->m_Skeleton; }
    // Uses m_AxesId as an index without a check, so call it only for nodes that have axes, as the
    // bound finger bones do.
    const skeleton::Axes& AxesOf(int node) const { return Skeleton().m_AxesArray[Skeleton().m_Node[node].m_AxesId]; }

    // The avatar constant and the pose are both created with this allocator, and the raw pointers
    // below are not freed by the fixture itself.
    memory::ChainedAllocator m_Allocator{4096};
    animation::AvatarConstant* m_Constant = nullptr;
    human::Human* m_Human = nullptr;
    skeleton::SkeletonPose* m_Pose = nullptr;
};
} // namespace

TEST(HandNamesTest, FingerPhalanxAndMotionNames)
{
    EXPECT_STREQ(hand::GetFingerName(0), "Thumb");
    EXPECT_STREQ(hand::GetFingerName(4), "Little");
    EXPECT_STREQ(hand::GetPhalanxName(1), "Intermediate");
    EXPECT_STREQ(hand::GetFingerMotionName(0), "1 Stretched");
    EXPECT_STREQ(hand::GetFingerMotionName(1), "Spread");
    EXPECT_STREQ(hand::GetFingerMotionName(3), "3 Stretched");
    hand::Hand map;
    // Sets one entry to something other than -1 first, so the check cannot pass merely because of
    // how the map was constructed.
    map.m_HandBoneIndex[7] = 3;
    EXPECT_EQ(&hand::InitHandBoneIndices(map), &map);
    for (int32_t index : map.m_HandBoneIndex)
        EXPECT_EQ(index, -1);
}

TEST(HandNamesTest, CopyingTheFingerValuesLeavesTheGrabAlone)
{
    hand::HandPose source;
    hand::HandPose destination;
    hand::InitHandPose(source);
    // Gives each finger value a different number (0, 0.1, 0.2 and so on), so a shifted or partial
    // copy shows in the byte comparison.
    for (size_t i = 0; i < hand::kHandDoFCount; ++i)
        source.m_DoFArray[i] = 0.1f * static_cast<float>(i);
    source.m_Grab = 9.0f;
    source.m_GrabX.t = {5, 5, 5, 0};
    destination.m_GrabX.t = {1, 2, 3, 0};
    destination.m_Override = 0.25f;
    destination.m_CloseOpen = 0.5f;
    destination.m_InOut = 0.75f;
    destination.m_Grab = 1.0f;
    hand::CopyHandPoseDoF(source, destination);
    EXPECT_EQ(std::memcmp(destination.m_DoFArray, source.m_DoFArray, sizeof(source.m_DoFArray)), 0);
    EXPECT_EQ(destination.m_GrabX.t, math::float4(1, 2, 3, 0));
    EXPECT_EQ(destination.m_Override, 0.25f);
    EXPECT_EQ(destination.m_CloseOpen, 0.5f);
    EXPECT_EQ(destination.m_InOut, 0.75f);
    EXPECT_EQ(destination.m_Grab, 1.0f);

    // The destination is full of non-zero values by now (entry 19 holds 1.9), so the zeros below
    // can only come from the reset.
    hand::InitHandPose(destination);
    EXPECT_EQ(destination.m_GrabX.q, math::quatIdentity());
    EXPECT_EQ(destination.m_GrabX.t, math::float4(0.0f));
    EXPECT_EQ(destination.m_DoFArray[19], 0.0f);
    EXPECT_EQ(destination.m_Grab, 0.0f);
}

TEST_F(HandPoseTest, AnUnboundHandLeavesTheSkeletonPoseAsItWas)
{
    // A snapshot of every node's transform; comparing its bytes afterwards catches a change to any
    // rotation, translation or scale.
    std::vector<math::xform> before(m_Pose->m_X.Get(), m_Pose->m_X.Get() + m_Pose->m_Count);
    hand::Hand unbound;
    hand::HandPose pose;
    hand::InitHandPose(pose);
    // A non-zero finger value, so the pose has something to apply if a bone were wrongly taken as
    // bound.
    pose.m_DoFArray[0] = 1.0f;
    hand::HandPoseToSkeletonPose(unbound, Skeleton(), pose, *m_Pose);
    EXPECT_EQ(std::memcmp(before.data(), m_Pose->m_X.Get(), before.size() * sizeof(math::xform)), 0);
}

TEST_F(HandPoseTest, FingerValuesTurnTheBoundBonesAndNothingElse)
{
    const hand::Hand& left = *m_Human->m_LeftHand;
    hand::HandPose pose;
    hand::InitHandPose(pose);
    // A fresh pose drives every bound finger bone with (0, 0, 0): its axes' neutral rotation.
    hand::HandPoseToSkeletonPose(left, Skeleton(), pose, *m_Pose);
    for (int k = 0; k < hand::kBoneCount; ++k)
    {
        // A negative entry means the bone is not bound, so it must be skipped before the value is
        // used as a node index.
        const int node = left.m_HandBoneIndex[k];
        if (node >= 0)
        {
            EXPECT_EQ(m_Pose->m_X[node].q, skeleton::AxesValuesToRotation(&AxesOf(node), math::float4(0.0f))) << k;
        }
    }

    // Index finger: 1 stretched 0.8, spread -0.5, 2 stretched 0.3, 3 stretched -1.
    const int f = hand::kIndex;
    // Each finger owns four consecutive values, in the order 1 stretched, spread, 2 stretched, 3
    // stretched.
    pose.m_DoFArray[4 * f + 0] = 0.8f;
    pose.m_DoFArray[4 * f + 1] = -0.5f;
    pose.m_DoFArray[4 * f + 2] = 0.3f;
    pose.m_DoFArray[4 * f + 3] = -1.0f;
    // The same pose is converted a second time. The rotations expected below depend on the new
    // values alone, so a conversion must replace the earlier rotation, not add to it.
    hand::HandPoseToSkeletonPose(left, Skeleton(), pose, *m_Pose);
    const struct
    {
        int phalanx;
        // Stretch goes to the z lane of its own phalanx and spread to the y lane of the first one
        // only: 0.8 and -0.5 give {0, -0.5, 0.8, 0} for phalanx 0, while 0.3 alone gives {0, 0,
        // 0.3, 0} for phalanx 1.
        math::float4 muscles;
    } cases[] = {{0, {0, -0.5f, 0.8f, 0}}, {1, {0, 0, 0.3f, 0}}, {2, {0, 0, -1.0f, 0}}};
    for (const auto& c : cases)
    {
        // The bone map holds three phalanges per finger, finger after finger, unlike the four
        // values per finger in the pose.
        const int node = left.m_HandBoneIndex[3 * f + c.phalanx];
        ASSERT_GE(node, 0);
        EXPECT_EQ(m_Pose->m_X[node].q, skeleton::AxesValuesToRotation(&AxesOf(node), c.muscles)) << c.phalanx;
        // Guards against an empty match, where both sides of the line above would be the identity.
        EXPECT_NE(m_Pose->m_X[node].q, math::quatIdentity());
        EXPECT_EQ(m_Pose->m_X[node].t.y, static_cast<float>(node)) << "the translation stays";
    }
    // The right hand's bones and the body are left alone.
    const int rightIndex = m_Human->m_RightHand->m_HandBoneIndex[3 * f];
    EXPECT_EQ(m_Pose->m_X[rightIndex].q, math::float4(0.0f, 0.6f, 0.0f, 0.8f));
    EXPECT_EQ(m_Pose->m_X[m_Human->m_HumanBoneIndex[human::kLeftHand]].q, math::float4(0.0f, 0.6f, 0.0f, 0.8f));

    // A bone map naming nodes past the skeleton (a damaged file) skips them.
    hand::Hand damaged = left;
    // Changes a copy, so the avatar's own map stays intact. No values are compared afterwards; the
    // test only needs the call to return.
    damaged.m_HandBoneIndex[0] = 1000;
    hand::HandPoseToSkeletonPose(damaged, Skeleton(), pose, *m_Pose);
}
