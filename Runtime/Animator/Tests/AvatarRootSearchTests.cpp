/*
 * Checks how the root transform for an avatar is found in a scene hierarchy, either by hashing
 * slash-joined paths and comparing them with a skeleton's ids, or by comparing the hashes of child
 * names. Expected hashes come from a separate CRC-32 helper, so the incremental path hash is
 * checked against whole strings. The scene tests build small transform trees in a test world that
 * is started and stopped around each test, while the skeletons live in plain arrays outside it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animator/AvatarRootSearch.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/Tests/ZlibCrc.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"

using namespace tarvok;
using namespace tarvok::animation;

namespace
{
// A skeleton over arrays the test owns: node i's parent and path hash.
struct TestSkeleton
{
    // The skeleton below points into these two vectors, so they must outlive it and must not grow
    // once the constructor is done.
    std::vector<skeleton::Node> nodes;
    std::vector<uint32_t> ids;
    skeleton::Skeleton skeleton;

    TestSkeleton(std::vector<int> parents, std::vector<std::string> paths)
    {
        for (size_t i = 0; i < parents.size(); ++i)
        {
            skeleton::Node node;
            node.m_ParentId = parents[i];
            nodes.push_back(node);
            // The root has an empty path and gets id 0, which is also what the inverted empty path
            // state gives.
            ids.push_back(paths[i].empty() ? 0u : ZlibCrc32(paths[i]));
        }
        // The pointers are set only after the loop, because push_back can move the vector's
        // storage.
        skeleton.m_Count = static_cast<uint32_t>(nodes.size());
        skeleton.m_Node.Set(nodes.data());
        skeleton.m_ID.Set(ids.data());
    }
};

class AvatarRootSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartTestWorld({[] {
            GameObject::RegisterClassID();
            Component::RegisterClassID();
            Transform::RegisterClassID();
        }});
    }
    void TearDown() override
    {
        // Ids are kept instead of pointers, so an object that is already gone when its turn comes
        // looks up as null and is skipped.
        for (int id : m_IDs)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        StopTestWorld();
    }

    Transform& Make(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        m_IDs.push_back(gameObject->GetInstanceID());
        Transform& transform = *gameObject->GetTransformPtr();
        if (parent != nullptr)
            transform.SetParent(parent);
        return transform;
    }

    std::vector<int> m_IDs;
};
} // namespace

TEST(PathHash, AppendBuildsTheCrcOfTheSlashJoinedPath)
{
    const uint32_t hips = AppendPathHash(kEmptyPathState, "Hips");
    // The running state is the bitwise complement of the CRC, so it can be extended by another
    // name without rehashing the path. The slash is added only when the state is not the empty
    // one.
    EXPECT_EQ(~hips, ZlibCrc32("Hips"));
    EXPECT_EQ(~AppendPathHash(hips, "Spine"), ZlibCrc32("Hips/Spine"));
    EXPECT_EQ(~kEmptyPathState, 0u);
}

TEST_F(AvatarRootSearchTest, PathMatchingFindsTheSkeletonsPlace)
{
    Transform& character = Make("Character");
    Transform& hips = Make("Hips", &character);
    Make("Spine", &hips);
    TestSkeleton skeleton({-1, 0, 1}, {"", "Hips", "Hips/Spine"});

    // Hips and Hips/Spine match below the character; the root node itself is not counted.
    EXPECT_EQ(CountMatchingSkeletonNodes(character, skeleton.skeleton, 0, kEmptyPathState), 2);
    // Seen from Hips, the child's path is just "Spine", which does not hash to "Hips/Spine".
    EXPECT_EQ(CountMatchingSkeletonNodes(hips, skeleton.skeleton, 0, kEmptyPathState), 0);
    EXPECT_EQ(CountMatchingSkeletonNodes(character, skeleton.skeleton, 3, kEmptyPathState), 0);
    EXPECT_EQ(FindAvatarRoot(skeleton.skeleton, skeleton.ids.data(), 3, character, true), &character);

    // Under a wrapper the search goes one level down.
    Transform& stage = Make("Stage");
    character.SetParent(&stage);
    EXPECT_EQ(FindAvatarRoot(skeleton.skeleton, skeleton.ids.data(), 3, stage, true), &character);
}

TEST_F(AvatarRootSearchTest, ChildSearchWrapsFromTheStartIndex)
{
    Transform& root = Make("Root");
    Transform& a = Make("A", &root);
    Transform& b = Make("B", &root);
    uint32_t state = 0;
    // A is child 0 but the search starts at child 1, so it is found only by wrapping round.
    EXPECT_EQ(FindChildByPathHash(root, kEmptyPathState, ZlibCrc32("A"), state, 1), &a);
    // On a match the out parameter receives the child's own path state, ready for a search one
    // level further down.
    EXPECT_EQ(~state, ZlibCrc32("A"));
    EXPECT_EQ(FindChildByPathHash(root, kEmptyPathState, ZlibCrc32("B"), state, 0), &b);
    EXPECT_EQ(FindChildByPathHash(root, kEmptyPathState, ZlibCrc32("C"), state, 0), nullptr);
}

TEST_F(AvatarRootSearchTest, NameMatchingAndTies)
{
    // Two candidates with one matching child each: the first in pre-order wins.
    Transform& root = Make("Root");
    Transform& first = Make("First", &root);
    Make("Hips", &first);
    Transform& second = Make("Second", &root);
    Make("Hips", &second);
    Make("Filler", &root);
    const uint32_t names[] = {ZlibCrc32("Hips"), ZlibCrc32("Spine")};
    TestSkeleton skeleton({-1, 0}, {"", "Hips"});
    // These are hashes of bare names, not paths; First has Hips but no Spine, so one of the two
    // matches.
    EXPECT_EQ(CountMatchingChildNames(first, names, 2), 1);
    EXPECT_EQ(FindAvatarRoot(skeleton.skeleton, names, 2, root, false), &first);

    // Nothing matches: null.
    const uint32_t none[] = {ZlibCrc32("Tail")};
    // The skeleton still contains Hips, but with the last argument false the name list decides,
    // and no child is called Tail.
    EXPECT_EQ(FindAvatarRoot(skeleton.skeleton, none, 1, root, false), nullptr);
    TestSkeleton other({-1, 0}, {"", "Tail"});
    EXPECT_EQ(FindAvatarRoot(other.skeleton, none, 1, root, true), nullptr);
}
