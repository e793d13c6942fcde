// The pose job's product (root × skeleton world × bind pose through the mapping) and the binding
// of bone-name hashes to a skeleton, with its report for a bone the skeleton lacks.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animator/Foundation/SkeletonPose.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity();
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}
} // namespace

TEST(SkeletonPose, PoseJobMultipliesRootWorldAndBindPoseThroughTheMapping)
{
    // Translations multiply by adding their offsets, so each expected result can be summed by
    // hand.
    const std::vector<Matrix4x4f> world = {Translation(1, 0, 0), Translation(0, 2, 0)};
    const uint32_t hashes[] = {11, 22};
    SkeletonPose pose{world.data(), 2, hashes};
    const uint16_t mapping[] = {1, 0, 7}; // the third maps outside the pose: identity world
    const std::vector<Matrix4x4f> bind = {Translation(0, 0, 3), Translation(0, 0, 0), Translation(5, 0, 0)};
    std::vector<Matrix4x4f> out(3);
    SkeletonPoseJobRecord record;
    const Matrix4x4f root = Translation(0, 0, -1);
    // The record holds the root matrix as 16 floats of its own, while the pose, mapping, bind
    // poses and output are passed as pointers and must outlive the job call.
    std::copy(root.m_Data, root.m_Data + 16, record.rootMatrix);
    record.pose = &pose;
    record.skeletonMapping = mapping;
    record.boneCount = 3;
    record.bindPoses = bind.data();
    record.outputMatrices = out.data();
    EXPECT_EQ(SkeletonPoseJob(&record), nullptr);
    // Bone 0 maps to world 1: (0,2,0) + (0,0,3) + (0,0,-1) = (0,2,2). Bone 1 maps to world 0:
    // (1,0,0) + (0,0,-1) = (1,0,-1). Bone 2 has only its bind pose and the root: (5,0,-1).
    const float expected[3][3] = {{0, 2, 2}, {1, 0, -1}, {5, 0, -1}};
    for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(out[b].Get(k, 3), expected[b][k]) << "bone " << b << " axis " << k;
}

TEST(SkeletonPose, BindingFindsEachHashAndReportsOneTheSkeletonLacks)
{
    const uint32_t skeleton[] = {5, 9, 13};
    // Binding needs just the hashes and their count, so the world matrices can be null.
    SkeletonPose pose{nullptr, 3, skeleton};
    const uint32_t bones[] = {13, 5};
    uint16_t mapping[2] = {};
    EXPECT_TRUE(BindSkeletonBones(pose, bones, 2, mapping, "Dancer"));
    // The mapping holds skeleton indices in bone order: hash 13 is at index 2, hash 5 at index 0.
    EXPECT_EQ(mapping[0], 2);
    EXPECT_EQ(mapping[1], 0);

    CapturedReports reports;
    // Hash 9 exists and 4 does not; one missing bone is enough for false.
    const uint32_t missing[] = {9, 4};
    EXPECT_FALSE(BindSkeletonBones(pose, missing, 2, mapping, "Dancer"));
    EXPECT_TRUE(reports.Contains("The input bones do not match the skeleton of the Avatar(Dancer).\nPlease check"));
}
