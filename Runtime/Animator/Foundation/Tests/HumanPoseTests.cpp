// The human pose records: their defaults, their stored form (round trip, fixed counts, type tree)
// and what a damaged stored pose (a fixed count raised, a count beyond the data) leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "Runtime/Animator/Foundation/HumanPose.h"
#include "Runtime/Animator/Foundation/TestSupport/BlobTransferTestSupport.h"
#include "Runtime/Core/Tests/CapturedReports.h"

using tarvok::human::HumanPose;
using tarvok::math::float4;

namespace
{
// Compares all four lanes of each part, because an xform is stored as twelve floats: w is 0 in the
// translation but 1 in the rotation and scale.
void ExpectIdentity(const tarvok::math::xform& x)
{
    EXPECT_EQ(x.t, float4(0, 0, 0, 0));
    EXPECT_EQ(x.q, float4(0, 0, 0, 1));
    EXPECT_EQ(x.s, float4(1, 1, 1, 1));
}

void ExpectDefaultPose(const HumanPose& pose)
{
    ExpectIdentity(pose.m_RootX);
    EXPECT_EQ(pose.m_LookAtPosition, float4(0, 0, 0, 0));
    EXPECT_EQ(pose.m_LookAtWeight, float4(0, 0, 0, 0));
    for (const auto& goal : pose.m_GoalArray)
    {
        ExpectIdentity(goal.m_X);
        EXPECT_EQ(goal.m_WeightT, 0.0f);
        EXPECT_EQ(goal.m_WeightR, 0.0f);
    }
    for (const auto* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
    {
        ExpectIdentity(hand->m_GrabX);
        for (float v : hand->m_DoFArray)
            EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(hand->m_Override + hand->m_CloseOpen + hand->m_InOut + hand->m_Grab, 0.0f);
    }
    for (float v : pose.m_DoFArray)
        EXPECT_EQ(v, 0.0f);
}

// A pose whose every stored value differs from the defaults and from its neighbours.
void FillPose(HumanPose& pose)
{
    // One counter feeds every field, so a value read into the wrong place shows up as a mismatch.
    // It runs from 1 to 131, and these numbers and their quarter steps are exact in a float, which
    // lets the tests compare with plain equality.
    float next = 1.0f;
    auto fill4 = [&](float4& v) {
        v = float4(next, next + 0.25f, next + 0.5f, next + 0.75f);
        next += 1.0f;
    };
    auto fillX = [&](tarvok::math::xform& x) {
        fill4(x.t);
        fill4(x.q);
        fill4(x.s);
    };
    fillX(pose.m_RootX);
    fill4(pose.m_LookAtPosition);
    fill4(pose.m_LookAtWeight);
    for (auto& goal : pose.m_GoalArray)
    {
        fillX(goal.m_X);
        goal.m_WeightT = next++;
        goal.m_WeightR = next++;
    }
    for (auto* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
    {
        fillX(hand->m_GrabX);
        for (float& v : hand->m_DoFArray)
            v = next++;
        hand->m_Override = next++;
        hand->m_CloseOpen = next++;
        hand->m_InOut = next++;
        hand->m_Grab = next++;
    }
    // The counter stands at 80 here: 5 steps for root and look-at, 20 for the goals and 27 for
    // each hand came before. The last muscle gets 131.
    for (float& v : pose.m_DoFArray)
        v = next++;
}

// Byte offsets in the stored pose: root 48, look-at 32, goals (count + 4 × 56), two hands of
// 48 + (4 + 80) + 16, muscles (count + 208).
constexpr size_t kGoalCountAt = 80;
// 80 + 4 + 224 = 308. Each goal takes 56 bytes: 48 for its xform and 8 for its two weights.
constexpr size_t kLeftHandAt = kGoalCountAt + 4 + 4 * 56;
constexpr size_t kHandSize = 48 + 4 + 80 + 16;
// 308 + 2 × 148 = 604, which makes the whole stored pose 604 + 4 + 208 = 816 bytes. These offsets
// must follow any change to the stored fields, since the damage tests below patch bytes through
// them.
constexpr size_t kDoFCountAt = kLeftHandAt + 2 * kHandSize;
constexpr size_t kStoredPoseSize = kDoFCountAt + 4 + 52 * 4;
} // namespace

TEST(HumanPose, DefaultsAndInitAndResetGiveTheDefaultPoseAlignedTo16)
{
    static_assert(alignof(HumanPose) == 16 && alignof(tarvok::hand::HandPose) == 16 && alignof(tarvok::human::HumanGoal) == 16);
    HumanPose constructed;
    ExpectDefaultPose(constructed);

    // A plain byte array may start at any address, while the pose needs a multiple of 16.
    alignas(16) unsigned char storage[sizeof(HumanPose)];
    // The pattern makes sure that the defaults checked below were written by the init call and
    // were not zeros that happened to be in the storage.
    std::memset(storage, 0xCD, sizeof(storage));
    auto* initialised = reinterpret_cast<HumanPose*>(storage);
    tarvok::human::InitHumanPose(initialised);
    ExpectDefaultPose(*initialised);

    HumanPose changed;
    FillPose(changed);
    tarvok::human::ResetHumanPose(&changed);
    ExpectDefaultPose(changed);
}

TEST(HumanPose, ClearRestsTheArithmeticPartsAndKeepsWeightsLookAtAndGrab)
{
    HumanPose filled;
    FillPose(filled);
    // The copy leaves the filled pose untouched as the reference for the parts that clearing must
    // keep, while a default pose is the reference for the parts it must rest.
    HumanPose cleared = filled;
    tarvok::human::ClearHumanPose(cleared);
    HumanPose rest;
    EXPECT_TRUE(cleared.m_RootX.q == rest.m_RootX.q && cleared.m_RootX.t == rest.m_RootX.t &&
                cleared.m_RootX.s == rest.m_RootX.s);
    for (int g = 0; g < tarvok::human::kLastGoal; ++g)
    {
        EXPECT_TRUE(cleared.m_GoalArray[g].m_X.q == rest.m_RootX.q && cleared.m_GoalArray[g].m_X.t == rest.m_RootX.t);
        EXPECT_EQ(cleared.m_GoalArray[g].m_WeightT, filled.m_GoalArray[g].m_WeightT);
        EXPECT_EQ(cleared.m_GoalArray[g].m_WeightR, filled.m_GoalArray[g].m_WeightR);
    }
    for (float value : cleared.m_DoFArray)
        EXPECT_EQ(value, 0.0f);
    // One sum covers both hands: the filled finger values are all positive, so any that survived
    // would lift it above 0.
    for (size_t i = 0; i < tarvok::hand::kHandDoFCount; ++i)
        EXPECT_EQ(cleared.m_LeftHandPose.m_DoFArray[i] + cleared.m_RightHandPose.m_DoFArray[i], 0.0f);
    EXPECT_TRUE(cleared.m_LookAtPosition == filled.m_LookAtPosition && cleared.m_LookAtWeight == filled.m_LookAtWeight);
    EXPECT_TRUE(cleared.m_LeftHandPose.m_GrabX.t == filled.m_LeftHandPose.m_GrabX.t);
    EXPECT_EQ(cleared.m_RightHandPose.m_Grab, filled.m_RightHandPose.m_Grab);
}

TEST(HumanPose, RoundTripsWithTheFixedCountsAndWritesAgainByteIdentical)
{
    HumanPose pose;
    FillPose(pose);
    // No allocator is needed, as the arrays of a pose are fixed and lie inside the record.
    const auto bytes = blobtest::WriteRecord(pose, nullptr);
    // Stops the test on a wrong size, because the checks below read at fixed offsets without a
    // bounds check of their own.
    ASSERT_EQ(bytes.size(), kStoredPoseSize);
    EXPECT_EQ(blobtest::Int32At(bytes, kGoalCountAt), 4);
    EXPECT_EQ(blobtest::Int32At(bytes, kLeftHandAt + 48), 20);
    EXPECT_EQ(blobtest::Int32At(bytes, kLeftHandAt + kHandSize + 48), 20);
    EXPECT_EQ(blobtest::Int32At(bytes, kDoFCountAt), 52);

    HumanPose read;
    // The returned position equals the size only if the read pass consumed the stream exactly.
    EXPECT_EQ(blobtest::ReadRecord(bytes, read, nullptr), bytes.size());
    EXPECT_EQ(read.m_RightHandPose.m_Grab, pose.m_RightHandPose.m_Grab);
    EXPECT_EQ(read.m_DoFArray[51], pose.m_DoFArray[51]);
    // Writing the read pose again compares every stored field at once, including those not checked
    // by name above.
    EXPECT_TRUE(blobtest::SameBytes(blobtest::WriteRecord(read, nullptr), bytes));
}

TEST(HumanPose, TypeTreeNamesTheFieldsInStoredOrder)
{
    HumanPose pose;
    TypeTree tree;
    blobtest::BuildTree(pose, tree, "m_DeltaPose");
    EXPECT_EQ(tree.m_TypeName, "HumanPose");
    const char* names[] = {"m_RootX", "m_LookAtPosition", "m_LookAtWeight", "m_GoalArray", "m_LeftHandPose", "m_RightHandPose", "m_DoFArray"};
    const char* types[] = {"xform", "float4", "float4", "staticvector", "HandPose", "HandPose", "staticvector"};
    // Must hold before the loop, which indexes two tables of seven entries by child.
    ASSERT_EQ(tree.m_Children.size(), 7u);
    size_t i = 0;
    for (const TypeTree& child : tree.m_Children)
    {
        EXPECT_EQ(child.m_FieldName, names[i]);
        EXPECT_EQ(child.m_TypeName, types[i]);
        ++i;
    }
    // An array's tree holds a single sample element under "data", whatever its capacity, so this
    // one node describes all the goals.
    const TypeTree* goal = FindTypeTreeByPath(tree, "m_GoalArray.Array.data");
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->m_TypeName, "HumanGoal");
    EXPECT_EQ(goal->m_ByteSize, 56);
    const TypeTree* grab = FindTypeTreeByPath(tree, "m_LeftHandPose.m_Grab");
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->m_TypeName, "float");
    const TypeTree* qw = FindTypeTreeByPath(tree, "m_RootX.q.w");
    ASSERT_NE(qw, nullptr);
    EXPECT_EQ(qw->m_ByteSize, 4);
    ASSERT_NE(FindTypeTreeByPath(tree, "m_DoFArray.Array.size"), nullptr);
}

// A written pose whose left hand claims 22 finger values (two extra floats in the stream): the 20
// that fit are kept, the surplus is read and dropped, and every later field is read from its place.
TEST(HumanPose, FixedCountAboveCapacityKeepsTheLaterFieldsInPlace)
{
    HumanPose pose;
    FillPose(pose);
    auto bytes = blobtest::WriteRecord(pose, nullptr);
    // Raises the count from 20 to 22 at offset 356. The two floats are then inserted at 440, right
    // behind the twentieth value, so the stream grows from 816 to 824 bytes and stays consistent
    // with its count.
    blobtest::SetInt32At(bytes, kLeftHandAt + 48, 22);
    // Filled values are never negative, so a surplus value that slipped into a later field would
    // be noticed.
    const float extra[2] = {-7.0f, -8.0f};
    const auto damaged = blobtest::InsertBytes(bytes, kLeftHandAt + 48 + 4 + 80, extra, sizeof(extra));

    CapturedReports reports;
    HumanPose read;
    // Starts at the opposite of the expected result, so the check proves that the read pass set
    // it.
    bool outOfBounds = true;
    EXPECT_EQ(blobtest::ReadRecord(damaged, read, nullptr, &outOfBounds), damaged.size());
    EXPECT_FALSE(outOfBounds);
    EXPECT_NE(reports.Text().find("m_DoFArray"), std::string::npos);
    EXPECT_EQ(read.m_LeftHandPose.m_DoFArray[19], pose.m_LeftHandPose.m_DoFArray[19]);
    // This is the first field behind the surplus: 49 if the two floats were skipped, -7 if reading
    // had stopped at the capacity.
    EXPECT_EQ(read.m_LeftHandPose.m_Override, pose.m_LeftHandPose.m_Override);
    EXPECT_TRUE(blobtest::SameBytes(blobtest::WriteRecord(read, nullptr), blobtest::WriteRecord(pose, nullptr)));
}

// A count far beyond the bytes left is refused before anything is read; the pose keeps defined values.
TEST(HumanPose, CountBeyondTheDataIsRefused)
{
    HumanPose pose;
    FillPose(pose);
    auto bytes = blobtest::WriteRecord(pose, nullptr);
    // 0x40000000 floats need 4 GiB where 208 bytes are left. The byte count is 2 to the power of
    // 32, which would wrap to 0 in 32-bit arithmetic and look harmless.
    blobtest::SetInt32At(bytes, kDoFCountAt, 0x40000000);
    CapturedReports reports;
    HumanPose read;
    bool outOfBounds = false;
    blobtest::ReadRecord(bytes, read, nullptr, &outOfBounds);
    EXPECT_TRUE(outOfBounds);
    // The refused count returns before any element is read, so the muscles keep their constructed
    // zeros, while the right hand, stored ahead of the count, has already been read.
    EXPECT_EQ(read.m_DoFArray[0], 0.0f);
    EXPECT_EQ(read.m_RightHandPose.m_Grab, pose.m_RightHandPose.m_Grab);
}
