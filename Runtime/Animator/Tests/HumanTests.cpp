// The human description: a new human's defaults and masses, the bone and muscle names, the stored
// form of hands and staticvectors (a stored count above the capacity), and the foot length.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Tests/AvatarTestSupport.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"

using namespace tarvok;

// The expected masses are fractions of one common divisor, 82.5: the chest is 24 / 82.5, about
// 0.291, and the hips 12 / 82.5, about 0.145. Changing one raw weight changes the divisor, so
// every expected fraction moves with it.
TEST(HumanTest, ANewHumanHasNormalisedMassesAndNoBindings)
{
    const human::Human fresh;
    float total = 0.0f;
    int largest = 0;
    for (int bone = 0; bone < human::kBodyBoneCount; ++bone)
    {
        total += fresh.m_HumanBoneMass[bone];
        // The strict comparison keeps the lower index on a tie, so a later bone as heavy as the
        // chest would go unnoticed here.
        if (fresh.m_HumanBoneMass[bone] > fresh.m_HumanBoneMass[largest])
            largest = bone;
        EXPECT_EQ(fresh.m_HumanBoneIndex[bone], -1);
        EXPECT_EQ(fresh.m_ColliderIndex[bone], -1);
    }
    EXPECT_NEAR(total, 1.0f, 1e-6f);
    EXPECT_EQ(largest, human::kChest);
    EXPECT_FLOAT_EQ(fresh.m_HumanBoneMass[human::kChest], 24.0f / 82.5f);
    EXPECT_FLOAT_EQ(fresh.m_HumanBoneMass[human::kHips], 12.0f / 82.5f);
    for (int bone : {human::kLeftEye, human::kRightEye, human::kJaw})
        EXPECT_EQ(fresh.m_HumanBoneMass[bone], 0.0f);
    EXPECT_EQ(fresh.m_Scale, 1.0f);
    EXPECT_EQ(fresh.m_ArmTwist, 0.5f);
    EXPECT_EQ(fresh.m_LegTwist, 0.5f);
    EXPECT_EQ(fresh.m_ArmStretch, 0.05f);
    EXPECT_EQ(fresh.m_LegStretch, 0.05f);
    EXPECT_EQ(fresh.m_FeetSpacing, 0.0f);
    EXPECT_FALSE(fresh.m_HasLeftHand);
    EXPECT_TRUE(fresh.m_Skeleton.IsNull());
    EXPECT_EQ(fresh.m_RootX.q, math::quatIdentity());
    // The look-up has to give -1 for a human whose skeleton pointer is still null.
    EXPECT_EQ(human::HumanBoneToSkeletonIndex(fresh, human::kHips), -1);
}

// Body bones take 0 to 23, then come 15 finger bones a hand, left from 24 and right from 39. Body
// muscles take 0 to 51, then 20 finger muscles a hand, left from 52 and right from 72. The cases
// sit mostly at the ends of these runs: muscle 73 is 72 + 1, the second muscle of the right thumb.
TEST(HumanTest, BoneAndMuscleNamesFollowTheNumbering)
{
    human::BuildHumanTraitNames();
    // The table below indexes both lists directly, so a null list has to end the test here.
    ASSERT_NE(human::HumanBoneNames, nullptr);
    ASSERT_NE(human::MuscleNames, nullptr);
    struct Case
    {
        const std::string* list;
        int index;
        const char* name;
    };
    const Case cases[] = {
        {human::HumanBoneNames, 0, "Hips"},
        {human::HumanBoneNames, 8, "Chest"},
        {human::HumanBoneNames, 23, "Jaw"},
        {human::HumanBoneNames, 24, "Left Thumb Proximal"},
        {human::HumanBoneNames, 38, "Left Little Distal"},
        {human::HumanBoneNames, 40, "Right Thumb Intermediate"},
        {human::HumanBoneNames, 53, "Right Little Distal"},
        {human::MuscleNames, 0, "Spine Front-Back"},
        {human::MuscleNames, 21, "Left Lower Leg Stretch"},
        {human::MuscleNames, 51, "Right Hand In-Out"},
        {human::MuscleNames, 52, "Left Thumb 1 Stretched"},
        {human::MuscleNames, 73, "Right Thumb Spread"},
        {human::MuscleNames, 91, "Right Little 3 Stretched"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.list[c.index], c.name) << c.index;
    // A hand has finger bones 0 to 14 and finger muscles 0 to 19; one past the end leaves just the
    // side prefix. Each finger has four muscles, so 6 = 4 * 1 + 2 is the third muscle of the
    // second finger.
    EXPECT_EQ(human::FingerBoneName(15, true), "Left ");
    EXPECT_EQ(human::FingerMuscleName(20, false), "Right ");
    EXPECT_EQ(human::FingerMuscleName(6, true), "Left Index 2 Stretched");
    // The look-ups by number: the lists' entries inside the numbering, the empty string outside.
    EXPECT_STREQ(human::HumanBoneName(10), "Head");
    EXPECT_STREQ(human::HumanBoneName(53), "Right Little Distal");
    EXPECT_STREQ(human::MuscleName(21), "Left Lower Leg Stretch");
    EXPECT_STREQ(human::MuscleName(91), "Right Little 3 Stretched");
    // The last value is the smallest int, written as a subtraction because 2147483648 does not fit
    // an int literal.
    for (int outside : {-1, 54, 1000, -2147483647 - 1})
        EXPECT_STREQ(human::HumanBoneName(outside), "") << outside;
    for (int outside : {-1, 92, 1000})
        EXPECT_STREQ(human::MuscleName(outside), "") << outside;
    // The lists are shared global state, so they are released before the test ends; the checks
    // that follow depend on their being null.
    human::ReleaseHumanTraitNames();
    EXPECT_EQ(human::HumanBoneNames, nullptr);
    EXPECT_EQ(human::MuscleNames, nullptr);
    // Without the built lists the body names still come from their tables; the fingers are empty.
    EXPECT_STREQ(human::HumanBoneName(23), "Jaw");
    // 24 and 52 are the first finger numbers, one past the last body entries 23 and 51, so the
    // four calls cover both sides of each boundary.
    EXPECT_STREQ(human::HumanBoneName(24), "");
    EXPECT_STREQ(human::MuscleName(51), "Right Hand In-Out");
    EXPECT_STREQ(human::MuscleName(52), "");
}

TEST(HumanTest, GoalRotationOffsetsByGoal)
{
    EXPECT_TRUE(human::HumanGoalRotationOffset(0) == math::float4(0.5f, -0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(human::HumanGoalRotationOffset(1) == math::float4(0.5f, -0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(human::HumanGoalRotationOffset(2) == math::float4(0.707107f, 0.0f, 0.707107f, 0.0f));
    EXPECT_TRUE(human::HumanGoalRotationOffset(3) == math::float4(0.0f, 0.707107f, 0.0f, 0.707107f));
    // 4 and -1 lie just outside the goals 0 to 3, where the offset falls back to no rotation.
    EXPECT_TRUE(human::HumanGoalRotationOffset(4) == math::quatIdentity());
    EXPECT_TRUE(human::HumanGoalRotationOffset(-1) == math::quatIdentity());
}

// A human written alone: m_RootX (48 bytes), the default skeleton (12), pose (4), two hands of a
// count and 15 entries (64 each), the handle and collider counts, then the bone index count at 200.
class HumanStoredFormTest : public ::testing::Test
{
protected:
    // 48 + 12 + 4 bytes come before the first hand.
    static constexpr size_t kLeftHandAt = 64;
    // Two hands of 64 bytes from 64 end at 192, and two counts of 4 bytes bring the offset to 200.
    static constexpr size_t kBoneIndexAt = 200;
    static constexpr size_t kBoneMassAt = kBoneIndexAt + 4 + 24 * 4;

    memory::ChainedAllocator m_Allocator{4096};
};

TEST_F(HumanStoredFormTest, AHumanWithoutHandsWritesTwoHandsOfFifteenUnboundEntries)
{
    human::Human record;
    record.m_Scale = 1.25f;
    const dynamic_array<uint8_t> bytes = WriteConstantRecord(record, m_Allocator);
    // The second hand follows at 128, since a count and 15 entries take 4 + 60 bytes.
    for (size_t hand : {kLeftHandAt, kLeftHandAt + 64})
    {
        EXPECT_EQ(StoredWord(bytes, hand), 15);
        for (size_t k = 0; k < 15; ++k)
            EXPECT_EQ(StoredWord(bytes, hand + 4 + 4 * k), -1) << hand << " " << k;
    }
    // Finding 24 at both offsets also confirms the layout sums that the next test patches by.
    EXPECT_EQ(StoredWord(bytes, kBoneIndexAt), 24);
    EXPECT_EQ(StoredWord(bytes, kBoneMassAt), 24);
}

TEST_F(HumanStoredFormTest, AStaticVectorCountAboveItsCapacityDropsTheSurplus)
{
    human::Human record;
    // Values from 1 to 24 differ from the unbound -1 and from each other, so a lost or shifted
    // entry shows.
    for (int bone = 0; bone < human::kBodyBoneCount; ++bone)
        record.m_HumanBoneIndex[bone] = bone + 1;
    record.m_LegStretch = 0.125f;
    record.m_HasRightHand = true;
    const dynamic_array<uint8_t> written = WriteConstantRecord(record, m_Allocator);

    // Two more stored entries than the record holds: the count raised, their bytes inserted.
    dynamic_array<uint8_t> bytes = InsertStoredWords(written, kBoneIndexAt + 4 + 24 * 4, {77, 78});
    // The extra words went in behind the count, at 300, so the count itself is still at 200.
    PatchStoredWord(bytes, kBoneIndexAt, 24, 26);
    CapturedReports reports;
    human::Human read;
    // The surplus has to be consumed as well as dropped: otherwise 77 would be taken for the count
    // of the masses that follow.
    EXPECT_EQ(ReadConstantRecord(read, bytes, m_Allocator), bytes.size());
    EXPECT_NE(reports.Text().find("'m_HumanBoneIndex' holds 26 elements where it has room for 24"), std::string::npos)
        << reports.Text();
    for (int bone = 0; bone < human::kBodyBoneCount; ++bone)
        EXPECT_EQ(read.m_HumanBoneIndex[bone], bone + 1);
    // The fields after it are read where they were written.
    for (int bone = 0; bone < human::kBodyBoneCount; ++bone)
        EXPECT_EQ(read.m_HumanBoneMass[bone], record.m_HumanBoneMass[bone]);
    EXPECT_EQ(read.m_LegStretch, 0.125f);
    EXPECT_TRUE(read.m_HasRightHand);
    EXPECT_FALSE(read.m_HasLeftHand);
}

TEST(HumanFootTest, TheFootLengthIsTheBoundNodesAxesLength)
{
    memory::ChainedAllocator allocator(4096);
    AvatarHolder holder;
    Avatar* avatar = holder.Make();
    ASSERT_TRUE(animation::BuildAvatar(*avatar, animation::DemoHumanoidHierarchy(), true));
    // This is a reference to the avatar's own record, so the bindings damaged below also reach the
    // avatar's query.
    human::Human& humanRecord = *avatar->GetAsset()->m_Human;
    // The length of an offset of 0.07 and 0.14: the square root of 0.0245, about 0.157.
    const float toes = std::sqrt(0.07f * 0.07f + 0.14f * 0.14f);
    EXPECT_FLOAT_EQ(human::GetHumanFootLength(humanRecord, 0), toes);
    EXPECT_FLOAT_EQ(human::GetHumanFootLength(humanRecord, 1), toes);
    // Only 0 and 1 name a foot; another number gives 0.
    EXPECT_EQ(human::GetHumanFootLength(humanRecord, 2), 0.0f);
    // A binding outside the human skeleton (a damaged file) gives 0 rather than a read past it.
    humanRecord.m_HumanBoneIndex[human::kLeftFoot] = 500;
    EXPECT_EQ(human::GetHumanFootLength(humanRecord, 0), 0.0f);
    EXPECT_EQ(avatar->GetLeftFeetBottomHeight(), 0.0f);
    // 500 tested the upper bound of the index; -1, the unbound value, tests the lower one.
    humanRecord.m_HumanBoneIndex[human::kLeftFoot] = -1;
    EXPECT_EQ(human::GetHumanFootLength(humanRecord, 0), 0.0f);
}
