// Skeletons: look-ups and the index tables between two skeletons, global and local poses (whole,
// by chain and rotations only), and the skinning view.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Animator/Skeleton.h"

using namespace tarvok;
using skeleton::Skeleton;

namespace
{
constexpr float kSkeletonTestDegrees = 3.14159265358979f / 180.0f;

::testing::AssertionResult NearQuat(const math::float4& a, const math::float4& b)
{
    // q and -q are one rotation.
    const float d = math::dot(a, b);
    // For unit quaternions |dot| is the cosine of half the angle between the rotations, so 1e-5
    // lets through about half a degree. Both inputs must have length 1; the check does not
    // normalise them.
    if (std::fabs(std::fabs(d) - 1.0f) < 1e-5f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ", " << b.w << ")";
}

// The axis must have length 1, since it is not normalised here; (0.6, 0, 0.8) qualifies. The half
// angle goes into the quaternion: 30 degrees about z gives about (0, 0, 0.259, 0.966).
math::float4 AboutAxis(float x, float y, float z, float degrees)
{
    const float half = 0.5f * degrees * kSkeletonTestDegrees;
    return {x * std::sin(half), y * std::sin(half), z * std::sin(half), std::cos(half)};
}

// Node i gets the i-th ID of the list and duplicates stay as given. Parent links are not set, so
// the result serves the look-ups by ID and not the pose passes.
Skeleton* SkeletonOfIDs(memory::Allocator& allocator, std::initializer_list<uint32_t> ids)
{
    Skeleton* result = skeleton::CreateSkeleton(static_cast<uint32_t>(ids.size()), 0, allocator);
    uint32_t i = 0;
    for (uint32_t id : ids)
        result->m_ID[i++] = id;
    return result;
}
} // namespace

TEST(SkeletonTest, IndexTablesMapNodesByIDBothWays)
{
    memory::ChainedAllocator allocator(4096);
    // ID 22 stands at nodes 2 and 4 here, and 33 stands twice in the human, so both directions
    // meet duplicates.
    const Skeleton& avatar = *SkeletonOfIDs(allocator, {0, 11, 22, 33, 22});
    const Skeleton& human = *SkeletonOfIDs(allocator, {0, 22, 99, 33, 33});
    EXPECT_EQ(skeleton::FindSkeletonNodeByID(avatar, 22), 2) << "the first match";
    EXPECT_EQ(skeleton::FindSkeletonNodeByID(avatar, 99), -1);

    int32_t index[5];
    // The table has one entry for each human node, holding the avatar node of the same ID or -1.
    // ID 22 gives 2, the first match, 99 has no partner, and both 33s give 3.
    skeleton::BuildSkeletonIndexArray(index, human, avatar);
    EXPECT_EQ(std::vector<int32_t>(index, index + 5), (std::vector<int32_t>{0, 2, -1, 3, 3}));
    // The reverse is made from the forward table, not from a second search by ID. Avatar node 4
    // also has ID 22, but the forward table chose node 2 for it, so 4 stays -1.
    int32_t reverse[5];
    skeleton::BuildSkeletonReverseIndexArray(reverse, index, human, avatar);
    // Avatar node 3 is reached from human nodes 3 and 4: the later wins; 1 and 4 from none.
    EXPECT_EQ(std::vector<int32_t>(reverse, reverse + 5), (std::vector<int32_t>{0, -1, 1, 4, -1}));
}

TEST(SkeletonTest, GlobalAndLocalPosesInvertEachOther)
{
    memory::ChainedAllocator allocator(4096);
    const std::vector<animation::BoneDescription> bones = animation::DemoHumanoidHierarchy();
    const Skeleton& skeleton = *animation::BuildSkeletonFromHierarchy(bones, allocator);
    skeleton::SkeletonPose& local = *animation::BuildHierarchyPose(bones, allocator);
    // The turn has to be set before the global pass, which carries it on to the chest and the arm
    // below it. Without it the round trip would hardly test how a parent's rotation moves its
    // children.
    local.m_X[2].q = AboutAxis(0, 0, 1, 30.0f); // Spine
    skeleton::SkeletonPose& global = *skeleton::CreateSkeletonPose(skeleton, allocator);
    skeleton::SkeletonPoseComputeGlobal(skeleton, local, global);
    // Hips at (0, 1, 0); the chest 0.2 above the spine, turned 30 degrees about z.
    EXPECT_FLOAT_EQ(global.m_X[1].t.y, 1.0f);
    // The chest's local offset (0, 0.2) turned by 30 degrees is (-0.1, 0.1732). Added to the spine
    // at (0, 1.1), that puts the chest at (-0.1, 1.2732).
    EXPECT_NEAR(global.m_X[3].t.x, -0.2f * std::sin(30.0f * kSkeletonTestDegrees), 1e-5f);
    EXPECT_NEAR(global.m_X[3].t.y, 1.1f + 0.2f * std::cos(30.0f * kSkeletonTestDegrees), 1e-5f);

    // The chain of the left hand (node 9) back to the root gives the locals again.
    skeleton::SkeletonPose& back = *skeleton::CreateSkeletonPose(skeleton, allocator);
    // A stop node of -1 lets the walk run past every ancestor. Each local is found from the node's
    // global and its parent's, so `global` must be complete beforehand.
    skeleton::SkeletonPoseComputeLocalChain(skeleton, global, back, 9, -1);
    // These are the hand and its ancestors below the root. The walk goes from node 6 straight to
    // node 3, because 4 and 5 are on other branches.
    for (int node : {9, 8, 7, 6, 3, 2, 1})
    {
        EXPECT_NEAR(back.m_X[node].t.x, local.m_X[node].t.x, 1e-5f) << node;
        EXPECT_NEAR(back.m_X[node].t.y, local.m_X[node].t.y, 1e-5f) << node;
        EXPECT_TRUE(NearQuat(back.m_X[node].q, local.m_X[node].q)) << node;
    }
    // This relies on a fresh pose having zero translations. The comparison is exact because
    // nothing may write here, not even a value that is nearly zero.
    EXPECT_EQ(back.m_X[5].t, math::float4(0.0f)) << "outside the chain: untouched";

    // The global chain of one node from fresh globals matches the full walk.
    skeleton::SkeletonPose& chain = *skeleton::CreateSkeletonPose(skeleton, allocator);
    // `chain` has no globals filled in beforehand, so a match at node 9 shows that the pass works
    // out the ancestors itself, from the top down.
    skeleton::SkeletonPoseComputeGlobalChain(skeleton, local, chain, 9, -1);
    EXPECT_NEAR(chain.m_X[9].t.x, global.m_X[9].t.x, 1e-5f);
    EXPECT_NEAR(chain.m_X[9].t.y, global.m_X[9].t.y, 1e-5f);

    // Copies by index.
    skeleton::SkeletonPose& copied = *skeleton::CreateSkeletonPose(3, allocator);
    // Entry i names the destination of source node i: node 0 goes to 2, node 1 goes nowhere, and
    // node 2 asks for 7, which a pose of three nodes does not have.
    const int32_t indices[] = {2, -1, 7};
    skeleton::CopySkeletonPoseByIndex(local, copied, 3, indices);
    EXPECT_EQ(copied.m_X[2].t, local.m_X[0].t);
    EXPECT_EQ(copied.m_X[1].t, math::float4(0.0f));
}


// The rotation-only chain passes write q alone and agree with the full passes' rotations.
TEST(SkeletonTest, RotationOnlyChainsLeaveTranslationsAndScales)
{
    memory::ChainedAllocator allocator(4096);
    const std::vector<animation::BoneDescription> bones = animation::DemoHumanoidHierarchy();
    const Skeleton& skeleton = *animation::BuildSkeletonFromHierarchy(bones, allocator);
    skeleton::SkeletonPose& local = *animation::BuildHierarchyPose(bones, allocator);
    local.m_X[2].q = AboutAxis(0, 0, 1, 30.0f);
    // The second turn is about another axis than the first. Turns about z and y do not commute, so
    // multiplying parent and child in the wrong order would show from node 7 down.
    local.m_X[7].q = AboutAxis(0, 1, 0, -40.0f);
    skeleton::SkeletonPose& global = *skeleton::CreateSkeletonPose(skeleton, allocator);
    skeleton::SkeletonPoseComputeGlobal(skeleton, local, global);

    skeleton::SkeletonPose& rotations = *skeleton::CreateSkeletonPose(skeleton, allocator);
    // A value that no pass would produce. Against the zeros of a fresh pose, a pass that wrote a
    // zero translation would go unnoticed.
    const math::float4 marker(7, 8, 9, 0);
    for (uint32_t n = 0; n < rotations.m_Count; ++n)
        rotations.m_X[n].t = rotations.m_X[n].s = marker;
    // With stop -1 the root's rotation is written too, which is why the list below ends with node
    // 0.
    skeleton::SkeletonPoseComputeGlobalQ(skeleton, local, rotations, 9, -1);
    for (int node : {9, 8, 7, 6, 3, 2, 1, 0})
    {
        EXPECT_TRUE(NearQuat(rotations.m_X[node].q, global.m_X[node].q)) << node;
        EXPECT_EQ(rotations.m_X[node].t, marker);
        EXPECT_EQ(rotations.m_X[node].s, marker);
    }
    skeleton::SkeletonPose& back = *skeleton::CreateSkeletonPose(skeleton, allocator);
    for (uint32_t n = 0; n < back.m_Count; ++n)
        back.m_X[n].t = marker;
    // The stop node is included: 9, 8, 7 and 6 are written. Node 6 still needs its parent's
    // rotation, which is read from `global` and not from `back`.
    skeleton::SkeletonPoseComputeLocalQ(skeleton, global, back, 9, 6);
    for (int node : {9, 8, 7, 6})
    {
        EXPECT_TRUE(NearQuat(back.m_X[node].q, local.m_X[node].q)) << node;
        EXPECT_EQ(back.m_X[node].t, marker);
    }
    EXPECT_EQ(back.m_X[3].q, math::quatIdentity()) << "above the stop node: untouched";
}

namespace
{
// An allocator that refuses every block after the first `grant`.
class RefusingAllocator : public memory::Allocator
{
public:
    explicit RefusingAllocator(int grant) : m_Grant(grant) {}
    // The grant is tested before it is lowered: with 1, the first call sees 1 and is served, and
    // the second sees 0 and gets null. It keeps falling below 0, so nothing is served after that.
    void* Allocate(size_t size, size_t alignment) override { return m_Grant-- > 0 ? m_Chain.Allocate(size, alignment) : nullptr; }
    // Blocks are not given back one by one; they belong to `m_Chain`, so a pose made here must not
    // be used after this allocator is gone.
    void Deallocate(void*) override {}

private:
    int m_Grant;
    memory::ChainedAllocator m_Chain{4096};
};
} // namespace

// An empty skeleton or pose walks nothing; a pose whose record or transforms cannot be allocated
// is null or empty, never a count without storage.
TEST(SkeletonTest, EmptyAndUnallocatedPosesWalkNothing)
{
    RefusingAllocator none(0);
    EXPECT_EQ(skeleton::CreateSkeletonPose(4, none), nullptr);
    // One grant covers the pose record and leaves none for its transforms. The caller gets a
    // usable record with count 0, so a loop over the count never touches the null array.
    RefusingAllocator recordOnly(1);
    skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(4, recordOnly);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->m_Count, 0u);
    EXPECT_TRUE(pose->m_X.IsNull());

    memory::ChainedAllocator allocator(4096);
    Skeleton& empty = *skeleton::CreateSkeleton(0, 0, allocator);
    skeleton::SkeletonPose& emptyPose = *skeleton::CreateSkeletonPose(empty, allocator);
    skeleton::SkeletonPoseComputeGlobal(empty, emptyPose, emptyPose);
    // Start node 0 does not exist in a skeleton without nodes, so the chain passes have to compare
    // it with the node count before reading its parent.
    skeleton::SkeletonPoseComputeGlobalQ(empty, emptyPose, emptyPose, 0, -1);
    skeleton::SkeletonPoseComputeLocalQ(empty, emptyPose, emptyPose, 0, -1);
    skeleton::SkeletonPoseComputeGlobal(empty, *pose, *pose);
    EXPECT_EQ(emptyPose.m_Count, 0u);
}

// The local chain inverts the global pass for non-uniform scales too, and a parent's zero scale
// lane gives 0 in that lane instead of an infinity.
TEST(SkeletonTest, LocalChainUndoesNonUniformAndZeroScales)
{
    memory::ChainedAllocator allocator(4096);
    Skeleton& skeleton = *skeleton::CreateSkeleton(3, 0, allocator);
    // Nodes 1 and 2 hang from nodes 0 and 1, a straight chain. Node 1 carries the uneven scale
    // that node 2's local must be freed from.
    skeleton.m_Node[1] = {0, -1};
    skeleton.m_Node[2] = {1, -1};
    skeleton::SkeletonPose& local = *skeleton::CreateSkeletonPose(skeleton, allocator);
    skeleton::SkeletonPose& global = *skeleton::CreateSkeletonPose(skeleton, allocator);
    skeleton::SkeletonPose& back = *skeleton::CreateSkeletonPose(skeleton, allocator);
    local.m_X[1].t = {0.3f, 1.0f, -0.2f, 0};
    local.m_X[1].q = AboutAxis(0.6f, 0.0f, 0.8f, 50.0f);
    local.m_X[1].s = {2.0f, 0.5f, 1.5f, 1};
    local.m_X[2].t = {0.4f, -0.7f, 0.9f, 0};
    local.m_X[2].q = AboutAxis(0, 1, 0, -30.0f);
    local.m_X[2].s = {1.2f, 0.8f, 1.0f, 1};
    skeleton::SkeletonPoseComputeGlobal(skeleton, local, global);
    // Start and stop are both 2, so one local is computed, from the globals of nodes 2 and 1.
    skeleton::SkeletonPoseComputeLocalChain(skeleton, global, back, 2, 2);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(back.m_X[2].t[i], local.m_X[2].t[i], 1e-5f) << i;
        EXPECT_NEAR(back.m_X[2].s[i], local.m_X[2].s[i], 1e-5f) << i;
    }
    EXPECT_TRUE(NearQuat(back.m_X[2].q, local.m_X[2].q));

    // Only the parent's scale changes; node 2's global stays as the first pass left it. Its y
    // scale is therefore not zero, and a plain division by the parent's would not be finite.
    global.m_X[1].s.y = 0.0f;
    skeleton::SkeletonPoseComputeLocalChain(skeleton, global, back, 2, 2);
    // All four lanes are looked at here, w included, because a bad value in any lane would spread
    // through later vector arithmetic.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(back.m_X[2].t[i]) && std::isfinite(back.m_X[2].s[i])) << i;
    EXPECT_EQ(back.m_X[2].s.y, 0.0f);
}
