#include "Runtime/Animator/HumanSolver.h"

#include "Runtime/Animator/HandPose.h"
#include "Runtime/Animator/HumanPoseAlgebra.h"

namespace tarvok::human
{
const int32_t kBoneMuscleIndex[kBodyBoneCount][3] = {
    {-1, -1, -1}, // Hips
    {18, 19, 20}, // LeftUpperLeg
    {26, 27, 28}, // RightUpperLeg
    {21, -1, 22}, // LeftLowerLeg
    {29, -1, 30}, // RightLowerLeg
    {23, 24, -1}, // LeftFoot
    {31, 32, -1}, // RightFoot
    {0, 1, 2},    // Spine
    {3, 4, 5},    // Chest
    {6, 7, 8},    // Neck
    {9, 10, 11},  // Head
    {34, 35, -1}, // LeftShoulder
    {43, 44, -1}, // RightShoulder
    {36, 37, 38}, // LeftUpperArm
    {45, 46, 47}, // RightUpperArm
    {39, -1, 40}, // LeftLowerArm
    {48, -1, 49}, // RightLowerArm
    {41, 42, -1}, // LeftHand
    {50, 51, -1}, // RightHand
    {25, -1, -1}, // LeftToes
    {33, -1, -1}, // RightToes
    {12, 13, -1}, // LeftEye
    {14, 15, -1}, // RightEye
    {16, 17, -1}, // Jaw
};

namespace
{
// Which bones have an x (twist) and a y lane; every bone but the hips has a z lane.
constexpr uint32_t kSolverBonesWithX = 0x1E79E;
constexpr uint32_t kSolverBonesWithY = 0xE67FE6;

float SolverLane(const HumanPose& pose, int bone, int column, bool present)
{
    const int32_t muscle = kBoneMuscleIndex[bone][column];
    return present && muscle >= 0 ? pose.m_DoFArray[muscle] : 0.0f;
}

bool SolverNodeInPose(const skeleton::SkeletonPose& pose, int32_t node)
{
    return node >= 0 && static_cast<uint32_t>(node) < pose.m_Count;
}

// Moves muscles from (into) and clears them.
void SolverFold(HumanPose& pose, int into, int from, float share)
{
    pose.m_DoFArray[into] += share * pose.m_DoFArray[from];
    pose.m_DoFArray[from] = 0.0f;
}

xform SolverScaledTranslation(xform x, float scale)
{
    x.t = x.t * scale;
    return x;
}
} // namespace

void HumanFixMissingBones(const Human& human, HumanPose& pose)
{
    if (human.m_HumanBoneIndex[kNeck] < 0)
        for (int i = 0; i < 3; ++i)
            SolverFold(pose, 9 + i, 6 + i, 1.0f);
    if (human.m_HumanBoneIndex[kChest] < 0)
        for (int i = 0; i < 3; ++i)
            SolverFold(pose, 0 + i, 3 + i, 1.0f);
    if (human.m_HumanBoneIndex[kLeftShoulder] < 0)
    {
        SolverFold(pose, 36, 34, 0.15f);
        SolverFold(pose, 37, 35, 0.28125f);
    }
    if (human.m_HumanBoneIndex[kRightShoulder] < 0)
    {
        SolverFold(pose, 45, 43, 0.15f);
        SolverFold(pose, 46, 44, 0.28125f);
    }
}

void HumanSetBoneMuscles(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& localPose, int bone)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr || !SolverNodeInPose(localPose, node) || static_cast<uint32_t>(node) >= skeleton->m_Count)
        return;
    const float4 muscles(SolverLane(pose, bone, 2, (kSolverBonesWithX >> bone) & 1u),
                         SolverLane(pose, bone, 1, (kSolverBonesWithY >> bone) & 1u), SolverLane(pose, bone, 0, bone != 0),
                         0.0f);
    SetBoneMuscleRotation(*skeleton, localPose, muscles, node);
}

void HumanMusclesToSkeletonPose(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& localPose)
{
    for (int bone = 1; bone < kBodyBoneCount; ++bone)
        HumanSetBoneMuscles(human, pose, localPose, bone);
    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        hand::HandPoseToSkeletonPose(*human.m_LeftHand, *skeleton, pose.m_LeftHandPose, localPose);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        hand::HandPoseToSkeletonPose(*human.m_RightHand, *skeleton, pose.m_RightHandPose, localPose);
}

void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* finalPose, const xform& rootX,
                             HumanPose& outPose, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& globalPose)
{
    CopyHumanPose(outPose, pose, false);
    outPose.m_RootX = math::xformMul(rootX, SolverScaledTranslation(outPose.m_RootX, human.m_Scale));

    const HumanPose& goalSource = finalPose != nullptr ? *finalPose : pose;
    for (int goal = 0; goal < kLastGoal; ++goal)
    {
        xform x = math::xformMul(rootX, SolverScaledTranslation(goalSource.m_GoalArray[goal].m_X, human.m_Scale));
        if (goal == kLeftFootGoal || goal == kRightFootGoal)
        {
            const float length = GetHumanFootLength(human, goal == kLeftFootGoal ? 0 : 1);
            x.t = x.t - math::quatMulVec(x.q, float4(x.s.x * length, 0.0f, 0.0f, 0.0f));
        }
        outPose.m_GoalArray[goal].m_X = x;
    }

    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    if (!human.m_SkeletonPose.IsNull())
        skeleton::CopySkeletonPose(*human.m_SkeletonPose, localPose);
    HumanFixMissingBones(human, outPose);
    HumanMusclesToSkeletonPose(human, outPose, localPose);
    skeleton::SkeletonPoseComputeGlobal(*skeleton, localPose, globalPose);
    if (finalPose != nullptr)
    {
        CopyHumanPose(outPose, *finalPose, true);
        HumanFixMissingBones(human, outPose);
        HumanMusclesToSkeletonPose(human, outPose, localPose);
    }
    if (localPose.m_Count > 0)
        localPose.m_X[0] = outPose.m_RootX;
}

void SolveHumanIK(const Human&, HumanPose&, skeleton::SkeletonPose&, skeleton::SkeletonPose&, skeleton::SkeletonPose&)
{
}

void ApplyHumanTwist(const Human&, skeleton::SkeletonPose&, skeleton::SkeletonPose&)
{
}
} // namespace tarvok::human
