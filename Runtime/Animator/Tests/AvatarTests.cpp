// Avatars: the stored form of the avatar constant (defaults for a missing constant, a humanoid
// round trip byte for byte, the type tree), the table of strings, the human bone look-ups, the
// consistency repair, damaged stored skeletons (node and id counts that differ, a bad parent, a
// damaged size hint) and the users' notifications.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Animator/Tests/AvatarTestSupport.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

using namespace tarvok;
using animation::AvatarConstant;

namespace
{
const TypeTree* AvatarChild(const TypeTree& node, const char* name)
{
    for (const TypeTree& child : node.m_Children)
        if (std::strcmp(child.m_FieldName.c_str(), name) == 0)
            return &child;
    return nullptr;
}

std::vector<std::string> AvatarChildNames(const TypeTree& node)
{
    std::vector<std::string> names;
    for (const TypeTree& child : node.m_Children)
        names.push_back(child.m_FieldName.c_str());
    return names;
}

void ExpectDefaultConstant(const AvatarConstant& constant)
{
    EXPECT_EQ(constant.m_RootMotionBoneIndex, -1);
    EXPECT_EQ(constant.m_RootMotionBoneX.q, math::quatIdentity());
    EXPECT_EQ(constant.m_RootMotionBoneX.s, math::float4(1.0f));
    EXPECT_EQ(constant.m_RootMotionBoneX.t, math::float4(0.0f));
    EXPECT_EQ(constant.m_SkeletonNameIDCount, 0u);
    EXPECT_EQ(constant.m_HumanSkeletonIndexCount, 0u);
    EXPECT_EQ(constant.m_HumanSkeletonReverseIndexCount, 0u);
    EXPECT_EQ(constant.m_RootMotionSkeletonIndexCount, 0u);
}
} // namespace

TEST(AvatarTest, AnAvatarWithoutConstantReadsBackWithEveryDefault)
{
    AvatarHolder holder;
    Avatar* empty = holder.Make("Empty");
    EXPECT_EQ(empty->GetAsset(), nullptr);
    EXPECT_FALSE(empty->IsHuman());
    EXPECT_EQ(empty->GetLeftFeetBottomHeight(), 0.0f);
    EXPECT_EQ(empty->GetAvatarSize(), 0u);
    EXPECT_EQ(empty->GetAllocator().HeadBlock(), nullptr);

    // Reading a stream written from nothing: the constant comes with every link made.
    Avatar* source = holder.Make("Empty");
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*source);
    Avatar* read = holder.Make();
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    ASSERT_NE(read->GetAsset(), nullptr);
    const AvatarConstant& constant = *read->GetAsset();
    ExpectDefaultConstant(constant);
    ASSERT_FALSE(constant.m_AvatarSkeleton.IsNull());
    EXPECT_EQ(constant.m_AvatarSkeleton->m_Count, 0u);
    ASSERT_FALSE(constant.m_Human.IsNull());
    EXPECT_EQ(constant.m_Human->m_Skeleton->m_Count, 0u);
    ASSERT_FALSE(constant.m_Human->m_LeftHand.IsNull());
    EXPECT_EQ(constant.m_Human->m_LeftHand->m_HandBoneIndex[14], -1);
    // A human record with an empty skeleton is not a human.
    EXPECT_FALSE(read->IsHuman());
    EXPECT_EQ(read->GetSkeletonIndexFromHumanBone(0), -1);
    EXPECT_STREQ(read->GetName(), "Empty");
    // Written again, the defaults are the same bytes.
    const dynamic_array<uint8_t> again = WriteObjectBytes(*read);
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);
}

TEST(AvatarTest, AHumanoidAvatarRoundTripsByteForByte)
{
    AvatarHolder holder;
    Avatar* source = holder.Make("Dancer Humanoid");
    const std::vector<animation::BoneDescription> bones = animation::DemoHumanoidHierarchy();
    ASSERT_TRUE(animation::BuildAvatar(*source, bones, true));
    ASSERT_TRUE(source->IsHuman());
    EXPECT_GT(source->GetAvatarSize(), 0u);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*source);

    Avatar* read = holder.Make();
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    // The stored size was reserved as one block before the records were read into it.
    ASSERT_NE(read->GetAllocator().HeadBlock(), nullptr);
    EXPECT_EQ(read->GetAllocator().HeadBlock()->capacity, source->GetAvatarSize());
    EXPECT_EQ(read->GetAllocator().HeadBlock()->next, nullptr) << "the whole constant fits the reserved block";

    const AvatarConstant& a = *source->GetAsset();
    const AvatarConstant& b = *read->GetAsset();
    ASSERT_EQ(b.m_AvatarSkeleton->m_Count, bones.size() + 1);
    for (uint32_t i = 0; i < b.m_AvatarSkeleton->m_Count; ++i)
    {
        EXPECT_EQ(b.m_AvatarSkeleton->m_ID[i], a.m_AvatarSkeleton->m_ID[i]);
        EXPECT_EQ(b.m_AvatarSkeleton->m_Node[i].m_ParentId, a.m_AvatarSkeleton->m_Node[i].m_ParentId);
        EXPECT_EQ(b.m_DefaultPose->m_X[i].t, a.m_DefaultPose->m_X[i].t);
        EXPECT_EQ(b.m_SkeletonNameIDArray[i], a.m_SkeletonNameIDArray[i]);
        EXPECT_EQ(b.m_HumanSkeletonReverseIndexArray[i], a.m_HumanSkeletonReverseIndexArray[i]);
    }
    EXPECT_EQ(b.m_AvatarSkeleton->m_ID[1], CRC32("Hips"));
    EXPECT_EQ(b.m_AvatarSkeleton->m_ID[2], CRC32("Hips/Spine"));
    for (int bone = 0; bone < human::kHumanBoneCount; ++bone)
        EXPECT_EQ(read->GetSkeletonIndexFromHumanBone(bone), source->GetSkeletonIndexFromHumanBone(bone)) << bone;
    EXPECT_EQ(read->GetTOS(), source->GetTOS());
    EXPECT_EQ(read->GetTOS().at(CRC32("Hips/Spine/Chest")), "Hips/Spine/Chest");
    EXPECT_FLOAT_EQ(read->GetLeftFeetBottomHeight(), std::sqrt(0.07f * 0.07f + 0.14f * 0.14f));

    const dynamic_array<uint8_t> again = WriteObjectBytes(*read);
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);
}

TEST(AvatarTest, TheTypeTreeNamesTheConstantsFieldsWithVersionThree)
{
    AvatarHolder holder;
    Avatar* avatar = holder.Make();
    TypeTree tree;
    TypeTreeBuildTransfer transfer(tree, 0, avatar, sizeof(Avatar));
    avatar->RunTransfer(transfer);
    EXPECT_EQ(AvatarChildNames(tree), (std::vector<std::string>{"m_Name", "m_AvatarSize", "m_Avatar", "m_TOS"}));
    const TypeTree* constant = AvatarChild(tree, "m_Avatar");
    ASSERT_NE(constant, nullptr);
    EXPECT_STREQ(constant->m_TypeName.c_str(), "AvatarConstant");
    EXPECT_EQ(constant->m_Version, 3);
    EXPECT_EQ(AvatarChildNames(*constant),
              (std::vector<std::string>{"m_AvatarSkeleton", "m_AvatarSkeletonPose", "m_DefaultPose", "m_SkeletonNameIDArray",
                                        "m_Human", "m_HumanSkeletonIndexArray", "m_HumanSkeletonReverseIndexArray",
                                        "m_RootMotionBoneIndex", "m_RootMotionBoneX", "m_RootMotionSkeleton",
                                        "m_RootMotionSkeletonPose", "m_RootMotionSkeletonIndexArray"}));
    // A link holds its record as "data"; the skeleton's arrays are vectors of their records.
    const TypeTree* link = AvatarChild(*constant, "m_AvatarSkeleton");
    EXPECT_STREQ(link->m_TypeName.c_str(), "OffsetPtr");
    const TypeTree* skeleton = AvatarChild(*link, "data");
    ASSERT_NE(skeleton, nullptr);
    EXPECT_STREQ(skeleton->m_TypeName.c_str(), "Skeleton");
    const TypeTree* nodes = AvatarChild(*skeleton, "m_Node");
    ASSERT_NE(nodes, nullptr);
    EXPECT_STREQ(nodes->m_TypeName.c_str(), "vector");
    const TypeTree* array = AvatarChild(*nodes, "Array");
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(AvatarChildNames(*array), (std::vector<std::string>{"size", "data"}));
    EXPECT_STREQ(AvatarChild(*array, "data")->m_TypeName.c_str(), "Node");
    const TypeTree* human = AvatarChild(*AvatarChild(*constant, "m_Human"), "data");
    EXPECT_STREQ(AvatarChild(*human, "m_HumanBoneIndex")->m_TypeName.c_str(), "staticvector");
    EXPECT_STREQ(AvatarChild(*AvatarChild(*constant, "m_RootMotionBoneX"), "q")->m_TypeName.c_str(), "float4");
    // Building the tree made no constant.
    EXPECT_EQ(avatar->GetAsset(), nullptr);
}

TEST(AvatarTest, TheTableOfStringsComesBackInAscendingOrderAndKeepsTheFirstOfARepeatedKey)
{
    AvatarHolder holder;
    Avatar* source = holder.Make();
    source->SetTOS({{7u, "b"}, {3u, "a"}});
    const dynamic_array<uint8_t> written = WriteObjectBytes(*source);
    // The table closes the stream: count, then (key, length, text padded to 4) per entry.
    const size_t table = written.size() - 28;
    ASSERT_EQ(StoredWord(written, table), 2);
    EXPECT_EQ(StoredWord(written, table + 4), 3) << "written in ascending key order";
    EXPECT_EQ(StoredWord(written, table + 16), 7);

    struct Case
    {
        int32_t first, second;
        Avatar::TOSMap expected;
    };
    const Case cases[] = {
        {9, 2, {{2u, "b"}, {9u, "a"}}},
        {5, 5, {{5u, "a"}}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes = written;
        PatchStoredWord(bytes, table + 4, 3, c.first);
        PatchStoredWord(bytes, table + 16, 7, c.second);
        Avatar* read = holder.Make();
        read->SetTOS({{1u, "stale"}});
        ReadObjectBytes(*read, bytes);
        EXPECT_EQ(read->GetTOS(), c.expected) << c.first << ", " << c.second;
    }
}

TEST(AvatarTest, HumanBoneLookUpsFollowTheBoneNumbering)
{
    AvatarHolder holder;
    Avatar* avatar = holder.Make();
    ASSERT_TRUE(animation::BuildAvatar(*avatar, animation::DemoHumanoidHierarchy(), true));
    const human::Human& human = *avatar->GetAsset()->m_Human;
    struct Case
    {
        int bone;
        int expected;
    };
    const Case cases[] = {
        {-1, -1},
        {54, -1},
        {human::kHips, human.m_HumanBoneIndex[human::kHips]},
        {human::kJaw, -1}, // not bound in the demo hierarchy
        {24, human.m_LeftHand->m_HandBoneIndex[0]},
        {38, -1}, // the left little finger's distal phalanx: no little finger
        {39, human.m_RightHand->m_HandBoneIndex[0]},
        {53, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(avatar->GetSkeletonIndexFromHumanBone(c.bone), c.expected) << c.bone;
    EXPECT_GT(avatar->GetSkeletonIndexFromHumanBone(24), 0);
    EXPECT_GT(avatar->GetSkeletonIndexFromHumanBone(39), 0);
    EXPECT_EQ(animation::DescribeAvatar(*avatar), "34 bones, human with 54 bone slots (33 bound, hands: left, right), 92 muscles");

    // A hand the human does not have answers -1 for its fingers.
    avatar->GetAsset()->m_Human->m_HasRightHand = false;
    EXPECT_EQ(avatar->GetSkeletonIndexFromHumanBone(39), -1);
    EXPECT_GT(avatar->GetSkeletonIndexFromHumanBone(24), 0);

    // A generic avatar has no human bones.
    Avatar* generic = holder.Make();
    ASSERT_TRUE(animation::BuildAvatar(*generic, SmallGenericHierarchy(), false));
    EXPECT_FALSE(generic->IsHuman());
    EXPECT_EQ(generic->GetSkeletonIndexFromHumanBone(0), -1);
    EXPECT_EQ(generic->GetLeftFeetBottomHeight(), 0.0f);
    EXPECT_EQ(animation::DescribeAvatar(*generic), "4 bones, generic");
    EXPECT_EQ(animation::DescribeAvatar(*avatar), "34 bones, human with 54 bone slots (27 bound, hands: left), 92 muscles");
}

TEST(AvatarTest, CheckConsistencyRebuildsAShortHumanIndexTable)
{
    AvatarHolder holder;
    Avatar* source = holder.Make();
    ASSERT_TRUE(animation::BuildAvatar(*source, animation::DemoHumanoidHierarchy(), true));
    AvatarConstant& constant = *source->GetAsset();
    const uint32_t humanNodes = constant.m_Human->m_Skeleton->m_Count;
    const std::vector<int32_t> expected(constant.m_HumanSkeletonIndexArray.Get(),
                                        constant.m_HumanSkeletonIndexArray.Get() + humanNodes);
    // A stored table that stops early, and one human node whose id the avatar skeleton lacks.
    constant.m_HumanSkeletonIndexCount = 2;
    constant.m_Human->m_Skeleton->m_ID[5] = 0xDEADBEEFu;
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*source);

    Avatar* read = holder.Make();
    ReadObjectBytes(*read, bytes);
    EXPECT_EQ(read->GetAsset()->m_HumanSkeletonIndexCount, 2u);
    read->CheckConsistency();
    const AvatarConstant& repaired = *read->GetAsset();
    ASSERT_EQ(repaired.m_HumanSkeletonIndexCount, humanNodes);
    for (uint32_t i = 0; i < humanNodes; ++i)
        EXPECT_EQ(repaired.m_HumanSkeletonIndexArray[i], i == 5 ? -1 : expected[i]) << i;
    // A table of the right length is left alone.
    const int32_t* table = repaired.m_HumanSkeletonIndexArray.Get();
    read->CheckConsistency();
    EXPECT_EQ(read->GetAsset()->m_HumanSkeletonIndexArray.Get(), table);
}

// A generic avatar of the stand-in's four bones: after "" (4 bytes) and m_AvatarSize, the skeleton
// holds the node count at 8, five nodes of 8 bytes, then the id count at 52 and five ids.
class AvatarDamageTest : public ::testing::Test
{
protected:
    static constexpr size_t kNodeCountAt = 8;
    static constexpr size_t kIDCountAt = 52;

    void SetUp() override
    {
        Avatar* source = m_Holder.Make();
        ASSERT_TRUE(animation::BuildAvatar(*source, SmallGenericHierarchy(), false));
        m_Source = source;
        m_Bytes = WriteObjectBytes(*source);
        ASSERT_EQ(StoredWord(m_Bytes, kNodeCountAt), 5);
        ASSERT_EQ(StoredWord(m_Bytes, kIDCountAt), 5);
    }
    Avatar* Read(const dynamic_array<uint8_t>& bytes, std::string* reports)
    {
        CapturedReports captured;
        Avatar* avatar = m_Holder.Make();
        EXPECT_EQ(ReadObjectBytes(*avatar, bytes), bytes.size());
        *reports = captured.Text();
        return avatar;
    }

    AvatarHolder m_Holder;
    Avatar* m_Source = nullptr;
    dynamic_array<uint8_t> m_Bytes{kMemDynamicArray};
};

TEST_F(AvatarDamageTest, NodeAndIDCountsThatDifferKeepTheSmallerCount)
{
    struct Case
    {
        const char* what;
        dynamic_array<uint8_t> bytes;
        uint32_t kept;
    };
    // Two nodes fewer (the count lowered, their bytes gone), or two more than there are ids.
    dynamic_array<uint8_t> fewer = EraseStoredBytes(m_Bytes, kNodeCountAt + 4 + 3 * 8, 2 * 8);
    PatchStoredWord(fewer, kNodeCountAt, 5, 3);
    dynamic_array<uint8_t> more = InsertStoredWords(m_Bytes, kIDCountAt, {0, -1, 0, -1});
    PatchStoredWord(more, kNodeCountAt, 5, 7);
    Case cases[] = {{"fewer nodes", std::move(fewer), 3}, {"more nodes", std::move(more), 5}};
    for (Case& c : cases)
    {
        std::string reports;
        Avatar* read = Read(c.bytes, &reports);
        SCOPED_TRACE(c.what);
        EXPECT_NE(reports.find("only the first " + std::to_string(c.kept) + " nodes are kept"), std::string::npos) << reports;
        const AvatarConstant& constant = *read->GetAsset();
        EXPECT_EQ(constant.m_AvatarSkeleton->m_Count, c.kept);
        for (uint32_t i = 0; i < c.kept; ++i)
            EXPECT_EQ(constant.m_AvatarSkeleton->m_ID[i], m_Source->GetAsset()->m_AvatarSkeleton->m_ID[i]);
        // What follows the skeleton is read where it was written.
        EXPECT_EQ(constant.m_DefaultPose->m_Count, 5u);
        EXPECT_EQ(read->GetTOS(), m_Source->GetTOS());
        // Written again, both arrays have the kept count.
        const dynamic_array<uint8_t> again = WriteObjectBytes(*read);
        EXPECT_EQ(StoredWord(again, kNodeCountAt), static_cast<int32_t>(c.kept));
        EXPECT_EQ(StoredWord(again, kNodeCountAt + 4 + 8 * c.kept), static_cast<int32_t>(c.kept));
    }
}

TEST_F(AvatarDamageTest, AParentThatDoesNotPrecedeItsNodeIsReadAsARoot)
{
    dynamic_array<uint8_t> bytes = m_Bytes;
    // Node 2 ("Head"): parent 1 becomes 4, axes -1 becomes 9.
    PatchStoredWord(bytes, kNodeCountAt + 4 + 2 * 8, 1, 4);
    PatchStoredWord(bytes, kNodeCountAt + 4 + 2 * 8 + 4, -1, 9);
    std::string reports;
    Avatar* read = Read(bytes, &reports);
    EXPECT_NE(reports.find("node 2 has parent 4 and axes 9"), std::string::npos) << reports;
    const skeleton::Skeleton& skeleton = *read->GetAsset()->m_AvatarSkeleton;
    EXPECT_EQ(skeleton.m_Node[2].m_ParentId, -1);
    EXPECT_EQ(skeleton.m_Node[2].m_AxesId, -1);
    EXPECT_EQ(skeleton.m_Node[3].m_ParentId, 1);
}

TEST_F(AvatarDamageTest, AHugeStoredSizeIsNotReserved)
{
    dynamic_array<uint8_t> bytes = m_Bytes;
    PatchStoredWord(bytes, 4, static_cast<int32_t>(m_Source->GetAvatarSize()), 0x7FFFFFFF);
    std::string reports;
    Avatar* read = Read(bytes, &reports);
    ASSERT_NE(read->GetAllocator().HeadBlock(), nullptr);
    EXPECT_EQ(read->GetAllocator().HeadBlock()->capacity, Avatar::kAllocatorBlockSize);
    EXPECT_EQ(read->GetAsset()->m_AvatarSkeleton->m_Count, 5u);
    EXPECT_EQ(read->GetAvatarSize(), 0x7FFFFFFFu) << "kept as stored";
}

TEST_F(AvatarDamageTest, ACountPastTheStreamReadsAsEmpty)
{
    dynamic_array<uint8_t> bytes = m_Bytes;
    PatchStoredWord(bytes, kIDCountAt, 5, 1 << 28);
    CapturedReports captured;
    Avatar* read = m_Holder.Make();
    ReadObjectBytes(*read, bytes);
    EXPECT_EQ(read->GetAsset()->m_AvatarSkeleton->m_Count, 0u);
    EXPECT_TRUE(read->GetAsset()->m_AvatarSkeleton->m_ID.IsNull());
}

// The users' notifications go through the message registry, to test recorders.
class AvatarUsersTest : public SceneTest
{
protected:
    static void OnAvatarModified(Object* receiver, int, MessageData&)
    {
        auto* recorder = static_cast<TestRecorder*>(receiver);
        recorder->Record("modified");
        // The constant is still there while the users hear of the change.
        if (s_Avatar != nullptr)
            recorder->Record(s_Avatar->GetAsset() != nullptr ? "with constant" : "without constant");
    }
    void SetUp() override
    {
        SceneEvents().clear();
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CapturedReports reports;
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        RegisterMessageHandler(TestRecorder::kClassID, kDidModifyAvatar, &OnAvatarModified, 0);
        InitializeMessageHandlers();
    }
    void TearDown() override
    {
        s_Avatar = nullptr;
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        m_GameObjects.clear();
        SceneTest::TearDown();
    }
    TestRecorder* User(const char* name)
    {
        GameObject* gameObject = CreateGameObjectNoComponents(name);
        m_GameObjects.push_back(gameObject);
        return Recorder(*gameObject, name);
    }

    static inline Avatar* s_Avatar = nullptr;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(AvatarUsersTest, UsersHearOfEveryLoadAndOfTheDestructionBeforeTheMemoryGoes)
{
    EnsureAvatarClassRegistered();
    auto* avatar = static_cast<Avatar*>(Object::Produce(Avatar::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ASSERT_TRUE(animation::BuildAvatar(*avatar, SmallGenericHierarchy(), false));
    s_Avatar = avatar;
    ObjectLinkNode first(User("first"));
    ObjectLinkNode second(User("second"));
    first.LinkTo(avatar->GetUsers());
    second.LinkTo(avatar->GetUsers());
    SceneEvents().clear();

    avatar->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"second:modified", "second:with constant", "first:modified",
                                                       "first:with constant"}));
    SceneEvents().clear();
    Object::DestroySingleObject(avatar);
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"second:modified", "second:with constant", "first:modified",
                                                       "first:with constant"}));
    EXPECT_FALSE(first.IsLinked());
    EXPECT_FALSE(second.IsLinked());
}
