/*
 * Checks how a clip's slot table maps curve numbers to the parts of a human pose. The fixture
 * builds a small clip, each test points chosen slots at curve numbers, and the slot functions are
 * then run on hand-written values, so no curve is sampled. Slots left unset count as missing.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Clip.h"
#include "Runtime/Animator/ClipCurveSlots.h"
#include "Runtime/Animator/CurveSlots.h"

using namespace tarvok;
using namespace tarvok::animation;

namespace
{
// gtest builds a new fixture for each test, so slot edits in one test do not reach another.
struct SlotClipFixture : ::testing::Test
{
    memory::ChainedAllocator allocator{4096};
    ClipMuscleConstant* clip = nullptr;

    void SetUp() override
    {
        const float constants[] = {0, 0, 0, 0};
        ClipParts parts;
        parts.streamedCurveCount = 3;
        parts.denseCurveCount = 2;
        parts.constantValues = constants;
        parts.constantCount = 4;
        clip = CreateClipMuscleConstant(CreateClip(parts, allocator), allocator);
    }
};
} // namespace

TEST_F(SlotClipFixture, CurveCountAndMotionCurves)
{
    // 3 streamed + 2 dense + 4 constant curves.
    EXPECT_EQ(GetClipCurveCount(*clip), 9u);
    EXPECT_FALSE(ClipHasMotionCurves(*clip));
    // Curve number 0 is a real curve, and a single rotation slot is enough here.
    clip->m_IndexArray[kMotionSlotBegin + 6] = 0;
    EXPECT_TRUE(ClipHasMotionCurves(*clip));
    ClipMuscleConstant bare;
    EXPECT_EQ(GetClipCurveCount(bare), 0u);
}

TEST_F(SlotClipFixture, HumanPoseFromValues)
{
    // Root translation from curves 0-2, no root rotation curves; a goal's rotation y from curve 3;
    // muscle 5 and the right hand's last finger value from curves 4 and 5.
    clip->m_IndexArray[kRootSlotBegin + 0] = 0;
    clip->m_IndexArray[kRootSlotBegin + 1] = 1;
    clip->m_IndexArray[kRootSlotBegin + 2] = 2;
    // A goal takes seven slots, translation then rotation: 14 skips goals 0 and 1, and lane 4 is
    // q.y.
    clip->m_IndexArray[kGoalSlotBegin + 7 * 2 + 4] = 3; // LeftHandQ.y
    clip->m_IndexArray[kMuscleSlotBegin + 5] = 4;
    clip->m_IndexArray[kRightHandSlotBegin + 19] = 5;
    clip->m_IndexArray[kMuscleSlotBegin + 6] = 40; // past the values: reads as missing
    const float values[] = {1, 2, 3, 1, 0.25f, -0.5f};
    // The value comes first in each pair; a 9 in the result would mean the wrong half was read.
    // The count passed stays 6 because it counts pairs, not floats.
    const float pairs[] = {1, 9, 2, 9, 3, 9, 1, 9, 0.25f, 9, -0.5f, 9};

    for (int form = 0; form < 2; ++form)
    {
        human::HumanPose pose;
        pose.m_GoalArray[0].m_WeightT = 0.75f;
        // Preset to nonzero so the check below proves that a missing muscle is overwritten with 0.
        pose.m_DoFArray[6] = 7.0f;
        if (form == 0)
            HumanPoseFromClipValues(*clip, values, 6, pose);
        else
            HumanPoseFromClipValuePairs(*clip, pairs, 6, pose);
        EXPECT_EQ(pose.m_RootX.t, math::float4(1, 2, 3, 0));
        EXPECT_EQ(pose.m_RootX.q, math::float4(0, 0, 0, 1));
        // (0, 1, 0, 1) normalised.
        EXPECT_NEAR(pose.m_GoalArray[2].m_X.q.y, 0.70710678f, 1e-6f);
        // The goal has no w curve, so w starts at 1: 1 / sqrt(1 + 1) = 0.7071.
        EXPECT_NEAR(pose.m_GoalArray[2].m_X.q.w, 0.70710678f, 1e-6f);
        EXPECT_EQ(pose.m_GoalArray[0].m_X.q, math::float4(0, 0, 0, 1));
        EXPECT_EQ(pose.m_GoalArray[0].m_WeightT, 0.75f); // weights are not written
        EXPECT_EQ(pose.m_DoFArray[5], 0.25f);
        EXPECT_EQ(pose.m_DoFArray[6], 0.0f);
        EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[19], -0.5f);
        EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[19], 0.0f);
    }
}
