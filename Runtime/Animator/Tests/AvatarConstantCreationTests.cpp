// Avatar constants made from parts: the empty constant, the human index tables both ways (ids the
// avatar lacks, avatar nodes no human node reaches, two human nodes on one avatar node), the
// root-motion table, destruction of only what creation made, and the renamed fields.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animator/AvatarConstantCreation.h"
#include "Runtime/Animator/Tests/ConstantRecordTestSupport.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

namespace avatar_constant_creation_tests
{
using namespace tarvok;
using namespace tarvok::animation;
using constant_test::TrackingAllocator;

namespace
{
// Fills in only the ids, in the order given, so an id's place in the list is the node index that
// the expected tables refer to. The caller owns the result and must destroy it through the same
// allocator, or the live counts checked later will not return to zero.
skeleton::Skeleton* AvatarCreationSkeleton(const std::vector<uint32_t>& ids, memory::Allocator& allocator)
{
    skeleton::Skeleton* s = skeleton::CreateSkeleton(static_cast<uint32_t>(ids.size()), 0, allocator);
    for (size_t i = 0; i < ids.size(); ++i)
        s->m_ID[i] = ids[i];
    return s;
}

// Copies a table into a vector so that one comparison covers both its length and its values. A
// null table becomes an empty vector and the count is then not read, so tests that care about null
// check IsNull themselves.
std::vector<int32_t> AvatarCreationTable(const OffsetPtr<int32_t>& table, uint32_t count)
{
    return table.IsNull() ? std::vector<int32_t>{} : std::vector<int32_t>(table.Get(), table.Get() + count);
}
} // namespace

TEST(AvatarConstantCreation, NothingGivenMakesAnEmptyConstant)
{
    TrackingAllocator allocator;
    AvatarConstant* constant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1,
                                                    math::xformIdentity(), allocator);
    ASSERT_NE(constant, nullptr);
    // The constant has to start on a 16-byte boundary, whatever allocator hands out the memory.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(constant) % 16, 0u);
    EXPECT_TRUE(constant->m_AvatarSkeleton.IsNull());
    EXPECT_TRUE(constant->m_Human.IsNull());
    EXPECT_FALSE(AvatarConstantIsHuman(*constant));
    // The index −1 stands for no root-motion bone and is stored as passed in.
    EXPECT_EQ(constant->m_RootMotionBoneIndex, -1);
    // The identity transform is zero translation, a quaternion with only w set, and unit scale.
    EXPECT_EQ(constant->m_RootMotionBoneX.t, math::float4(0, 0, 0, 0));
    EXPECT_EQ(constant->m_RootMotionBoneX.q, math::float4(0, 0, 0, 1));
    EXPECT_EQ(constant->m_RootMotionBoneX.s, math::float4(1, 1, 1, 1));
    // The counts are unsigned, so one sum of zero covers all four without a separate check for
    // each.
    EXPECT_EQ(constant->m_HumanSkeletonIndexCount + constant->m_HumanSkeletonReverseIndexCount +
                  constant->m_RootMotionSkeletonIndexCount + constant->m_SkeletonNameIDCount,
              0u);
    EXPECT_TRUE(constant->m_HumanSkeletonIndexArray.IsNull());
    EXPECT_TRUE(constant->m_RootMotionSkeletonIndexArray.IsNull());
    DestroyAvatarConstant(constant, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
    // Destroying null must be accepted and do nothing.
    DestroyAvatarConstant(nullptr, allocator);
}

TEST(AvatarConstantCreation, HumanTablesMapByIDBothWays)
{
    TrackingAllocator allocator;
    skeleton::Skeleton* avatarSkeleton = AvatarCreationSkeleton({0, 10, 20, 30, 40}, allocator);
    // The pose is built from the avatar skeleton, and below it is passed for both pose parameters,
    // so a single pose serves both links.
    skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(*avatarSkeleton, allocator);
    human::Human* human = human::CreateHuman(allocator);
    // Id 99 is not in the avatar; human nodes 1 and 3 both land on avatar node 3 (the later wins);
    // avatar nodes 2 and 4 are reached by no human node.
    human->m_Skeleton = AvatarCreationSkeleton({0, 30, 99, 30, 10}, allocator);
    skeleton::Skeleton* rootMotion = AvatarCreationSkeleton({0, 20}, allocator);
    math::xform boneX;
    boneX.t = math::float4(1, 2, 3, 0);
    // Taken after every part is made and before the constant is, so that any difference later
    // comes from the constant alone.
    const size_t partsAllocations = allocator.LiveCount();

    AvatarConstant* constant =
        CreateAvatarConstant(avatarSkeleton, pose, pose, human, rootMotion, 2, boneX, allocator);
    EXPECT_EQ(constant->m_AvatarSkeleton.Get(), avatarSkeleton);
    EXPECT_EQ(constant->m_DefaultPose.Get(), pose);
    EXPECT_TRUE(AvatarConstantIsHuman(*constant));
    // One entry per human node, holding the avatar node with the same id. Ids 0, 30, 99, 30, 10
    // are looked up in 0, 10, 20, 30, 40: id 30 sits at index 3 and id 10 at index 1, while 99 is
    // not found and gives −1.
    EXPECT_EQ(AvatarCreationTable(constant->m_HumanSkeletonIndexArray, constant->m_HumanSkeletonIndexCount),
              (std::vector<int32_t>{0, 3, -1, 3, 1}));
    // One entry per avatar node, holding the human node that maps to it. Avatar node 1 (id 10)
    // gets human node 4; avatar node 3 (id 30) is claimed by human node 1 and then overwritten by
    // human node 3.
    EXPECT_EQ(AvatarCreationTable(constant->m_HumanSkeletonReverseIndexArray, constant->m_HumanSkeletonReverseIndexCount),
              (std::vector<int32_t>{0, 4, -1, 3, -1}));
    // With a human the root-motion table is not made.
    EXPECT_TRUE(constant->m_RootMotionSkeletonIndexArray.IsNull());
    // The root bone index and its transform are stored even though the human suppresses the
    // root-motion table.
    EXPECT_EQ(constant->m_RootMotionBoneIndex, 2);
    EXPECT_EQ(constant->m_RootMotionBoneX.t, boneX.t);

    DestroyAvatarConstant(constant, allocator);
    EXPECT_EQ(allocator.LiveCount(), partsAllocations); // the linked parts stay

    // A human whose skeleton has no nodes makes no tables.
    skeleton::Skeleton* emptyHumanSkeleton = human->m_Skeleton.Get();
    // The first human skeleton was saved just above because this assignment drops the only link to
    // it; both skeletons have to be destroyed by hand at the end.
    human->m_Skeleton = AvatarCreationSkeleton({}, allocator);
    AvatarConstant* noHuman = CreateAvatarConstant(avatarSkeleton, pose, pose, human, nullptr, -1, boneX, allocator);
    // A human was passed in, yet the constant does not count as human: the test is whether its
    // skeleton has nodes, not whether the pointer is set.
    EXPECT_FALSE(AvatarConstantIsHuman(*noHuman));
    EXPECT_TRUE(noHuman->m_HumanSkeletonIndexArray.IsNull());
    EXPECT_TRUE(noHuman->m_HumanSkeletonReverseIndexArray.IsNull());
    DestroyAvatarConstant(noHuman, allocator);

    // The skeleton is reached through the human, so it must be destroyed before the human is. The
    // pose likewise goes before the avatar skeleton it was made from.
    skeleton::DestroySkeleton(human->m_Skeleton.Get(), allocator);
    skeleton::DestroySkeleton(emptyHumanSkeleton, allocator);
    human::DestroyHuman(human, allocator);
    skeleton::DestroySkeleton(rootMotion, allocator);
    skeleton::DestroySkeletonPose(pose, allocator);
    skeleton::DestroySkeleton(avatarSkeleton, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

TEST(AvatarConstantCreation, WithoutAHumanTheRootMotionChainIsMapped)
{
    TrackingAllocator allocator;
    skeleton::Skeleton* avatarSkeleton = AvatarCreationSkeleton({0, 10, 20}, allocator);
    skeleton::Skeleton* rootMotion = AvatarCreationSkeleton({0, 20, 77}, allocator);
    AvatarConstant* constant = CreateAvatarConstant(avatarSkeleton, nullptr, nullptr, nullptr, rootMotion, 2,
                                                    math::xformIdentity(), allocator);
    // Root-motion ids 0, 20, 77 are looked up in avatar ids 0, 10, 20, which gives nodes 0 and 2,
    // and −1 for the unknown 77.
    EXPECT_EQ(AvatarCreationTable(constant->m_RootMotionSkeletonIndexArray, constant->m_RootMotionSkeletonIndexCount),
              (std::vector<int32_t>{0, 2, -1}));
    EXPECT_TRUE(constant->m_HumanSkeletonIndexArray.IsNull());
    DestroyAvatarConstant(constant, allocator);

    // No root-motion bone: no table, even with a chain given; no avatar skeleton: all −1.
    AvatarConstant* noBone = CreateAvatarConstant(avatarSkeleton, nullptr, nullptr, nullptr, rootMotion, -1,
                                                  math::xformIdentity(), allocator);
    EXPECT_TRUE(noBone->m_RootMotionSkeletonIndexArray.IsNull());
    DestroyAvatarConstant(noBone, allocator);
    AvatarConstant* noAvatarSkeleton =
        CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, rootMotion, 1, math::xformIdentity(), allocator);
    // The table's length comes from the root-motion skeleton, so it still has three entries when
    // there is no avatar skeleton to search.
    EXPECT_EQ(AvatarCreationTable(noAvatarSkeleton->m_RootMotionSkeletonIndexArray, noAvatarSkeleton->m_RootMotionSkeletonIndexCount),
              (std::vector<int32_t>{-1, -1, -1}));
    DestroyAvatarConstant(noAvatarSkeleton, allocator);

    // The same chain was linked into three constants in turn, so it can go only after the last of
    // them is destroyed.
    skeleton::DestroySkeleton(rootMotion, allocator);
    skeleton::DestroySkeleton(avatarSkeleton, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

TEST(AvatarConstantCreation, OlderFilesSkeletonFieldsAreRegisteredAsRenamed)
{
    // The registry must exist before the renames are added, so the test stops here if it does not.
    ASSERT_TRUE(NameConversionRegistryExists());
    RegisterAvatarConstantRenames();
    const NameConversionOldNames* skeletonNames = GetFieldNameConversions("AvatarConstant", "m_AvatarSkeleton");
    const NameConversionOldNames* poseNames = GetFieldNameConversions("AvatarConstant", "m_AvatarSkeletonPose");
    // Both pointers are dereferenced below, so a missing entry has to end the test instead of only
    // being recorded.
    ASSERT_NE(skeletonNames, nullptr);
    ASSERT_NE(poseNames, nullptr);
    // The lookup goes from the current field name to the set of old names accepted for it.
    EXPECT_EQ(skeletonNames->count("m_Skeleton"), 1u);
    EXPECT_EQ(poseNames->count("m_SkeletonPose"), 1u);
}
} // namespace avatar_constant_creation_tests
