// Skeletons: look-ups and the index tables between two skeletons, global and local poses, the
// conversion of muscle values through joint axes, and the skinning view.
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
    if (std::fabs(std::fabs(d) - 1.0f) < 1e-5f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ", " << b.w << ")";
}

math::float4 AboutAxis(float x, float y, float z, float degrees)
{
    const float half = 0.5f * degrees * kSkeletonTestDegrees;
    return {x * std::sin(half), y * std::sin(half), z * std::sin(half), std::cos(half)};
}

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
    const Skeleton& avatar = *SkeletonOfIDs(allocator, {0, 11, 22, 33, 22});
    const Skeleton& human = *SkeletonOfIDs(allocator, {0, 22, 99, 33, 33});
    EXPECT_EQ(skeleton::FindSkeletonNodeByID(avatar, 22), 2) << "the first match";
    EXPECT_EQ(skeleton::FindSkeletonNodeByID(avatar, 99), -1);

    int32_t index[5];
    skeleton::BuildSkeletonIndexArray(index, human, avatar);
    EXPECT_EQ(std::vector<int32_t>(index, index + 5), (std::vector<int32_t>{0, 2, -1, 3, 3}));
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
    local.m_X[2].q = AboutAxis(0, 0, 1, 30.0f); // Spine
    skeleton::SkeletonPose& global = *skeleton::CreateSkeletonPose(skeleton, allocator);
    skeleton::SkeletonPoseComputeGlobal(skeleton, local, global);
    // Hips at (0, 1, 0); the chest 0.2 above the spine, turned 30 degrees about z.
    EXPECT_FLOAT_EQ(global.m_X[1].t.y, 1.0f);
    EXPECT_NEAR(global.m_X[3].t.x, -0.2f * std::sin(30.0f * kSkeletonTestDegrees), 1e-5f);
    EXPECT_NEAR(global.m_X[3].t.y, 1.1f + 0.2f * std::cos(30.0f * kSkeletonTestDegrees), 1e-5f);

    // The chain of the left hand (node 9) back to the root gives the locals again.
    skeleton::SkeletonPose& back = *skeleton::CreateSkeletonPose(skeleton, allocator);
    skeleton::SkeletonPoseComputeLocalChain(skeleton, global, back, 9, -1);
    for (int node : {9, 8, 7, 6, 3, 2, 1})
    {
        EXPECT_NEAR(back.m_X[node].t.x, local.m_X[node].t.x, 1e-5f) << node;
        EXPECT_NEAR(back.m_X[node].t.y, local.m_X[node].t.y, 1e-5f) << node;
        EXPECT_TRUE(NearQuat(back.m_X[node].q, local.m_X[node].q)) << node;
    }
    EXPECT_EQ(back.m_X[5].t, math::float4(0.0f)) << "outside the chain: untouched";

    // The global chain of one node from fresh globals matches the full walk.
    skeleton::SkeletonPose& chain = *skeleton::CreateSkeletonPose(skeleton, allocator);
    skeleton::SkeletonPoseComputeGlobalChain(skeleton, local, chain, 9, -1);
    EXPECT_NEAR(chain.m_X[9].t.x, global.m_X[9].t.x, 1e-5f);
    EXPECT_NEAR(chain.m_X[9].t.y, global.m_X[9].t.y, 1e-5f);

    // Copies by index.
    skeleton::SkeletonPose& copied = *skeleton::CreateSkeletonPose(3, allocator);
    const int32_t indices[] = {2, -1, 7};
    skeleton::CopySkeletonPoseByIndex(local, copied, 3, indices);
    EXPECT_EQ(copied.m_X[2].t, local.m_X[0].t);
    EXPECT_EQ(copied.m_X[1].t, math::float4(0.0f));
}

TEST(SkeletonTest, MuscleValuesTurnWithinTheAxesLimits)
{
    skeleton::Axes axes;
    // New axes have an empty range on every axis: nothing turns.
    EXPECT_TRUE(NearQuat(skeleton::AxesMuscleToRotation(axes, {1, -1, 1, 0}), math::quatIdentity()));

    axes.m_Limit.m_Min = {-10.0f * kSkeletonTestDegrees, -20.0f * kSkeletonTestDegrees, -50.0f * kSkeletonTestDegrees, 0};
    axes.m_Limit.m_Max = {10.0f * kSkeletonTestDegrees, 20.0f * kSkeletonTestDegrees, 60.0f * kSkeletonTestDegrees, 0};
    struct Case
    {
        math::float4 muscles;
        math::float4 sgn;
        math::float4 expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {1, 1, 1, 1}, math::quatIdentity()},
        {{0, 0, 1, 0}, {1, 1, 1, 1}, AboutAxis(0, 0, 1, 60.0f)},
        {{0, 0, -1, 0}, {1, 1, 1, 1}, AboutAxis(0, 0, 1, -50.0f)},
        {{0, 0, 0.5f, 0}, {1, 1, 1, 1}, AboutAxis(0, 0, 1, 30.0f)},
        {{0, 0, 3.0f, 0}, {1, 1, 1, 1}, AboutAxis(0, 0, 1, 60.0f)}, // clamped to the limit
        {{0, 0, 1, 0}, {1, 1, -1, 1}, AboutAxis(0, 0, 1, -60.0f)},  // the sign flips the axis
        {{0, -1, 0, 0}, {1, 1, 1, 1}, AboutAxis(0, 1, 0, -20.0f)},
        {{1, 0, 0, 0}, {1, 1, 1, 1}, AboutAxis(1, 0, 0, 10.0f)},
    };
    for (const Case& c : cases)
    {
        axes.m_Sgn = c.sgn;
        EXPECT_TRUE(NearQuat(skeleton::AxesMuscleToRotation(axes, c.muscles), c.expected))
            << c.muscles.x << " " << c.muscles.y << " " << c.muscles.z;
    }
    // The joint frame wraps the turn: preQ · turn · postQ⁻¹.
    axes.m_Sgn = {1, 1, 1, 1};
    axes.m_PreQ = AboutAxis(0, 1, 0, 90.0f);
    axes.m_PostQ = AboutAxis(0, 1, 0, 90.0f);
    const math::float4 expected = math::quatMul(math::quatMul(axes.m_PreQ, AboutAxis(0, 0, 1, 60.0f)), math::quatConj(axes.m_PostQ));
    EXPECT_TRUE(NearQuat(skeleton::AxesMuscleToRotation(axes, {0, 0, 1, 0}), expected));
}
